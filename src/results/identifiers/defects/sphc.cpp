// Group `sphc`: the spheroidal cavity.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

// The template argument that points the common centre and depth setters at this member.
constexpr auto kMember = &DefectInfo::spheroidal_cavity;

void set_axes(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](SpheroidalCavity& d) { d.axes = pair_of(v); });
}
void set_eulers(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](SpheroidalCavity& d) { d.eulers = pair_of(v); });
}

// The depth row searches 9 bytes where depth_record defaults to 10. The axes and Euler rows need a
// count of 2, because pair_of reads v[0] and v[1] without a bounds check.
constexpr IdentifierRecord kSphc[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(9),
    {"Defect is a spheroidal cavity with axes:", set_axes, kDecimal, 2, 18, false},
    {"Euler angles for defect tilt and skew, etha, phi:", set_eulers, kDecimal, 2, 18, false},
};

}  // namespace

IdentifierGroup sphc_records() { return kSphc; }

}  // namespace veltrano::results
