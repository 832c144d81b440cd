/*
 * Keeps the log as ready JSON texts and sends the whole list on each change or refresh. log stamps
 * a message with rfc3339_utc, builds its entry, appends it to state.logs and emits; refresh only
 * emits. An entry is encoded twice, once as an object and again as a string inside the payload's
 * array, so a receiver parses twice.
 */
#include "src/commands/log.hpp"

#include <array>
#include <cstdint>
#include <mutex>

#include "common/json/json_writer.hpp"

namespace veltrano::host {

namespace {

// Pads with zeros on the left, so 7 at width 3 gives `007`. The value must not be negative, the
// width at most 20, and digits beyond the width are lost.
void append_digits(std::string& out, std::int64_t value, int width) {
    std::array<char, 20> buf{};
    for (int i = width - 1; i >= 0; --i) {
        buf[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf.data(), static_cast<std::size_t>(width));
}

}  // namespace

std::string rfc3339_utc(UtcTime time) {
    using namespace std::chrono;
    // floor rounds down before 1970 too, which keeps the parts below non-negative: one nanosecond
    // before the epoch gives 1969-12-31T23:59:59.999999999+00:00.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time) - day};
    const auto nanos = (time - floor<seconds>(time)).count();

    std::string out;
    out.reserve(35);
    append_digits(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    append_digits(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    append_digits(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    append_digits(out, clock.hours().count(), 2);
    out.push_back(':');
    append_digits(out, clock.minutes().count(), 2);
    out.push_back(':');
    append_digits(out, clock.seconds().count(), 2);
    if (nanos != 0) {
        out.push_back('.');
        // 120,000,000 ns gives `.120`, 5,000 ns gives `.000005` and 1,500 ns needs nine digits,
        // `.000001500`.
        if (nanos % 1'000'000 == 0) {
            append_digits(out, nanos / 1'000'000, 3);
        } else if (nanos % 1'000 == 0) {
            append_digits(out, nanos / 1'000, 6);
        } else {
            append_digits(out, nanos, 9);
        }
    }
    out += "+00:00";
    return out;
}

std::string log_entry_text(std::string_view level, std::string_view message, std::string_view timestamp) {
    std::string out;
    out.reserve(48 + level.size() + message.size() + timestamp.size());
    out += "{\"level\":";
    common::json::append_string(out, level);
    out += ",\"message\":";
    common::json::append_string(out, message);
    out += ",\"timestamp\":";
    common::json::append_string(out, timestamp);
    out.push_back('}');
    return out;
}

std::string log_event_payload(std::span<const std::string> entries) {
    std::size_t size = 2;
    // Only an estimate for reserve: a quarter extra for escapes, and 3 for two quotes and a comma.
    for (const auto& e : entries) size += e.size() + e.size() / 4 + 3;
    std::string out;
    out.reserve(size);
    out.push_back('[');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i != 0) out.push_back(',');
        common::json::append_string(out, entries[i]);
    }
    out.push_back(']');
    return out;
}

bool emit_log_event(platform::AppHandle& app, std::span<const std::string> entries) {
    return app.emit("log", log_event_payload(entries));
}

void log(platform::AppHandle& app, AppState& state, std::string_view message, std::string_view level,
         const Clock& clock) {
    std::lock_guard lock(state.mutex);
    // The clock runs under the lock, so it must not take state.mutex itself.
    state.logs.push_back(log_entry_text(level, message, rfc3339_utc(clock())));
    // A view that misses the event gets the entry with the next one or the next refresh.
    emit_log_event(app, state.logs);
}

void refresh(platform::AppHandle& app, AppState& state) {
    std::lock_guard lock(state.mutex);
    emit_log_event(app, state.logs);
}

}  // namespace veltrano::host
