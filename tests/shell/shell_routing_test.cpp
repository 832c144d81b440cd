// The bridge's check order and the one-answer rule, over a back end that records instead of
// drawing windows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/shell.hpp"

namespace veltrano::platform {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";
constexpr const char* kPage = "veltrano://localhost/preprocessor";

// Replaces the platform half of Shell with records, so the base class's own routing, event and
// start-up code is what the tests run. The base class calls the overrides; the tests then read
// what they left in the public fields.
class FakeShell final : public Shell {
public:
    FakeShell() : Shell(kKey, {}) {}
    std::set<std::string> granted;  // "label command" pairs the fake table admits
    struct Delivery {
        std::string label;
        std::uint64_t channel;
        std::string message;
    };
    std::vector<Delivery> deliveries;
    // Tasks wait here until a test runs them by hand, which makes the moment between posting and
    // running visible.
    std::vector<std::function<void()>> posted;
    std::vector<std::string> created;
    bool fail_windows = false;
    // Stays at -1 until quit_impl is called, so -1 after a run means nobody asked the loop to end.
    int quit_code = -1;
    std::vector<std::string> journal;  // what happened at the end, in order

    bool run_ready() { return ready(); }
    void replace_page(const std::string& label) { page_lost(label); }

protected:
    bool admits(std::string_view label, std::string_view cmd) const override {
        // The entry is the label, one space and the full command, as in "main plugin:probe|ping".
        // An empty set admits nothing, so each test has to grant what it calls.
        return granted.count(std::string(label) + " " + std::string(cmd)) > 0;
    }
    Status build_impl() override { return std::nullopt; }
    int run_impl() override {
        journal.push_back("loop ended");
        // An unusual value, so the shutdown test can tell that run() hands back the loop's own
        // code.
        return 7;
    }
    void quit_impl(int code) override { quit_code = code; }
    Status create_window_impl(const config::WindowDefinition& w, const std::string&) override {
        // A Status that holds text is a failure and nullopt is success. The text reappears after
        // the window's name in the message of the ready step.
        if (fail_windows) return std::string("no luck");
        created.push_back(w.label);
        return std::nullopt;
    }
    bool deliver_impl(std::string_view label, std::uint64_t channel, std::string_view message) override {
        // The views are only borrowed, so label and message are copied into strings that can be
        // read after the call.
        deliveries.push_back({std::string(label), channel, std::string(message)});
        return true;
    }
    void post_impl(std::function<void()> task) override { posted.push_back(std::move(task)); }
};

// A group that counts its calls and answers as told.
class ProbeService final : public Service {
public:
    // Answer keeps the one-answer rule; Drop returns without responding, Throw fails before
    // responding, and Twice responds once too often.
    enum class Mode { Answer, Drop, Throw, Twice };
    Mode mode = Mode::Answer;
    int calls = 0;
    std::string_view group() const override { return "probe"; }
    bool has(std::string_view c) const override { return c == "ping"; }
    void call(AppHandle&, const ServiceCall& call, Respond respond) override {
        // Counted before the mode takes effect, so a call that throws or drops its answer counts
        // too. A count of 0 therefore proves that the shell stopped the message before it reached
        // the service.
        ++calls;
        if (mode == Mode::Throw) throw std::runtime_error("boom");
        if (mode == Mode::Drop) return;
        // Puts the window label and the raw argument text into the body, so a test sees exactly
        // what arrived: label main with {} gives "pong main {}", quotes included.
        respond(Reply::json("\"pong " + call.window_label + " " + call.args_json + "\""));
        if (mode == Mode::Twice) respond(Reply::json("\"again\""));
    }
};

// A shell with the probe group, the built-in services and a host handler that knows only "log".
// The handler captures this, so a Harness has to stay where it was built.
struct Harness {
    FakeShell shell;
    ProbeService* probe = nullptr;
    int host_calls = 0;
    Harness() {
        auto p = std::make_unique<ProbeService>();
        // Taken before the move empties p. The shell owns the service from then on, and the
        // pointer is good for as long as the shell is.
        probe = p.get();
        shell.add_service(std::move(p));
        shell.add_builtin_services({});
        shell.set_command_handler([this](AppHandle&, const HostCall& call) -> std::optional<Reply> {
            // Counts unknown commands as well, since the shell has to ask the handler first.
            // Returning nullopt means "not mine", which the shell turns into the "not found"
            // answer.
            ++host_calls;
            if (call.command == "log") return Reply::null();
            return std::nullopt;
        });
        // The grants for probe|other and nogroup|x name things that nothing serves, so their
        // refusal has to come from the lookup and not from the table. The console window may only
        // listen.
        shell.granted = {"main plugin:probe|ping", "main plugin:probe|other", "main plugin:nogroup|x",
                         "main plugin:event|listen", "main plugin:event|emit", "main plugin:event|unlisten",
                         "main plugin:event|emit_to", "console plugin:event|listen"};
    }
    // Every answer the call produced.
    std::vector<Reply> call(std::optional<std::string> cmd, std::optional<std::string> key = std::string(kKey),
                            std::string uri = kPage, std::string label = "main", std::string args = "{}") {
        // A list and not a single reply, so that no answer and a second answer both show up in its
        // size. The callback refers to this local, so it only catches answers given before
        // handle_message returns.
        std::vector<Reply> replies;
        shell.handle_message(PageMessage{label, uri, cmd, key, args}, [&](Reply r) { replies.push_back(std::move(r)); });
        return replies;
    }
};

// One message and its expected outcome. A nullopt cmd or key stands for a message that lacks it,
// and the two counts tell which side, if either, was reached.
struct RouteCase {
    const char* name;
    std::optional<std::string> cmd;
    std::optional<std::string> key;
    std::string uri;
    std::string label;
    bool ok;
    std::string text;
    int probe_calls, host_calls;
};

class Routing : public testing::TestWithParam<RouteCase> {};

TEST_P(Routing, ChecksKeyThenOriginThenTableThenName) {
    const RouteCase& c = GetParam();
    // A fresh harness for each row, so both counts start at 0.
    Harness h;
    const auto replies = h.call(c.cmd, c.key, c.uri, c.label);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ok, c.ok);
    EXPECT_EQ(replies[0].body, c.text);
    EXPECT_EQ(h.probe->calls, c.probe_calls);
    EXPECT_EQ(h.host_calls, c.host_calls);
}

