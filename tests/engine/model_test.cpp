// The wave model's echoes as an engineer checks them: the time of an A-scan's peak against the
// sound path worked out by hand.

#include "engine/input.hpp"
#include "engine/model.hpp"
#include "tests/engine/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
// radius short of the centre each way (a spheroid, from its point nearest the probe). A crack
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
        // the point nearest the probe, found by walking the surface (the test below)
        {"spheroid 5 mm across, 8 mm high, at 30 mm, 45 degrees", 4, 5, 8, 30, 45, 24.22},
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

namespace {

struct Point {
    double x, y, z;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The round trip's time over the quickest point of a defect's surface, found by walking the
// surface on a fine grid: an ellipsoid with semi-axes `across` (X and Y) and `down` (Z) about
// `c`, or, `hole`, the cylinder of radius `across` along Y through `c`, walked from 10 mm before
// the nearer probe to 10 mm past the farther along it.
double quickest_over_surface(Point t, Point r, Point c, double across, double down, bool hole, double ct, double cr) {
    constexpr int n = 1500;
    const double pi = std::numbers::pi;
    const double from = std::min(t.y, r.y) - 10, to = std::max(t.y, r.y) + 10;
    const int along = static_cast<int>((to - from) / 0.05);
    double best = INFINITY;
    for (int i = 0; i <= n; ++i) {
        const double polar = pi * i / n;
        for (int j = 0; j < (hole ? along + 1 : 2 * n); ++j) {
            const double around = pi * j / n;
            const Point p = hole ? Point{c.x + across * std::cos(2 * polar), from + (to - from) * j / along,
                                         c.z + across * std::sin(2 * polar)}
                                 : Point{c.x + across * std::sin(polar) * std::cos(around),
                                         c.y + across * std::sin(polar) * std::sin(around), c.z + down * std::cos(polar)};
            best = std::min(best, distance(t, p) / ct + distance(p, r) / cr);
        }
    }
    return best;
}

}  // namespace

// A round defect's echo comes from the point of its surface where the sound's path from the
// transmitter to the receiver is shortest: with separate probes the point between them, for a
// spheroid the point nearest the probe, not the one on the line to its centre. Checked against
// the hand calculation where there is one, and against a walk over the surface.
TEST(EngineModel, RoundDefectsEchoAlongTheQuickestPathOverTheirSurface) {
    struct Row {
        const char* name;
        int ldty;
        double da, db;
        Point centre, receiver;  // the transmitter at the origin
        double pga, psi, rx_psi;
        int tx_wave, rx_wave;  // 1 shear, 3 longitudinal
        double hand;           // us, where worked out by hand; 0 where not
        bool off_midway = false;
    };
    const Row rows[] = {
        // 2 x sqrt(40^2 + 38.5^2) / 3.23 over the top of the hole; each probe's own near point gives 34.10
        {"3 mm hole at 40 mm between probes 80 mm apart", 8, 3, 0, {-40, 0, 40}, {-80, 0, 0}, 45, 180, 0, 1, 1, 34.38},
        // 2 x sqrt(30^2 + 27.5^2) / 3.23; each probe's own near point gives 24.72
        {"5 mm sphere at 30 mm between probes 60 mm apart", 1, 5, 0, {-30, 0, 30}, {-60, 0, 0}, 45, 180, 0, 1, 1, 25.20},
        // 2 x (30 - 2.5) / 5.9
        {"5 mm sphere at 30 mm under a longitudinal probe", 1, 5, 0, {0, 0, 30}, {0, 0, 0}, 0, 0, 0, 3, 3, 9.32},
        {"inclusion between probes 60 mm apart", 2, 5, 0, {-30, 0, 30}, {-60, 0, 0}, 45, 180, 0, 1, 1, 25.20},
        {"spheroid 5 mm across, 8 mm high, 45 degrees", 4, 5, 8, {-30, 0, 30}, {0, 0, 0}, 45, 180, 0, 1, 1, 0},
        {"spheroid 5 mm across, 20 mm high, 45 degrees", 4, 5, 20, {-30, 0, 30}, {0, 0, 0}, 45, 180, 0, 1, 1, 0},
        {"spheroid 20 mm across, 5 mm high, 60 degrees", 4, 20, 5, {-51.96, 0, 30}, {0, 0, 0}, 60, 180, 0, 1, 1, 0},
        {"spheroid off the probes' plane, longitudinal in, shear out", 4, 5, 20, {-30, 10, 30}, {-60, 20, 0}, 45, 161.57,
         -18.43, 3, 1, 0},
        {"hole with the probes apart along it", 8, 3, 0, {-40, 0, 40}, {-80, 30, 0}, 45, 180, 0, 1, 1, 0},
        // Holes whose quickest point lies off the cross-section midway between the probes: a
        // sphere of the hole's radius there is later.
        {"3 mm hole off-centre, probes 40 mm apart along it", 8, 3, 0, {-15, 0, 20}, {-60, 40, 0}, 55, 139, -31, 1, 1, 0, true},
        {"3 mm hole, probes 40 mm apart along it, longitudinal in, shear out", 8, 3, 0, {-20, 0, 20}, {-40, 40, 0}, 56, 126,
         -31, 3, 1, 0, true},
        {"30 mm hole off-centre, probes 40 mm apart along it", 8, 30, 0, {-15, 0, 40}, {-60, 40, 0}, 53, 139, -30, 1, 1, 0, true},
        {"0.02 mm hole off-centre, probes 40 mm apart along it", 8, 0.02, 0, {-15, 0, 20}, {-60, 40, 0}, 57, 138, -31, 1, 1, 0,
         true},
    };
    for (const auto& row : rows) {
        fx::SetupCase c;
        c.pga = row.pga;
        c.psi = row.psi;
        c.xs = c.xe = 0, c.xi = 1;
        c.ys = c.ye = 0, c.yi = 1;
        c.cs = 3.23;
        c.tx_imode = row.tx_wave;
        const bool apart = row.receiver.x != 0 || row.receiver.y != 0;
        if (apart) {
            c.ls = 3;
            c.rx_imode = row.rx_wave;
            c.rx_psi = row.rx_psi;
            c.xsep = row.receiver.x, c.ysep = row.receiver.y;
        }
        c.ldty = row.ldty;
        c.da = row.da, c.db = row.db;
        c.xdef = row.centre.x, c.ydef = row.centre.y, c.dz = row.centre.z;
        const double ct = row.tx_wave == 3 ? c.cp : c.cs, cr = row.rx_wave == 3 ? c.cp : c.cs;
        const bool hole = row.ldty == 8;
        const double walked = quickest_over_surface({0, 0, 0}, row.receiver, row.centre, row.da / 2,
                                                    row.ldty == 4 ? row.db / 2 : row.da / 2, hole, ct, cr);
        if (row.hand > 0) {
            EXPECT_NEAR(walked, row.hand, 0.005) << row.name;
        }
        if (row.off_midway) {
            const Point midway{row.centre.x, row.receiver.y / 2, row.centre.z};
            const double sphere = quickest_over_surface({0, 0, 0}, row.receiver, midway, row.da / 2, row.da / 2, false, ct, cr);
            EXPECT_GT(sphere - walked, 0.05) << row.name;
        }
        EXPECT_NEAR(peak_time(c), walked, 0.02) << row.name;
    }
}
