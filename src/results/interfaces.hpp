#pragma once
// Reading the engine's report, and recognising which probe and defect kinds it describes, which
// decides the identifier groups applied after the shared one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/results/identifiers/identifier_record.hpp"
#include "src/results/metadata.hpp"

namespace veltrano::results {

using RowList = std::vector<const IdentifierRecord*>;

inline constexpr std::string_view kReportUnreadable = "Failed to find file, or file is invalid";

// The whole report as UTF-8 text; nullopt when it cannot be opened, read or decoded.
std::optional<std::string> read_report(const std::string& path);

bool valid_utf8(std::string_view text);

void append_group(RowList& rows, IdentifierGroup group);

// Each reads the report itself, makes the recognised kinds' members present (all numbers 0) and
// appends their groups; answers the error text when the report is unreadable.
std::optional<std::string> detect_probe_kinds(const std::string& report_path, ResultMetadata& metadata, RowList& rows);
std::optional<std::string> detect_defect_kinds(const std::string& report_path, ResultMetadata& metadata, RowList& rows);

}  // namespace veltrano::results
