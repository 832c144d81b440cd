// Group `sbsl`: the surface-breaking strip-like crack; its depth is that of the back surface.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::surface_breaking_strip_like_crack;
using Crack = SurfaceBreakingStripLikeCrack;

void set_depth(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](Crack& d) { d.depth = num(v, 0); });
}
void set_width(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](Crack& d) { d.width = num(v, 0); });
}
void set_vertical_tilt(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](Crack& d) { d.verticalTilt = num(v, 0); });
}
void set_horizontal_tilt(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](Crack& d) { d.horizontalTilt = num(v, 0); });
}

constexpr IdentifierRecord kSbsl[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    {"The depth to the back surface is:", set_depth, kDecimal, 1, 10, false},
    {"The width of the crack is:", set_width, kDecimal, 1, 10, false},
    {"The crack is tilted from the vertical with the angle:", set_vertical_tilt, kDecimal, 1, 10, false},
    // "horisontal" is how the engine prints it.
    {"The back surface is tilted from the horisontal with the angle:", set_horizontal_tilt, kDecimal, 1, 10, false},
};

}  // namespace

IdentifierGroup sbsl_records() { return kSbsl; }

}  // namespace veltrano::results
