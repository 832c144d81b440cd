// Group `slc`: the strip-like open crack.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::strip_like_crack;

void set_width_tilt(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](StripLikeCrack& d) {
        d.width = num(v, 0);
        d.tilt = num(v, 1);
    });
}

constexpr IdentifierRecord kSlc[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(),
    // "tiltfrom" is how the engine prints it.
    {"Defect is a strip-like open crack with width and tiltfrom vertical:", set_width_tilt, kDecimal, 2, 18, false},
};

}  // namespace

IdentifierGroup slc_records() { return kSlc; }

}  // namespace veltrano::results
