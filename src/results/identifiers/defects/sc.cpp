// Group `sc`: the spherical cavity.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::spherical_cavity;

void set_diameter(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](SphericalCavity& d) { d.diameter = num(v, 0); });
}

constexpr IdentifierRecord kSc[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(),
    {"Defect is .+ with diameter:", set_diameter, kDecimal, 1, 10, false},
};

}  // namespace

IdentifierGroup sc_records() { return kSc; }

}  // namespace veltrano::results