// A wrong, a short and a missing key share this one text, so the answer doesn't tell the page
// which it was.
const std::string kBadKey = "Command refused: invalid or missing key";
const std::string kForeign = "Command refused: the page is not one of the program's own";

// Rows with two faults pin the order: key_before_origin lacks the key and comes from a foreign
// page, and gets the key's text. Likewise probe|pong is unknown and not granted, and gets the ACL
// text, while the granted probe|other gets "not found". Host commands skip the table: "log" works
// from console without a grant. The names become test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    testing::Values(
        RouteCase{"service", "plugin:probe|ping", kKey, kPage, "main", true, "\"pong main {}\"", 1, 0},
        RouteCase{"host_command", "log", kKey, kPage, "main", true, "null", 0, 1},
        RouteCase{"host_unknown", "nope", kKey, kPage, "main", false, "Command nope not found", 0, 1},
        RouteCase{"host_from_any_window", "log", kKey, kPage, "console", true, "null", 0, 1},
        RouteCase{"wrong_key", "log", std::string("01234567890123456789"), kPage, "main", false, kBadKey, 0, 0},
        RouteCase{"short_key", "plugin:probe|ping", std::string("0123"), kPage, "main", false, kBadKey, 0, 0},
        RouteCase{"missing_key", "log", std::nullopt, kPage, "main", false, kBadKey, 0, 0},
        RouteCase{"key_before_origin", "log", std::nullopt, "https://evil.example/", "main", false, kBadKey, 0, 0},
        RouteCase{"foreign_origin_host", "log", kKey, "https://evil.example/", "main", false, kForeign, 0, 0},
        RouteCase{"foreign_origin_plugin", "plugin:probe|ping", kKey, "about:blank", "main", false, kForeign, 0, 0},
        RouteCase{"not_granted_window", "plugin:probe|ping", kKey, kPage, "console", false,
                  "Command plugin:probe|ping not allowed by ACL", 0, 0},
        RouteCase{"not_granted_key", "plugin:probe|pong", kKey, kPage, "main", false,
                  "Command plugin:probe|pong not allowed by ACL", 0, 0},
        RouteCase{"granted_unknown_command", "plugin:probe|other", kKey, kPage, "main", false,
                  "Command plugin:probe|other not found", 0, 0},
        RouteCase{"granted_unknown_group", "plugin:nogroup|x", kKey, kPage, "main", false,
                  "Command plugin:nogroup|x not found", 0, 0},
        RouteCase{"no_name", std::nullopt, kKey, kPage, "main", false, "Command refused: no command name", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Routing, AnswersExactlyOnceWhateverTheServiceDoes) {
    for (const auto mode : {ProbeService::Mode::Drop, ProbeService::Mode::Throw, ProbeService::Mode::Twice}) {
        Harness h;
        h.probe->mode = mode;
        const auto replies = h.call("plugin:probe|ping");
        ASSERT_EQ(replies.size(), 1u);
        // With Twice the first answer stands and the second is discarded. With Drop and Throw the
        // service gave none, so the single failed reply is the shell's own.
        EXPECT_EQ(replies[0].ok, mode == ProbeService::Mode::Twice);
    }
    Harness h;
    // Replaces the harness's handler. What it throws ends up in the reply's text instead of
    // leaving handle_message.
    h.shell.set_command_handler([](AppHandle&, const HostCall&) -> std::optional<Reply> { throw std::runtime_error("bad"); });
    const auto replies = h.call("log");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].body, "Command log failed: bad");
}

