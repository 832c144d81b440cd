/*
 * Checks the log path in three layers: the timestamp text, the JSON text of one entry, and the
 * "log" event, whose payload is a JSON array holding each entry's text as a string. The formatting
 * tests call their functions directly with fixed inputs. The command tests first set up the state
 * on a FakeApp, then run a command and read app.emitted, since the list goes out as an event and
 * not in the reply. With a clock passed in, the payload is compared whole; through the dispatcher
 * only the parts around the time are.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "src/commands/app_state.hpp"
#include "src/commands/commands.hpp"
#include "src/commands/log.hpp"
#include "tests/commands/fake_app.hpp"

using namespace std::chrono;
using namespace std::chrono_literals;
using veltrano::host::AppState;
using veltrano::host::UtcTime;

namespace {

// 2026-12-16T17:45:13 UTC plus `fraction`.
UtcTime at_17_45_13(nanoseconds fraction) {
    // The sum takes the finest unit among its terms, nanoseconds, so even a fraction of 1ns
    // reaches the conversion to UtcTime.
    return UtcTime{sys_days{2026y / December / 16} + 17h + 45min + 13s + fraction};
}

}  // namespace

// The fraction is written in groups of three digits, as few groups as hold it exactly, and zeros
// inside a group stay: 10ms gives .010, 120us gives .000120, and 123456700ns needs all nine digits
// because 700ns are left below the microsecond. A whole second has no point at all.
TEST(Timestamp, FractionTable) {
    struct Row {
        UtcTime time;
        const char* text;
    };
    const Row rows[] = {
        {at_17_45_13(0ns), "2026-12-16T17:45:13+00:00"},
        {at_17_45_13(500ms), "2026-12-16T17:45:13.500+00:00"},
        {at_17_45_13(100us), "2026-12-16T17:45:13.000100+00:00"},
        {at_17_45_13(123456700ns), "2026-12-16T17:45:13.123456700+00:00"},
        {at_17_45_13(1ns), "2026-12-16T17:45:13.000000001+00:00"},
        {at_17_45_13(999999999ns), "2026-12-16T17:45:13.999999999+00:00"},
        {at_17_45_13(10ms), "2026-12-16T17:45:13.010+00:00"},
        {at_17_45_13(120us), "2026-12-16T17:45:13.000120+00:00"},
        {UtcTime{}, "1970-01-01T00:00:00+00:00"},
        {UtcTime{sys_days{2024y / February / 29} + 23h + 59min + 59s + 1ms}, "2024-02-29T23:59:59.001+00:00"},
        {UtcTime{sys_days{2000y / January / 1}}, "2000-01-01T00:00:00+00:00"},
    };
    for (const auto& r : rows) EXPECT_EQ(veltrano::host::rfc3339_utc(r.time), r.text);
}

TEST(Timestamp, SystemClockHasTheForm) {
    const auto text = veltrano::host::rfc3339_utc(veltrano::host::system_utc_now());
    // An ASSERT, because the size subtractions below would wrap around on a shorter text. 25 is 19
    // characters of date and time plus 6 of offset.
    ASSERT_GE(text.size(), 25u);
    EXPECT_EQ(text.substr(text.size() - 6), "+00:00");
    EXPECT_EQ(text[10], 'T');
    const auto fraction = text.size() - 25;  // "" or "." and 3, 6 or 9 digits
    EXPECT_TRUE(fraction == 0 || fraction == 4 || fraction == 7 || fraction == 10) << text;
}

TEST(LogEntry, EscapingTable) {
    struct Row {
        std::string level;
        std::string message;
        const char* text;
    };
    const Row rows[] = {
        {"info", "Run A", R"({"level":"info","message":"Run A","timestamp":"T"})"},
        {"error", "say \"hi\" \\ now\nnext", R"({"level":"error","message":"say \"hi\" \\ now\nnext","timestamp":"T"})"},
        {"info", "\b\f\r\t", R"({"level":"info","message":"\b\f\r\t","timestamp":"T"})"},
        {"info", std::string("\x00\x01\x1f", 3), R"({"level":"info","message":"\u0000\u0001\u001f","timestamp":"T"})"},
        {"info", "Grüße ✓ a/b", R"({"level":"info","message":"Grüße ✓ a/b","timestamp":"T"})"},
        {"warning", "", R"({"level":"warning","message":"","timestamp":"T"})"},
        {"", "m", R"({"level":"","message":"m","timestamp":"T"})"},
    };
    for (const auto& r : rows) {
        const auto text = veltrano::host::log_entry_text(r.level, r.message, "T");
        EXPECT_EQ(text, r.text);
        // The console reads the entry back to the very characters that were logged.
        const auto back = nlohmann::json::parse(text);
        EXPECT_EQ(back.at("level").get<std::string>(), r.level);
        EXPECT_EQ(back.at("message").get<std::string>(), r.message);
    }
}

// Each call sends the whole list again, so the second payload repeats the first entry. A quote in
// a message is escaped once in the entry text and again when that text becomes an array element,
// which turns " into \" and then into \\\".
TEST(LogCommand, TwoCallsGiveTheWholeListDoubleEscaped) {
    FakeApp app;
    veltrano::host::setup_app_state(app);
    auto& state = *app.state<AppState>();
    auto time = at_17_45_13(500ms);
    // The clock captures time by reference, so assigning time below moves the next entry's
    // timestamp.
    const veltrano::host::Clock clock = [&] { return time; };

    veltrano::host::log(app, state, "Simulation \"A\" ended", "info", clock);
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].event, "log");
    EXPECT_EQ(app.emitted[0].payload,
              R"(["{\"level\":\"info\",\"message\":\"Simulation \\\"A\\\" ended\",)"
              R"(\"timestamp\":\"2026-12-16T17:45:13.500+00:00\"}"])");

    time = at_17_45_13(0ns) + 1s;
    // The backslash becomes two in the entry and four in the payload; the newline becomes \n and
    // then \\n.
    veltrano::host::log(app, state, "a\\b\nc", "error", clock);
    ASSERT_EQ(app.emitted.size(), 2u);
    EXPECT_EQ(app.emitted[1].payload,
              R"(["{\"level\":\"info\",\"message\":\"Simulation \\\"A\\\" ended\",)"
              R"(\"timestamp\":\"2026-12-16T17:45:13.500+00:00\"}",)"
              R"("{\"level\":\"error\",\"message\":\"a\\\\b\\nc\",\"timestamp\":\"2026-12-16T17:45:14+00:00\"}"])");

    // Each element, parsed as JSON, is the entry the console shows.
    const auto payload = nlohmann::json::parse(app.emitted[1].payload);
    ASSERT_EQ(payload.size(), 2u);
    const auto second = nlohmann::json::parse(payload[1].get<std::string>());
    EXPECT_EQ(second.at("message").get<std::string>(), "a\\b\nc");
    EXPECT_EQ(state.logs.size(), 2u);
    // The state keeps the entry text with its single escaping; the second layer exists only in the
    // payload.
    EXPECT_EQ(state.logs[0], payload[0].get<std::string>());
}

TEST(LogCommand, RefreshOnEmptyLogEmitsAnEmptyList) {
    FakeApp app;
    veltrano::host::setup_app_state(app);
    const auto reply = veltrano::host::dispatch_command(app, {"console", "refresh", "{}"});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok);
    EXPECT_EQ(reply->body, "null");
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].event, "log");
    EXPECT_EQ(app.emitted[0].payload, "[]");
}

TEST(LogCommand, ThroughTheDispatcherTheEntryHasTheCallsArguments) {
    FakeApp app;
    veltrano::host::setup_app_state(app);
    const auto reply = veltrano::host::dispatch_command(app, {"main", "log", R"({"message":"Run ✓","level":"info"})"});
    EXPECT_EQ(reply->body, "null");
    ASSERT_EQ(app.emitted.size(), 1u);
    const auto payload = nlohmann::json::parse(app.emitted[0].payload);
    ASSERT_EQ(payload.size(), 1u);
    const auto entry_text = payload[0].get<std::string>();
    // rfind with position 0 can match only at the start, so this is a prefix test that stops just
    // before the time, which comes from a clock the test does not set.
    EXPECT_EQ(entry_text.rfind(R"({"level":"info","message":"Run ✓","timestamp":")", 0), 0u) << entry_text;
    EXPECT_EQ(entry_text.substr(entry_text.size() - 8), "+00:00\"}");
}
