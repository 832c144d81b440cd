#pragma once
// The text report "utKorast.txt": CR LF lines whose fixed phrases are each followed, within a
// fixed number of bytes, by their values in fixed-point form.

#include "engine/input.hpp"
#include "engine/model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano::engine {

// " v1 v2 ..." with as many decimals (from `max_decimals` down to 1) as let the text fit in
// `window` bytes, padded with blanks to the window; nullopt when even one decimal is too long.
std::optional<std::string> fit_values(const std::vector<double>& values, std::size_t window, int max_decimals = 4);

// A value in the form 0.dddd E+ee, the way the maximum-output line carries it.
std::string exponent_form(double value);

struct ReportResult {
    std::optional<std::string> text;
    std::string error;
};

// `max_output_db` is the largest C-scan value in dB.
ReportResult build_report(std::string_view engine_name, const EngineInput& in, const Setup& s, double max_output_db);

}  // namespace veltrano::engine