TEST(Routing, TellsTheHostOfAByteBodyAndRefusesItForServices) {
    Harness h;
    bool saw_bytes = false;
    // The last field of PageMessage marks a byte body. A host command still runs and sees the
    // flag, while a service call is refused before the probe is reached.
    h.shell.set_command_handler([&](AppHandle&, const HostCall& call) -> std::optional<Reply> {
        saw_bytes = call.byte_body;
        return Reply::null();
    });
    std::vector<Reply> replies;
    const auto collect = [&](Reply r) { replies.push_back(std::move(r)); };
    h.shell.handle_message(PageMessage{"main", kPage, "log", kKey, "{}", true}, collect);
    EXPECT_TRUE(saw_bytes);
    h.shell.handle_message(PageMessage{"main", kPage, "plugin:probe|ping", kKey, "{}", true}, collect);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].body, "Command plugin:probe|ping expects arguments, not a byte body");
    EXPECT_EQ(h.probe->calls, 0);
}

TEST(Routing, PassesTheArgumentsAsSent) {
    Harness h;
    // The 2.50 is the point: parsing the arguments and writing them out again could give 2.5, so
    // the match shows that the text is passed on untouched.
    const auto replies = h.call("plugin:probe|ping", std::string(kKey), kPage, "main", R"({"a":[1,2.50]})");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].body, R"("pong main {"a":[1,2.50]}")");
}

