#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/services/open_address.hpp"
#include "platform/services/shell_service.hpp"
#include "platform/services/spawn_policy.hpp"
#include "tests/services/fake_app.hpp"

namespace fs = std::filesystem;
namespace svc = veltrano::platform::services;
using veltrano::platform::Reply;
using veltrano::testing::call;
using veltrano::testing::FakeApp;
using json = nlohmann::json;

namespace {

const std::vector<std::string> kShipped = {"binaries/Qlion6", "binaries/QuellionLight"};

std::vector<const veltrano::config::ScopeRecord*> spawn_scopes() {
    return veltrano::config::permission_table().scopesFor("plugin:shell|spawn", "main");
}

TEST(SpawnScope, AdmitsTheEnginesWithoutArgumentsAndNotepadWithOneWord) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        bool sidecar;
        bool admitted;
    } cases[] = {
        {"binaries/Qlion6", {}, true, true},
        {"binaries/QuellionLight", {}, true, true},
        {"binaries/Qlion6", {}, false, false},
        {"binaries/Qlion7", {}, true, false},
        {"binaries/notepad", {}, true, false},
        {"Qlion6", {}, true, false},
        {"binaries/Qlion6", {"--help"}, true, false},  // entry admits no arguments: refused
        {"notepad", {"file.txt"}, false, true},
        {"notepad", {}, false, false},
        {"notepad", {"a b"}, false, false},
        {"notepad", {"a", "b"}, false, false},
        {"notepad", {"file.txt"}, true, false},
        {"sh", {"-c", "true"}, false, false},
    };
    for (const auto& c : cases) {
        const auto r = svc::plan_spawn({c.program, c.args, c.sidecar}, spawn_scopes(), kShipped, "/opt/v");
        EXPECT_EQ(std::holds_alternative<svc::SpawnPlan>(r), c.admitted) << c.program << " sidecar=" << c.sidecar;
    }
    const auto light = std::get<svc::SpawnPlan>(svc::plan_spawn({"binaries/QuellionLight", {}, true}, spawn_scopes(), kShipped, "/opt/v"));
    EXPECT_EQ(light.executable, "/opt/v/QuellionLight");
    EXPECT_TRUE(light.args.empty());
    const auto note = std::get<svc::SpawnPlan>(svc::plan_spawn({"notepad", {"x.txt"}, false}, spawn_scopes(), kShipped, "/opt/v"));
    EXPECT_EQ(note.executable, "notepad");
    EXPECT_EQ(note.args, std::vector<std::string>{"x.txt"});
    // A sidecar the configuration does not ship is refused even though the scope names it.
    EXPECT_TRUE(std::holds_alternative<std::string>(
        svc::plan_spawn({"binaries/QuellionLight", {}, true}, spawn_scopes(), {"binaries/Qlion6"}, "/opt/v")));
}

TEST(OpenAddress, OnlyWebMailAndTelephoneAddresses) {
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://example.org/releases", true}, {"http://example.org", true},
        {"mailto:someone@example.org", true},   {"tel:0123456", true},
        {"https://", false},                    {"ftp://example.org/x", false},
        {"file:///etc/passwd", false},          {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},         {"HTTPS://example.org", false},
        {" https://example.org", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(svc::open_address_allowed(c.address), c.allowed) << c.address;
}

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("VELTRANO_BUILD_DIR");
        ASSERT_NE(build, nullptr) << "run through ctest";
        root = fs::temp_directory_path() / ("veltrano-proc-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "exe");
        fs::create_directories(root / "run");
        fs::create_symlink(fs::path(build) / "tests" / "services_test_child", root / "exe" / "Qlion6");
        context.permissions = &veltrano::config::permission_table();
        context.external_programs = kShipped;
        context.exe_dir = root / "exe";
        context.documents_dir = root;
        context.opener = [this](const std::string& a) {
            opened.push_back(a);
            return std::string();
        };
        shell = std::make_unique<svc::ShellService>(context);
    }
    void TearDown() override {
        shell.reset();
        fs::remove_all(root);
    }

    void script(const std::string& text) { std::ofstream(root / "run" / "child.cmd") << text; }

    Reply spawn(const char* program = "binaries/Qlion6", std::uint64_t channel = 7, json options = {}) {
        if (options.is_null()) options = {{"cwd", (root / "run").string()}, {"sidecar", true}};
        return call(*shell, app, "main", "spawn",
                    json{{"program", program}, {"args", json::array()}, {"options", options}, {"onEvent", channel}}.dump());
    }

    std::vector<json> events(std::uint64_t channel = 7) const {
        std::vector<json> out;
        // Each message is a batch: the events in order.
        for (const auto& m : app.messages)
            if (m.channel == channel)
                for (json& e : json::parse(m.json)) out.push_back(std::move(e));
        return out;
    }
    bool terminated(std::uint64_t channel = 7) const {
        // Only the messages not yet looked at: a large output must not make this quadratic.
        auto& seen = scanned_[channel];
        for (; seen.first < app.messages.size(); ++seen.first) {
            const auto& m = app.messages[seen.first];
            if (m.channel == channel && m.json.find("{\"event\":\"Terminated\"") != std::string::npos) seen.second = true;
        }
        return seen.second;
    }
    // A generous limit: the big outputs below take tens of seconds under the sanitizers on a
    // loaded machine, and a run that ends sooner ends the wait sooner.
    void wait_terminated(std::uint64_t channel = 7) {
        ASSERT_TRUE(app.pump_until([&] { return terminated(channel); }, std::chrono::seconds(120)))
            << "no Terminated event";
    }

    static bool reaped(int pid) {
        // Not our child any more (reaped), and no such process left.
        return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD && !fs::exists("/proc/" + std::to_string(pid));
    }

    fs::path root;
    svc::ServiceContext context;
    std::vector<std::string> opened;
    FakeApp app;
    std::unique_ptr<svc::ShellService> shell;
    mutable std::map<std::uint64_t, std::pair<std::size_t, bool>> scanned_;
};

