// Group `immersion`: the immersion probe; fills `probe.immersionProperties` while it is present.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

// Each setter below writes through here, so a row applied while immersionProperties is absent
// stores nothing and raises no error. detect_probe_kinds makes the member present before it
// appends these rows.
template <class Write>
void immersion(ResultMetadata& m, Write&& write) {
    if_present(m.probe.immersionProperties, write);
}

void set_fluid_wavespeed(ResultMetadata& m, ValueTexts v) {
    immersion(m, [&](ImmersionProperties& p) { p.fluidWavespeed = num(v, 0); });
}
void set_density_ratio(ResultMetadata& m, ValueTexts v) {
    immersion(m, [&](ImmersionProperties& p) { p.densityRatio = num(v, 0); });
}
void set_distance(ResultMetadata& m, ValueTexts v) {
    immersion(m, [&](ImmersionProperties& p) { p.distance = num(v, 0); });
}
void set_eulers(ResultMetadata& m, ValueTexts v) {
    immersion(m, [&](ImmersionProperties& p) { p.eulers = {num(v, 0), num(v, 1), num(v, 2)}; });
}

// The first phrase repeats kImmersionProbe in interfaces.cpp, whose match appends this group, so
// the two must change together. Phrases are regular expressions, hence the escaped parentheses
// around zyz. The count of 3 covers v[0] to v[2] in set_eulers.
constexpr IdentifierRecord kImmersion[] = {
    // identifier, setter, pattern, count, window, optional
    {"Immersion probe in a fluid with wave speed:", set_fluid_wavespeed, kDecimal, 1, 12, false},
    {"and density ratio to the solid component:", set_density_ratio, kDecimal, 1, 12, false},
    {"Distance between probe and component:", set_distance, kDecimal, 1, 12, false},
    {R"(Euler angles \(zyz\) of probe orientation:)", set_eulers, kDecimal, 3, 24, false},
};

}  // namespace

IdentifierGroup immersion_records() { return kImmersion; }

}  // namespace veltrano::results
