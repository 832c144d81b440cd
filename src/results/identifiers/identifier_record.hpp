#pragma once
// One row of the report identifier table: where a phrase of the engine's report stands, how its
// values look, how many there are, and which setter stores them into the metadata.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/results/metadata.hpp"

namespace veltrano::results {

using ValueTexts = std::span<const std::string_view>;
using Setter = void (*)(ResultMetadata&, ValueTexts);

struct IdentifierRecord {
    std::string_view identifier;  // regular expression locating the phrase
    Setter setter;
    std::string_view pattern;     // regular expression of one value
    std::uint64_t count;          // values expected
    std::uint64_t window;         // bytes after the phrase searched for values
    bool optional;                // skipped instead of failing the load
};

using IdentifierGroup = std::span<const IdentifierRecord>;

// The pattern of every record that names none: an optional minus, digits, a point, digits.
inline constexpr std::string_view kDecimal = R"(-?\d+\.\d+)";

// The eleven groups, in table order.
IdentifierGroup shared_records();
IdentifierGroup swl_records();
IdentifierGroup immersion_records();
IdentifierGroup sc_records();
IdentifierGroup esi_records();
IdentifierGroup cc_records();
IdentifierGroup sphc_records();
IdentifierGroup rc_records();
IdentifierGroup slc_records();
IdentifierGroup sdh_records();
IdentifierGroup sbsl_records();

// Applies one record to the report text: nullopt when its values were stored or an optional
// record was skipped, else the failure message.
std::optional<std::string> apply_record(std::string_view report, const IdentifierRecord& record,
                                        ResultMetadata& metadata);

// Whether `pattern` matches anywhere in `text` (compiled once per distinct pattern text).
bool pattern_found(std::string_view pattern, std::string_view text);

// A value text read as the nearest 32-bit float, whatever its length (overflow gives infinity).
float read_f32(std::string_view text);

}  // namespace veltrano::results
