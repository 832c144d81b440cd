#pragma once
// Reading the engine's report, and recognising which probe and defect kinds it describes, which
// decides the identifier groups applied after the shared one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/results/identifiers/identifier_record.hpp"
#include "src/results/metadata.hpp"

namespace veltrano::results {

using RowList = std::vector<const IdentifierRecord*>;

inline constexpr std::string_view kReportUnreadable = "Failed to find file, or file is invalid";

// No real report comes near this size; a larger one is refused before it is read.
inline constexpr std::uint64_t kReportMaxBytes = std::uint64_t{64} << 20;
inline constexpr std::string_view kReportTooLarge =
    "The result report utKorast.txt is larger than 64 MiB (67108864 bytes), the most that is read";

// The whole report as UTF-8 text; nullopt when it cannot be opened, read or decoded, or when it
// is larger than kReportMaxBytes.
std::optional<std::string> read_report(const std::string& path);

// Whether the file at `path` is a regular file larger than kReportMaxBytes.
bool report_too_large(const std::string& path);

bool valid_utf8(std::string_view text);

void append_group(RowList& rows, IdentifierGroup group);

// Each reads the report itself, makes the recognised kinds' members present (all numbers 0) and
// appends their groups; answers the error text when the report is unreadable.
std::optional<std::string> detect_probe_kinds(const std::string& report_path, ResultMetadata& metadata, RowList& rows);
std::optional<std::string> detect_defect_kinds(const std::string& report_path, ResultMetadata& metadata, RowList& rows);

}  // namespace veltrano::results
