// Group `rc`: the rectangular open crack.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::rectangular_crack;

void set_sides_tilt(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](RectangularCrack& d) {
        d.sides = pair_of(v);
        d.tilt = num(v, 2);
    });
}

constexpr IdentifierRecord kRc[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(),
    {"Defect is a rectangular open crack with sides and tilt from vertical:", set_sides_tilt, kDecimal, 3, 30, false},
};

}  // namespace

IdentifierGroup rc_records() { return kRc; }

}  // namespace veltrano::results