TEST(Events, ListenEmitUnlistenReachTheListeningChannels) {
    Harness h;
    const auto a = h.call("plugin:event|listen", std::string(kKey), kPage, "main", R"({"event":"log","handler":7})");
    const auto b = h.call("plugin:event|listen", std::string(kKey), kPage, "console", R"({"event":"log","handler":3})");
    ASSERT_TRUE(a[0].ok && b[0].ok);
    // The answer to listen is the listener's id as JSON text, so it can be pasted as it is into
    // the expected message and into eventId below.
    const std::string main_id = a[0].body;

    EXPECT_TRUE(h.shell.emit("log", R"(["x"])"));
    // This thread counts as the main one, so delivery is finished when emit returns. The order is
    // that of listening, main before console.
    ASSERT_EQ(h.shell.deliveries.size(), 2u);
    EXPECT_EQ(h.shell.deliveries[0].label, "main");
    EXPECT_EQ(h.shell.deliveries[0].channel, 7u);
    EXPECT_EQ(h.shell.deliveries[0].message, R"({"event":"log","id":)" + main_id + R"(,"payload":["x"]})");
    EXPECT_EQ(h.shell.deliveries[1].label, "console");

    h.shell.deliveries.clear();
    h.shell.emit_to("console", "log", "1");
    ASSERT_EQ(h.shell.deliveries.size(), 1u);
    EXPECT_EQ(h.shell.deliveries[0].channel, 3u);

    // From the page: emit goes to everyone listening, emit_to to the target window only.
    h.shell.deliveries.clear();
    EXPECT_TRUE(h.call("plugin:event|emit", std::string(kKey), kPage, "main", R"({"event":"log","payload":{"a":1}})")[0].ok);
    EXPECT_EQ(h.shell.deliveries.size(), 2u);
    h.shell.deliveries.clear();
    // The payload is left out here, and the listener must still get the field, as null.
    EXPECT_TRUE(h.call("plugin:event|emit_to", std::string(kKey), kPage, "main", R"({"target":"main","event":"log"})")[0].ok);
    ASSERT_EQ(h.shell.deliveries.size(), 1u);
    EXPECT_NE(h.shell.deliveries[0].message.find(R"("payload":null)"), std::string::npos);

    // Unlisten by another window does nothing; by the owner it removes the listener.
    h.call("plugin:event|unlisten", std::string(kKey), kPage, "console", R"({"event":"log","eventId":)" + main_id + "}");
    EXPECT_EQ(h.shell.events().size(), 2u);
    EXPECT_TRUE(h.call("plugin:event|unlisten", std::string(kKey), kPage, "main", R"({"event":"log","eventId":)" + main_id + "}")[0].ok);
    EXPECT_EQ(h.shell.events().size(), 1u);
}

TEST(Events, ListenersDieWithTheirPage) {
    Harness h;
    // Both windows use handler 1, so the listeners differ by window alone and removing them by
    // channel number would take away both.
    h.call("plugin:event|listen", std::string(kKey), kPage, "main", R"({"event":"log","handler":1})");
    h.call("plugin:event|listen", std::string(kKey), kPage, "console", R"({"event":"log","handler":1})");
    // After a reload the old channel ids would reach whatever the new page registered under them.
    h.shell.replace_page("main");
    h.shell.emit("log", "0");
    ASSERT_EQ(h.shell.deliveries.size(), 1u);
    EXPECT_EQ(h.shell.deliveries[0].label, "console");
}

TEST(Events, RefusesBadArguments) {
    Harness h;
    // In turn: no event, an empty one, one with a space, no handler, a negative one, one given as
    // a string, an array in place of the object, and text that isn't JSON. None may leave a
    // listener behind.
    for (const char* args : {R"({"handler":1})", R"({"event":"","handler":1})", R"({"event":"a b","handler":1})",
                             R"({"event":"log"})", R"({"event":"log","handler":-1})", R"({"event":"log","handler":"1"})", "[]",
                             "not json"}) {
        const auto r = h.call("plugin:event|listen", std::string(kKey), kPage, "main", args);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_FALSE(r[0].ok) << args;
    }
    EXPECT_EQ(h.shell.events().size(), 0u);
}

TEST(Events, EmissionFromAWorkerThreadIsPostedToTheMainThread) {
    Harness h;
    h.call("plugin:event|listen", std::string(kKey), kPage, "main", R"({"event":"log","handler":1})");
    // The join comes before the checks, so the worker is done and the records can be read without
    // a lock.
    std::thread([&] { h.shell.emit("log", "0"); }).join();
    EXPECT_TRUE(h.shell.deliveries.empty());
    ASSERT_EQ(h.shell.posted.size(), 1u);
    // Running the task on this thread plays the part of the main loop; only now does the event
    // reach the channel.
    h.shell.posted[0]();
    EXPECT_EQ(h.shell.deliveries.size(), 1u);
}

TEST(ReadyStep, CreatesTheWindowsBeforeTheSetupHook) {
    FakeShell shell;
    config::AppContext ctx = config::create_app_context();
    shell.set_context(ctx);
    std::vector<std::string> seen_at_setup;
    int setups = 0;
    shell.set_setup_hook([&](AppHandle&) {
        ++setups;
        // Copies the list as it is when the hook runs, so a window made later would be missing
        // from it.
        seen_at_setup = shell.created;
    });
    EXPECT_TRUE(shell.run_ready());
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(seen_at_setup, std::vector<std::string>{"main"});
    EXPECT_EQ(shell.quit_code, -1);
}

