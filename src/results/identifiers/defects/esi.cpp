// Group `esi`: the elastic spherical inclusion.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::spherical_inclusion;

// Indices 0 to 3 exist because the record below asks for 4 values and apply_record refuses any
// other number.
void set_sphere(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](SphericalInclusion& d) {
        d.diameter = num(v, 0);
        d.density = num(v, 1);
        d.wavespeedCompressional = num(v, 2);
        d.wavespeedShear = num(v, 3);
    });
}

// The raw string leaves \r\n for RE2 to read as a line break. A value needs three decimals to
// match, so one that the 32-byte window cuts before its third is not counted and the record fails.
constexpr IdentifierRecord kEsi[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(),
    {R"(Defect is an elastic sphere with diameter, rel. density, and compressional\r\nand shear wavespeeds:)",
     set_sphere, R"(-?\d+\.\d{3})", 4, 32, false},
};

}  // namespace

IdentifierGroup esi_records() { return kEsi; }

}  // namespace veltrano::results
