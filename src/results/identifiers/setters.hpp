#pragma once
// Helpers shared by the setters of the groups: numbers from value texts, and the rule that a
// probe or defect setter writes only while its member is present.

#include <optional>

#include "src/results/identifiers/identifier_record.hpp"

namespace veltrano::results {

inline float num(ValueTexts values, std::size_t i) { return read_f32(values[i]); }

inline XYPair pair_of(ValueTexts values) { return {num(values, 0), num(values, 1)}; }

// Calls `write(member)` only when the optional member is present.
template <class T, class Write>
void if_present(std::optional<T>& member, Write&& write) {
    if (member) write(*member);
}

// The two records that recur in every defect group, each filling its own defect member.
inline constexpr std::string_view kCentreIdentifier = "The x- and y- coordinates of the defect centre are:";
inline constexpr std::string_view kDepthIdentifier = "The depth to the centre of the defect is:";

template <auto Member>
void set_defect_position(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*Member, [&](auto& d) { d.position = pair_of(v); });
}

template <auto Member>
void set_defect_depth(ResultMetadata& m, ValueTexts v) {
    if_present(m.defect.*Member, [&](auto& d) { d.depth = num(v, 0); });
}

template <auto Member>
constexpr IdentifierRecord centre_record() {
    return {kCentreIdentifier, set_defect_position<Member>, kDecimal, 2, 18, false};
}

template <auto Member>
constexpr IdentifierRecord depth_record(std::uint64_t window = 10) {
    return {kDepthIdentifier, set_defect_depth<Member>, kDecimal, 1, window, false};
}

}  // namespace veltrano::results
