#pragma once
// The in-memory log: its entry text, its timestamp and the "log" event that carries the whole list.

#include <span>
#include <string>
#include <string_view>

#include "platform/shell_api.hpp"
#include "src/commands/app_state.hpp"
#include "src/commands/clock.hpp"

namespace veltrano::host {

// RFC 3339 in UTC with "+00:00"; the fraction has 0, 3, 6 or 9 digits, the fewest that keep
// every nanosecond.
std::string rfc3339_utc(UtcTime time);

// {"level":...,"message":...,"timestamp":...}, compact, keys in this order.
std::string log_entry_text(std::string_view level, std::string_view message, std::string_view timestamp);

// The event's payload: a JSON array holding each entry text as a JSON string.
std::string log_event_payload(std::span<const std::string> entries);

// Sends "log" with the whole list to every listening window; false when some view missed it.
bool emit_log_event(platform::AppHandle& app, std::span<const std::string> entries);

// The bodies of the commands `log` and `refresh`; each holds the state's lock for its whole
// run, the emission included, so entries stand in the order of the calls.
void log(platform::AppHandle& app, AppState& state, std::string_view message, std::string_view level,
         const Clock& clock);
void refresh(platform::AppHandle& app, AppState& state);

}  // namespace veltrano::host