TEST_F(Processes, DeliversOutputThenTerminatedLastWithTheExitCode) {
    script("out 3\nerr 2\npartial\nexit 7\n");
    const Reply r = spawn();
    ASSERT_TRUE(r.ok) << r.body;
    const int pid = std::stoi(r.body);
    EXPECT_GT(pid, 0);
    wait_terminated();
    const auto ev = events();
    std::vector<std::string> out, err;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        if (ev[i]["event"] == "Stdout") out.push_back(ev[i]["payload"]);
        if (ev[i]["event"] == "Stderr") err.push_back(ev[i]["payload"]);
        if (ev[i]["event"] == "Terminated") {
            EXPECT_EQ(i, ev.size() - 1) << "Terminated must come last";
        }
    }
    EXPECT_EQ(out, (std::vector<std::string>{"out 0", "out 1", "out 2", "no newline"}));
    EXPECT_EQ(err, (std::vector<std::string>{"err 0", "err 1"}));
    EXPECT_EQ(ev.back()["payload"], (json{{"code", 7}, {"signal", nullptr}}));
    for (const auto& m : app.messages) EXPECT_EQ(m.window, "main");
    EXPECT_TRUE(reaped(pid));
}

TEST_F(Processes, DrainsLargeOutputSoTheChildNeverBlocks) {
    script("bytes 3000000\nexit 0\n");
    ASSERT_TRUE(spawn().ok);
    wait_terminated();
    std::size_t lines = 0, chars = 0;
    for (const auto& e : events())
        if (e["event"] == "Stdout") ++lines, chars += e["payload"].get<std::string>().size();
    EXPECT_EQ(lines, 30000u);
    EXPECT_EQ(chars, 30000u * 99);
    EXPECT_EQ(events().back()["payload"]["code"], 0);
}

// A page that takes nothing holds the child back at its pipe: the host keeps at most its outbox
// and one batch of the output, not the output; once the page takes again, every line comes, in
// order, and Terminated last.
TEST_F(Processes, APageThatTakesNothingHoldsTheChildAtItsPipe) {
    app.hold_taken = true;
    script("out 400000\nexit 0\n");
    const int pid = std::stoi(spawn().body);
    app.pump_until([] { return false; }, std::chrono::milliseconds(1500));
    std::size_t sent = 0;
    for (const auto& m : app.messages) sent += m.json.size();
    EXPECT_EQ(app.messages.size(), 1u) << "one batch in flight";
    EXPECT_LE(sent, 300u * 1024);
    EXPECT_FALSE(terminated());
    EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid))) << "the child waits on its pipe";

    app.release_taken();
    wait_terminated();
    std::size_t lines = 0;
    bool in_order = true;
    const auto ev = events();
    for (const auto& e : ev)
        if (e["event"] == "Stdout") in_order = in_order && e["payload"] == "out " + std::to_string(lines++);
    EXPECT_EQ(lines, 400000u);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ev.back()["event"], "Terminated");
    EXPECT_EQ(ev.back()["payload"]["code"], 0);
}

