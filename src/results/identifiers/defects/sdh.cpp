// Group `sdh`: the side-drilled hole.

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

constexpr auto kMember = &DefectInfo::side_drilled_hole;

void set_diameter(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*kMember, [&](SideDrilledHole& d) { d.diameter = num(v, 0); });
}

constexpr IdentifierRecord kSdh[] = {
    // identifier, setter, pattern, count, window, optional
    centre_record<kMember>(),
    depth_record<kMember>(),
    {"Defect is a side-drilled hole with diameter:", set_diameter, kDecimal, 1, 10, false},
};

}  // namespace

IdentifierGroup sdh_records() { return kSdh; }

}  // namespace veltrano::results
