// Applying an identifier record to the report text, and the one-time compilation of patterns.

#include <re2/re2.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/results/identifiers/identifier_record.hpp"
#include "common/json/json_writer.hpp"

namespace veltrano::results {
namespace {

bool is_repetition_end(char c) { return c == '+' || c == '*' || c == '?' || c == '}'; }

// Length of a counted repetition "{n}" or "{n,m}" starting at text[i], or 0.
std::size_t counted_repetition(std::string_view text, std::size_t i) {
    if (i >= text.size() || text[i] != '{') return 0;
    std::size_t j = i + 1;
    const std::size_t digits_at = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == digits_at) return 0;
    if (j < text.size() && text[j] == ',') {
        ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    }
    return (j < text.size() && text[j] == '}') ? j + 1 - i : 0;
}

// The engine's patterns may repeat a repetition ("\d+{1,4}"), which repeats it as a whole and so
// matches exactly what the inner repetition matches; RE2 refuses that form, so the outer counted
// repetition is dropped.
std::string compilable_form(std::string_view text) {
    std::string out;
    bool after_repetition = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out.append(text.substr(i, 2));
            i += 2;
            after_repetition = false;
            continue;
        }
        if (const std::size_t n = counted_repetition(text, i)) {
            if (!after_repetition) out.append(text.substr(i, n));
            i += n;
            after_repetition = true;
            continue;
        }
        out.push_back(text[i]);
        after_repetition = is_repetition_end(text[i]) && text[i] != '}';
        ++i;
    }
    return out;
}

std::unique_ptr<re2::RE2> compile(std::string_view text) {
    re2::RE2::Options options;
    options.set_dot_nl(false);  // "." matches anything but LF (CR included)
    options.set_case_sensitive(true);
    options.set_log_errors(false);
    auto re = std::make_unique<re2::RE2>(text, options);
    if (!re->ok()) re = std::make_unique<re2::RE2>(compilable_form(text), options);
    if (!re->ok()) {
        // The patterns are constants of this program: failing here is a broken invariant.
        std::fprintf(stderr, "veltrano: cannot compile the report pattern '%.*s': %s\n",
                     static_cast<int>(text.size()), text.data(), re->error().c_str());
        std::abort();
    }
    return re;
}

// Each distinct pattern text is compiled once, on first use, and kept for the process's life.
const re2::RE2& compiled(std::string_view text) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::unique_ptr<re2::RE2>> cache;
    std::lock_guard guard(lock);
    auto it = cache.find(std::string(text));
    if (it == cache.end()) it = cache.emplace(std::string(text), compile(text)).first;
    return *it->second;
}

// Moves `end` back so that it does not cut a UTF-8 character in two.
std::size_t char_boundary(std::string_view text, std::size_t end) {
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

std::string quote(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

bool pattern_found(std::string_view pattern, std::string_view text) {
    return compiled(pattern).Match(text, 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

float read_f32(std::string_view text) {
    float value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: the nearest float is infinite or zero.
        const bool negative = !text.empty() && text.front() == '-';
        bool at_least_one = false;
        for (char c : text) {
            if (c == '.') break;
            if (c >= '1' && c <= '9') at_least_one = true;
        }
        const float magnitude = at_least_one ? std::numeric_limits<float>::infinity() : 0.0f;
        return negative ? -magnitude : magnitude;
    }
    if (res.ec != std::errc()) return 0.0f;
    return value;
}

std::optional<std::string> apply_record(std::string_view report, const IdentifierRecord& record,
                                        ResultMetadata& metadata) {
    re2::StringPiece phrase;
    if (!compiled(record.identifier).Match(report, 0, report.size(), re2::RE2::UNANCHORED, &phrase, 1)) {
        if (record.optional) return std::nullopt;
        return "Failed to find identifier " + quote(record.identifier) + " in the provided path";
    }

    // The window starts with the phrase itself and takes `window` bytes after it, cut at the end
    // of the text and at a character boundary.
    const auto begin = static_cast<std::size_t>(phrase.data() - report.data());
    const std::size_t phrase_end = begin + phrase.size();
    const std::size_t room = report.size() - phrase_end;
    const std::size_t end = char_boundary(report, phrase_end + static_cast<std::size_t>(std::min<std::uint64_t>(record.window, room)));
    const std::string_view window = report.substr(begin, end - begin);

    const re2::RE2& pattern = compiled(record.pattern);
    std::vector<std::string_view> values;
    std::size_t pos = 0;
    re2::StringPiece value;
    // One match more than expected is enough to know the count is wrong.
    while (values.size() <= record.count && pos <= window.size() &&
           pattern.Match(window, pos, window.size(), re2::RE2::UNANCHORED, &value, 1)) {
        values.emplace_back(value.data(), value.size());
        pos = static_cast<std::size_t>(value.data() - window.data()) + value.size();
        if (value.empty()) ++pos;
    }

    if (values.size() != record.count) {
        if (record.optional) return std::nullopt;
        std::string message = "Failed to match ";
        common::json::append_u64(message, record.count);
        message += " fields at " + quote(record.identifier) + " with pattern " + quote(record.pattern);
        return message;
    }
    record.setter(metadata, values);
    return std::nullopt;
}

}  // namespace veltrano::results