// What the pipes held when the child ended reaches the page however slowly it takes it, also
// where a process left behind keeps the pipes open (so they never end) and the pipe holds more
// than one read takes: the readers are stopped only once they have read that much, not at the
// time limit that holds for what comes after the end.
TEST_F(Processes, WhatThePipesHeldAtTheEndComesAlsoToASlowPage) {
    app.hold_taken = true;
    script("pipe 1048576\nlinger 30\nbytes 1500000\nexit 0\n");
    const int pid = std::stoi(spawn().body);
    const auto ended = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
    };
    ASSERT_TRUE(app.pump_until(ended, std::chrono::seconds(10))) << "the child did not end with its output in the pipe";
    // Beyond the time the readers may read on after the end, with the page still taking nothing.
    app.pump_until([] { return false; }, std::chrono::milliseconds(6500));
    app.release_taken();
    wait_terminated();
    if (events().back()["payload"]["code"] == 68) GTEST_SKIP() << "the system let the child's pipe hold no more";
    // The process left behind writes its "linger N" lines into the same pipe, and on a busy
    // machine one can land inside a line of the child's: every byte the child wrote is counted.
    std::size_t xs = 0;
    for (const auto& e : events())
        if (e["event"] == "Stdout") {
            const auto text = e["payload"].get<std::string>();
            xs += static_cast<std::size_t>(std::count(text.begin(), text.end(), 'x'));
        }
    EXPECT_EQ(xs, 15000u * 99u);
    EXPECT_EQ(events().back()["payload"]["code"], 0);
    for (const auto& e : events())
        if (e["event"] == "Stdout" && e["payload"].get<std::string>().starts_with("grandchild "))
            ::kill(std::stoi(e["payload"].get<std::string>().substr(11)), SIGKILL);
}

// A descriptor the program holds without close-on-exec (as some libraries open theirs) does not
// reach the child: it starts with its three standard streams only.
TEST_F(Processes, TheChildGetsOnlyItsStandardStreams) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
    ASSERT_GE(leaked, 3);
    script("fds\n");
    const Reply r = spawn();
    ::close(leaked);
    ASSERT_TRUE(r.ok) << r.body;
    wait_terminated();
    std::vector<std::string> lines;
    for (const json& e : events())
        if (e["event"] == "Stdout") lines.push_back(e["payload"].get<std::string>());
    EXPECT_EQ(lines, (std::vector<std::string>{"fd 0", "fd 1", "fd 2"}));
}

TEST_F(Processes, KillEndsOnlyALiveChildOfOurs) {
    script("out 1\nsleep 30\n");
    const Reply r = spawn();
    ASSERT_TRUE(r.ok) << r.body;
    const int pid = std::stoi(r.body);
    ASSERT_TRUE(app.pump_until([&] { return !events().empty(); }));  // it is running
    EXPECT_FALSE(call(*shell, app, "main", "kill", json{{"cmd", "killChild"}, {"pid", ::getpid()}}.dump()).ok);
    EXPECT_FALSE(call(*shell, app, "main", "kill", json{{"cmd", "killChild"}, {"pid", 1}}.dump()).ok);
    EXPECT_FALSE(call(*shell, app, "main", "kill", json{{"cmd", "other"}, {"pid", pid}}.dump()).ok);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(call(*shell, app, "main", "kill", json{{"cmd", "killChild"}, {"pid", pid}}.dump()).ok);
    wait_terminated();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    const json end = events().back()["payload"];
    EXPECT_TRUE(end["code"].is_null() || end["code"] != 0) << end;
    EXPECT_EQ(end["signal"], SIGKILL);
    EXPECT_FALSE(call(*shell, app, "main", "kill", json{{"cmd", "killChild"}, {"pid", pid}}.dump()).ok);
    EXPECT_TRUE(reaped(pid));
}

TEST_F(Processes, EndingTheServiceEndsItsChildren) {
    script("sleep 30\n");
    const int a = std::stoi(spawn("binaries/Qlion6", 1).body);
    const int b = std::stoi(spawn("binaries/Qlion6", 2).body);
    EXPECT_EQ(shell->tracked().size(), 2u);
    const auto t0 = std::chrono::steady_clock::now();
    shell.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(reaped(a));
    EXPECT_TRUE(reaped(b));
}

TEST_F(Processes, ALostPageEndsTheChildrenItStarted) {
    script("out 1\nsleep 30\n");
    const int a = std::stoi(spawn("binaries/Qlion6", 1).body);
    const int b = std::stoi(spawn("binaries/Qlion6", 2).body);
    ASSERT_TRUE(app.pump_until([&] { return !events(1).empty() && !events(2).empty(); }));  // both run
    shell->page_lost("console");
    app.pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(reaped(a));
    EXPECT_FALSE(reaped(b));
    shell->page_lost("main");
    // Nothing more goes to the lost page, so there is nothing to pump: the children are watched.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(reaped(a) && reaped(b)) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(reaped(a));
    EXPECT_TRUE(reaped(b));
    // A new page of the window starts children as before.
    EXPECT_TRUE(spawn("binaries/Qlion6", 3).ok);
}

