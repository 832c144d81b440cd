// The wave model's echoes as an engineer checks them: the time of an A-scan's peak against the
// sound path worked out by hand.

#include "engine/input.hpp"
#include "engine/model.hpp"
#include "tests/engine/fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

using namespace veltrano::engine;
namespace fx = veltrano::engine::testing;

namespace {

// The time of the largest sample of the single A-scan of `c`, us.
double peak_time(const fx::SetupCase& c) {
    const ParseResult parsed = parse_input(fx::build_input(c));
    EXPECT_TRUE(parsed.input) << parsed.error;
    if (!parsed.input) return -1;
    const SetupResult s = prepare(*parsed.input);
    EXPECT_TRUE(s.setup) << s.error;
    if (!s.setup) return -1;
    EXPECT_EQ(s.setup->xs.size() * s.setup->ys.size(), 1u);
    std::atomic<std::size_t> done{0};
    const Results r = simulate(*parsed.input, *s.setup, 1, done, {});
    std::size_t best = 0;
    for (std::size_t k = 0; k < r.ascan_size; ++k)
        if (std::fabs(r.ascan[k]) > std::fabs(r.ascan[best])) best = k;
    return s.setup->time.start + s.setup->time.increment * static_cast<double>(best);
}

}  // namespace

// Pulse echo with shear waves (3.23 mm/us), the probe at X 0 looking toward -X and the defect on
// its beam's axis: a round defect echoes from the point of its surface that faces the probe, one
// radius (for a spheroid, its radius toward the probe) short of the centre each way. A crack
// still echoes from its centre.
TEST(EngineModel, RoundDefectsEchoFromTheirNearSurface) {
    struct Row {
        const char* name;
        int ldty;
        double da, db, dz, pga;
        double want;  // us, 2 x (path to the near surface) / 3.23
    };
    const Row rows[] = {
        // 2 x (40 / cos 45 - 1.5) / 3.23; the centre's round trip would be 35.03
        {"3 mm side-drilled hole at 40 mm, 45 degrees", 8, 3, 0, 40, 45, 34.10},
        // 2 x (40 / cos 60 - 1.5) / 3.23; the centre's 49.54
        {"3 mm side-drilled hole at 40 mm, 60 degrees", 8, 3, 0, 40, 60, 48.61},
        // 2 x (30 / cos 45 - 2.5) / 3.23; the centre's 26.27
        {"5 mm spherical cavity at 30 mm, 45 degrees", 1, 5, 0, 30, 45, 24.72},
        // 2 x (30 / cos 60 - 2.5) / 3.23; the centre's 37.15
        {"5 mm spherical cavity at 30 mm, 60 degrees", 1, 5, 0, 30, 60, 35.60},
        {"5 mm inclusion at 30 mm, 45 degrees", 2, 5, 0, 30, 45, 24.72},
        // radius toward the probe 1 / sqrt(sin^2 45 / 2.5^2 + cos^2 45 / 4^2) = 2.998
        {"spheroid 5 mm across, 8 mm high, at 30 mm, 45 degrees", 4, 5, 8, 30, 45, 24.41},
        // a flat crack: the centre's round trip 2 x 30 / cos 45 / 3.23
        {"5 mm circular crack at 30 mm, 45 degrees", 3, 5, 0, 30, 45, 26.27},
    };
    for (const auto& row : rows) {
        fx::SetupCase c;
        c.pga = row.pga;
        c.psi = 180;
        c.xs = c.xe = 0, c.xi = 1;
        c.ys = c.ye = 0, c.yi = 1;
        c.cs = 3.23;
        c.ldty = row.ldty;
        c.da = row.da, c.db = row.db, c.dz = row.dz;
        c.xdef = -row.dz * std::tan(row.pga * std::numbers::pi / 180);
        // the sample step is 0.02 us
        EXPECT_NEAR(peak_time(c), row.want, 0.02) << row.name;
    }
}