TEST(ReadyStep, AWindowThatCannotBeMadeEndsTheLoopWithAnError) {
    FakeShell shell;
    shell.set_context(config::create_app_context());
    // Must be set before run_ready, which creates the windows. The failure then has to skip the
    // setup hook, ask the loop to quit with 1 and return false.
    shell.fail_windows = true;
    int setups = 0;
    shell.set_setup_hook([&](AppHandle&) { ++setups; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell.run_ready());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot create the window \"main\": no luck"), std::string::npos) << err;
    EXPECT_EQ(shell.quit_code, 1);
    EXPECT_EQ(setups, 0);
}

TEST(Services, EventGoesRightAfterPathAndTheFirstGroupWins) {
    // Leaves its name in the page script as a comment, so the order of the groups can be read from
    // positions in the text. The view from group() points into the object's own string.
    struct Named final : Service {
        std::string name;
        explicit Named(std::string n) : name(std::move(n)) {}
        std::string_view group() const override { return name; }
        bool has(std::string_view) const override { return true; }
        void call(AppHandle&, const ServiceCall&, Respond r) override { r(Reply::json("\"" + name + "\"")); }
        std::string page_script() const override { return "/*" + name + "*/"; }
    };
    FakeShell shell;
    std::vector<std::unique_ptr<Service>> builtins;
    builtins.push_back(std::make_unique<Named>("path"));
    builtins.push_back(std::make_unique<Named>("window"));
    shell.add_service(std::make_unique<Named>("dialog"));
    shell.add_builtin_services(std::move(builtins));
    // Services from add_service come ahead of the built-in ones, and the built-in ones keep the
    // order of their list: dialog, path, window.
    const std::string script = shell.page_script();
    const auto dialog = script.find("/*dialog*/"), path = script.find("/*path*/"), window = script.find("/*window*/");
    ASSERT_NE(dialog, std::string::npos);
    EXPECT_LT(dialog, path);
    EXPECT_LT(path, window);
}

// Without a page server (no page table) every path is answered with the one text.
TEST(Pages, WithoutAPageServerEveryPathIsNotFound) {
    FakeShell shell;
    const ServedPage page = shell.serve_page("/results");
    EXPECT_EQ(page.status, 500);
    EXPECT_EQ(page.media_type, "text/plain");
    // The body is held as bytes, so it is rebuilt as a string to compare. The text repeats the
    // path exactly as asked for.
    EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "asset not found: /results");
}

// The program's end: once its loop has ended, every service ends what the pages started (the
// engines), each in turn, also when one of them fails.
TEST(Shutdown, EveryServiceEndsOnceTheLoopHasEnded) {
    struct Ending final : Service {
        std::string name;
        // Points at the shell's own journal, so "loop ended" and the shutdown entries land in one
        // list and their order can be compared.
        std::vector<std::string>* journal;
        Ending(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}
        std::string_view group() const override { return name; }
        bool has(std::string_view) const override { return false; }
        void call(AppHandle&, const ServiceCall&, Respond) override {}
        void shutdown() override {
            // Written before the throw, so the failing service shows in the journal too. It sits
            // between two others, and "shutdown os" after it proves that the rest still get their
            // turn.
            journal->push_back("shutdown " + name);
            if (name == "fs") throw std::runtime_error("stuck");
        }
    };
    FakeShell shell;
    shell.add_service(std::make_unique<Ending>("shell", &shell.journal));
    shell.add_service(std::make_unique<Ending>("fs", &shell.journal));
    shell.add_service(std::make_unique<Ending>("os", &shell.journal));
    testing::internal::CaptureStderr();
    // The loop's 7 comes back although fs failed; that failure goes to stderr only, under the
    // group's name.
    EXPECT_EQ(shell.run(), 7);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shell.journal, (std::vector<std::string>{"loop ended", "shutdown shell", "shutdown fs", "shutdown os"}));
    EXPECT_NE(err.find("error while ending the fs group: stuck"), std::string::npos) << err;
}

}  // namespace
}  // namespace veltrano::platform