TEST_F(Processes, TheProgramsEndEndsEveryChildAndStartsNoMore) {
    script("out 1\nsleep 30\n");
    const int pid = std::stoi(spawn().body);
    const auto t0 = std::chrono::steady_clock::now();
    svc::ShellService::shutdown_all();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(reaped(pid));
    EXPECT_FALSE(spawn().ok);
    // Nothing reports into the closing shell: whatever was posted came before the end.
    const std::size_t before = app.messages.size();
    app.pump_until([] { return false; }, std::chrono::milliseconds(200));
    for (std::size_t i = before; i < app.messages.size(); ++i)
        for (const json& e : json::parse(app.messages[i].json)) EXPECT_NE(e["event"], "Terminated");
}

// A process the child leaves behind keeps its pipes and writes on now and then: what the child
// wrote still comes, then Terminated comes within a bounded time; and the program's end waits
// for no reader of such a pipe.
TEST_F(Processes, AProcessLeftBehindHoldsBackNeitherTheEndNorTheProgramsEnd) {
    std::vector<int> left;
    const auto grandchild = [&](std::uint64_t channel) {
        for (const json& e : events(channel)) {
            const std::string line = e["payload"].is_string() ? e["payload"].get<std::string>() : "";
            if (line.starts_with("grandchild ")) return std::stoi(line.substr(11));
        }
        return 0;
    };
    script("out 2\nlinger 120\nerr 1\nexit 3\n");
    ASSERT_TRUE(spawn().ok);
    const bool ended = app.pump_until([&] { return terminated(); }, std::chrono::seconds(30));
    left.push_back(grandchild(7));
    EXPECT_TRUE(ended) << "no Terminated while the process left behind writes on";
    if (ended) {
        std::vector<std::string> out, err;
        for (const json& e : events()) {
            if (e["event"] == "Stdout" && !e["payload"].get<std::string>().starts_with("linger")) out.push_back(e["payload"]);
            if (e["event"] == "Stderr") err.push_back(e["payload"]);
        }
        EXPECT_EQ(out, (std::vector<std::string>{"out 0", "out 1", "grandchild " + std::to_string(left.back())}));
        EXPECT_EQ(err, std::vector<std::string>{"err 0"});
        EXPECT_EQ(events().back()["event"], "Terminated");
        EXPECT_EQ(events().back()["payload"]["code"], 3);
    }

    // The program ends while another such process writes on.
    ASSERT_TRUE(spawn("binaries/Qlion6", 8).ok);
    ASSERT_TRUE(app.pump_until([&] { return grandchild(8) != 0; }));
    left.push_back(grandchild(8));
    auto ending = std::async(std::launch::async, [] { svc::ShellService::shutdown_all(); });
    const bool ended_in_time = ending.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended_in_time) << "the program's end waits on a reader";
    for (const int pid : left)
        if (pid > 0) ::kill(pid, SIGKILL);  // lets a hung end go, so that the failure is reported
    ending.wait();
}

TEST_F(Processes, RefusedOrFailedStartsStartNothing) {
    script("exit 0\n");
    // Not shipped beside the executable: the scope admits it, the start fails and says so.
    const Reply light = spawn("binaries/QuellionLight");
    EXPECT_FALSE(light.ok);
    EXPECT_NE(light.body.find("failed to start"), std::string::npos) << light.body;
    const Reply nocwd = spawn("binaries/Qlion6", 7, {{"cwd", (root / "missing").string()}, {"sidecar", true}});
    EXPECT_FALSE(nocwd.ok);
    EXPECT_FALSE(spawn("binaries/Qlion6", 7, {{"cwd", (root / "run").string()}}).ok);  // not as a sidecar
    const Reply args = call(*shell, app, "main", "spawn",
                            json{{"program", "binaries/Qlion6"}, {"args", {"x"}}, {"options", {{"sidecar", true}}}, {"onEvent", 7}}.dump());
    EXPECT_FALSE(args.ok);
    EXPECT_FALSE(call(*shell, app, "main", "spawn", json{{"program", "binaries/Qlion6"}}.dump()).ok);  // no channel
    EXPECT_TRUE(shell->tracked().empty());
    EXPECT_TRUE(app.messages.empty());
}

TEST_F(Processes, OpenHandsOnlyAdmittedAddressesToTheDesktop) {
    EXPECT_TRUE(call(*shell, app, "main", "open", json{{"path", "https://example.org/wiki"}}.dump()).ok);
    EXPECT_FALSE(call(*shell, app, "main", "open", json{{"path", "file:///etc/passwd"}}.dump()).ok);
    EXPECT_FALSE(call(*shell, app, "main", "open", json{{"path", "https://x.org"}, {"with", "xterm"}}.dump()).ok);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/wiki"});
}

}  // namespace
