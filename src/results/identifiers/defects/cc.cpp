// Group `cc`: the circular (penny-shaped) crack.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::circular_crack;

// apply_record calls a setter only when exactly the record's count of values matched, so index 0
// exists here.
void set_diameter(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](CircularCrack& d) { d.diameter = num(v, 0); });
}
void set_eulers(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](CircularCrack& d) { d.eulers = pair_of(v); });
}

// Values are searched in the identifier's matched text plus `window` bytes after it, so 10 bytes
// must hold the diameter and 18 both angles; a missing one is an error because optional is false.
constexpr IdentifierRecord kCc[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(),
    {"Defect is a penny-shaped crack with diameter:", set_diameter, kDecimal, 1, 10, false},
    {"Euler angles for defect tilt and skew, etha, phi:", set_eulers, kDecimal, 2, 18, false},
};

}  // namespace

IdentifierGroup cc_records() { return kCc; }

}  // namespace veltrano::results
