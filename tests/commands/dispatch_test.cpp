#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "src/commands/app_state.hpp"
#include "src/commands/commands.hpp"
#include "tests/commands/fake_app.hpp"
#include "tests/commands/results_stand_in.hpp"

using veltrano::host::AppState;
using veltrano::host::dispatch_command;
using veltrano::host::setup_app_state;
using veltrano::platform::HostCall;
using veltrano::platform::Reply;

namespace {

// One host with its state registered on construction. state() dereferences what the app returns,
// so it relies on that setup; a test that needs an app without state has to use FakeApp directly.
// Each instance starts with empty logs and an empty call record, which is why the table tests
// build a new one per row.
struct Host {
    FakeApp app;
    Host() { setup_app_state(app); }
    AppState& state() { return *app.state<AppState>(); }
    std::vector<std::string>& results_calls() { return stand_in::data(state().results).calls; }
    // An empty optional means the name is not one of the host's commands; a refused command still
    // gives a Reply, with `ok` false and the reason in `body`.
    std::optional<Reply> call(std::string_view command, std::string_view args, bool byte_body = false) {
        return dispatch_command(app, HostCall{"main", command, args, byte_body});
    }
};

// Only the test without state walks this list, so a new command is covered there only once it is
// added here.
const std::string kAllCommands[] = {"log",
                                    "refresh",
                                    "results_load",
                                    "loaded_results_metadata",
                                    "loaded_results_top",
                                    "loaded_results_signal",
                                    "loaded_results_side",
                                    "loaded_results_front"};

}  // namespace

TEST(Dispatch, UnknownNamesAreNotHandledAndTouchNothing) {
    // Near misses of real names: other case, a space after or before, an extra character, and the
    // empty name. The match has to be exact, without trimming or case folding.
    for (const char* name : {"Log", "log ", " log", "results_load2", "REFRESH", "", "plugin:fs|read_file"}) {
        Host host;
        // The arguments would be good ones for `log`, so a name wrongly matched to it would leave
        // a log entry and an event, and the checks below would see them.
        EXPECT_FALSE(host.call(name, R"({"message":"m","level":"info"})").has_value()) << '"' << name << '"';
        EXPECT_TRUE(host.app.emitted.empty()) << name;
        EXPECT_TRUE(host.state().logs.empty()) << name;
        EXPECT_TRUE(host.results_calls().empty()) << name;
    }
}

// One row per call: the command, its arguments as the page sent them, and either the exact
// refusal or what results reading must have been handed ("" = the call reached no results
// function, as for log and refresh).
TEST(Dispatch, ArgumentTable) {
    struct Row {
        const char* name;
        const char* command;
        std::string args;
        bool ok;
        std::string expected;  // refusal text, or the recorded results call
    };
    // Builds the refusal for an absent key, which names command and key twice. For "log" and
    // "level" it gives: invalid args `level` for command `log`: command log missing required key
    // level.
    const auto missing = [](std::string command, std::string key) {
        return "invalid args `" + key + "` for command `" + command + "`: command " + command +
               " missing required key " + key;
    };
    // Builds the refusal for a key that is present but unusable; `reason` is the full tail after
    // the colon.
    const auto invalid = [](std::string command, std::string key, std::string reason) {
        return "invalid args `" + key + "` for command `" + command + "`: " + reason;
    };
    // Follows the description of what was found. Integers, booleans and floating point numbers are
    // quoted with their value, while null, arrays, objects and strings are named by kind only, so
    // the text of a wrong string is not echoed.
    const std::string text_type = "expected a string";
    // An integer out of range is an invalid value and is quoted as sent, as with 2147483648. A
    // number written with a fraction or an exponent is an invalid type even when it is whole: 1.0
    // is refused, and 1e2 is refused and shown as 100.0.
    const std::string i32 = "expected a signed 32-bit integer";
    // The largest accepted number is 18446744073709551615. One more no longer fits an unsigned
    // 64-bit integer, so it is reported as the floating point number 1.8446744073709552e+19,
    // whereas -1 is still an integer and is refused as an invalid value.
    const std::string u64 = "expected an unsigned 64-bit integer";
    const Row rows[] = {
        // log: message before level
        {"log good", "log", R"({"message":"m","level":"info"})", true, ""},
        {"log extra members ignored", "log", R"({"level":"info","x":1,"message":""})", true, ""},
        {"log message only", "log", R"({"message":"m"})", false, missing("log", "level")},
        {"log level only", "log", R"({"level":"info"})", false, missing("log", "message")},
        {"log message a number", "log", R"({"message":1,"level":"info"})", false,
         invalid("log", "message", "invalid type: integer `1`, " + text_type)},
        {"log message wrong, level missing", "log", R"({"message":true})", false,
         invalid("log", "message", "invalid type: boolean `true`, " + text_type)},
        {"log level null", "log", R"({"message":"m","level":null})", false,
         invalid("log", "level", "invalid type: null, " + text_type)},
        {"log level array", "log", R"({"message":"m","level":["info"]})", false,
         invalid("log", "level", "invalid type: array, " + text_type)},
        {"log level object", "log", R"({"message":"m","level":{}})", false,
         invalid("log", "level", "invalid type: object, " + text_type)},
        {"log args an array", "log", R"(["m","info"])", false, missing("log", "message")},
        {"log args a string", "log", R"("m")", false, missing("log", "message")},
        {"log args null", "log", "null", false, missing("log", "message")},
        {"log args empty text", "log", "", false, missing("log", "message")},
        {"log args not JSON", "log", R"({"message":"m",)", false, missing("log", "message")},
        // text that is not valid Unicode is refused for its own key, never passed on
        {"log lone high surrogate", "log", R"({"message":"\ud800","level":"info"})", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log lone low surrogate in level", "log", R"({"message":"ok","level":"a\udc00b"})", false,
         invalid("log", "level", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log high surrogate then a letter", "log", R"({"message":"\ud800\u0041","level":"info"})", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log reversed pair", "log", R"({"message":"\udc00\ud800","level":"info"})", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log raw invalid byte", "log", "{\"message\":\"a\xff\",\"level\":\"info\"}", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log overlong UTF-8", "log", "{\"message\":\"\xc0\xaf\",\"level\":\"info\"}", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log UTF-8 encoded surrogate", "log", "{\"message\":\"\xed\xa0\x80\",\"level\":\"info\"}", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log truncated UTF-8", "log", "{\"message\":\"\xe2\x82\",\"level\":\"info\"}", false,
         invalid("log", "message", "invalid type: string that is not valid Unicode text, " + text_type)},
        {"log bad text elsewhere is harmless", "log", R"({"message":"m","level":"info","x":"\ud800"})", true, ""},
        {"log bad key is no argument", "log", R"({"mess\ud800age":"m","level":"info"})", false,
         missing("log", "message")},
        {"log surrogate pair is fine", "log", R"({"message":"\ud83d\ude00","level":"info"})", true, ""},
        {"log raw four-byte UTF-8 is fine", "log", "{\"message\":\"\xf0\x9f\x98\x80\",\"level\":\"info\"}", true,
         ""},
        // refresh ignores whatever it is given
        {"refresh unrelated members", "refresh", R"({"a":1})", true, ""},
        {"refresh array", "refresh", "[1]", true, ""},
        {"refresh garbage", "refresh", "{\"\xff", true, ""},
        // results_load: path before downsample; downsample a u64
        {"load good", "results_load", R"({"path":"/runs/r1","downsample":5})", true, "load /runs/r1 5"},
        {"load downsample 0 is the loader's to judge", "results_load", R"({"path":"/r","downsample":0})", true,
         "load /r 0"},
        {"load downsample max", "results_load", R"({"path":"/r","downsample":18446744073709551615})", true,
         "load /r 18446744073709551615"},
        {"load downsample -1", "results_load", R"({"path":"/r","downsample":-1})", false,
         invalid("results_load", "downsample", "invalid value: integer `-1`, " + u64)},
        {"load downsample 1.0", "results_load", R"({"path":"/r","downsample":1.0})", false,
         invalid("results_load", "downsample", "invalid type: floating point `1.0`, " + u64)},
        {"load downsample 1e2", "results_load", R"({"path":"/r","downsample":1e2})", false,
         invalid("results_load", "downsample", "invalid type: floating point `100.0`, " + u64)},
        {"load downsample 2^64", "results_load", R"({"path":"/r","downsample":18446744073709551616})", false,
         invalid("results_load", "downsample", "invalid type: floating point `1.8446744073709552e+19`, " + u64)},
        {"load downsample text", "results_load", R"({"path":"/r","downsample":"5"})", false,
         invalid("results_load", "downsample", "invalid type: string, " + u64)},
        {"load path missing", "results_load", R"({"downsample":1})", false, missing("results_load", "path")},
        {"load path a number, downsample missing", "results_load", R"({"path":7})", false,
         invalid("results_load", "path", "invalid type: integer `7`, " + text_type)},
        {"load empty path is text", "results_load", R"({"path":"","downsample":1})", true, "load  1"},
        // the system would end the folder at the NUL and load another one
        {"load path with a NUL", "results_load", R"({"path":"/runs/r1\u0000/elsewhere","downsample":1})", false,
         invalid("results_load", "path", "path must not contain a NUL character")},
        // the position queries: i32 only
        {"side -2^31", "loaded_results_side", R"({"y":-2147483648})", true, "side -2147483648"},
        {"side 2^31-1", "loaded_results_side", R"({"y":2147483647})", true, "side 2147483647"},
        {"side 2^31", "loaded_results_side", R"({"y":2147483648})", false,
         invalid("loaded_results_side", "y", "invalid value: integer `2147483648`, " + i32)},
        {"side -2^31-1", "loaded_results_side", R"({"y":-2147483649})", false,
         invalid("loaded_results_side", "y", "invalid value: integer `-2147483649`, " + i32)},
        {"side 2.5", "loaded_results_side", R"({"y":2.5})", false,
         invalid("loaded_results_side", "y", "invalid type: floating point `2.5`, " + i32)},
        {"side 1.0", "loaded_results_side", R"({"y":1.0})", false,
         invalid("loaded_results_side", "y", "invalid type: floating point `1.0`, " + i32)},
        {"side 1e2", "loaded_results_side", R"({"y":1e2})", false,
         invalid("loaded_results_side", "y", "invalid type: floating point `100.0`, " + i32)},
        {"side text", "loaded_results_side", R"({"y":"1"})", false,
         invalid("loaded_results_side", "y", "invalid type: string, " + i32)},
        {"side null", "loaded_results_side", R"({"y":null})", false,
         invalid("loaded_results_side", "y", "invalid type: null, " + i32)},
        {"side bad text", "loaded_results_side", R"({"y":"\udfff"})", false,
         invalid("loaded_results_side", "y", "invalid type: string that is not valid Unicode text, " + i32)},
        {"side x is not y", "loaded_results_side", R"({"x":1})", false, missing("loaded_results_side", "y")},
        {"front -0 is zero", "loaded_results_front", R"({"x":-0})", true, "front 0"},
        {"front missing", "loaded_results_front", "{}", false, missing("loaded_results_front", "x")},
        {"signal good, extra ignored", "loaded_results_signal", R"({"y":-4,"x":3,"z":9})", true, "signal 3 -4"},
        {"signal x first", "loaded_results_signal", R"({"x":"1","y":"a"})", false,
         invalid("loaded_results_signal", "x", "invalid type: string, " + i32)},
        {"signal y missing", "loaded_results_signal", R"({"x":1})", false, missing("loaded_results_signal", "y")},
        {"signal args an array", "loaded_results_signal", "[1,2]", false, missing("loaded_results_signal", "x")},
        // queries without arguments ignore what they are given
        {"metadata ignores args", "loaded_results_metadata", "[true]", true, "metadata"},
        {"top ignores args", "loaded_results_top", R"({"x":"y"})", true, "top"},
    };
    for (const auto& r : rows) {
        // A new host per row, so that the emptiness checks and the recorded call belong to this
        // row alone.
        Host host;
        const auto reply = host.call(r.command, r.args);
        // Has to stop the test when there is no reply, because the lines below dereference it.
        ASSERT_TRUE(reply.has_value()) << r.name;
        EXPECT_EQ(reply->ok, r.ok) << r.name << ": " << reply->body;
        if (!r.ok) {
            EXPECT_EQ(reply->body, r.expected) << r.name;
            // A refused call runs no body: nothing stored, nothing sent.
            EXPECT_TRUE(host.results_calls().empty()) << r.name;
            EXPECT_TRUE(host.state().logs.empty()) << r.name;
            EXPECT_TRUE(host.app.emitted.empty()) << r.name;
            continue;
        }
        if (r.expected.empty()) {
            EXPECT_TRUE(host.results_calls().empty()) << r.name;
        } else {
            // Compares the whole record, so a second call to results reading would fail the row as
            // well as a wrong value.
            EXPECT_EQ(host.results_calls(), std::vector<std::string>{r.expected}) << r.name;
        }
    }
}

TEST(Dispatch, AnswersOfTheSuccessfulCalls) {
    Host host;
    // Commands with nothing to return answer the JSON text null, so a successful body is valid
    // JSON in each case here.
    EXPECT_EQ(host.call("log", R"({"message":"m","level":"info"})")->body, "null");
    EXPECT_EQ(host.call("refresh", "{}")->body, "null");
    EXPECT_EQ(host.call("results_load", R"({"path":"/r","downsample":1})")->body, "null");
    EXPECT_EQ(host.call("loaded_results_metadata", "{}")->body, "{}");
    EXPECT_EQ(host.call("loaded_results_top", "{}")->body, "[]");
    EXPECT_EQ(host.call("loaded_results_side", R"({"y":0})")->body, "[]");
    EXPECT_EQ(host.call("loaded_results_front", R"({"x":0})")->body, "[]");

    // Non-finite values keep their place as null; the list keeps its length.
    stand_in::data(host.state().results).signal = {30.0f, std::nanf(""), std::numeric_limits<float>::infinity(),
                                                   -0.0f, 1e-7f};
    const auto signal = host.call("loaded_results_signal", R"({"x":0,"y":0})");
    EXPECT_TRUE(signal->ok);
    // Whole numbers keep a decimal part, negative zero keeps its sign, and small values may use an
    // exponent. The five inputs give five entries, with null in second and third place for NaN and
    // infinity.
    EXPECT_EQ(signal->body, "[30.0,null,null,-0.0,1e-7]");
}

TEST(Dispatch, LoaderErrorIsTheFailureAnswer) {
    Host host;
    stand_in::data(host.state().results).load_error = "Failed to read \"utKorast.txt\"";
    const auto reply = host.call("results_load", R"({"path":"/nowhere","downsample":1})");
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok);
    // The loader's text arrives as it is, without the "invalid args" wording that refused
    // arguments get.
    EXPECT_EQ(reply->body, "Failed to read \"utKorast.txt\"");
    // The recorded call shows that the arguments were accepted and the failure came from the
    // loader.
    EXPECT_EQ(host.results_calls(), std::vector<std::string>{"load /nowhere 1"});
}

// Running out of memory is a refusal of that one call, not a broken host: the lock is free
// afterwards and the next call is answered as usual.
TEST(Dispatch, AllocationFailureRefusesTheCallAndTheHostLivesOn) {
    Host host;
    const std::pair<const char*, const char*> calls[] = {
        {"results_load", R"({"path":"/r","downsample":1})"},
        {"loaded_results_metadata", "{}"},
        {"loaded_results_top", "{}"},
        {"loaded_results_signal", R"({"x":0,"y":0})"},
        {"loaded_results_side", R"({"y":0})"},
        {"loaded_results_front", R"({"x":0})"},
        {"log", R"({"message":"m","level":"info"})"},
    };
    host.app.during_emit = [] { throw std::bad_alloc(); };
    stand_in::data(host.state().results).out_of_memory = true;
    for (const auto& [command, args] : calls) {
        const auto reply = host.call(command, args);
        ASSERT_TRUE(reply.has_value()) << command;
        EXPECT_FALSE(reply->ok) << command;
        EXPECT_EQ(reply->body, std::string("Not enough memory to answer `") + command + "`");
    }
    // Six and not seven, because `log` leaves no record there. The failed calls are counted too,
    // which shows that each one got as far as results reading.
    EXPECT_EQ(host.results_calls().size(), 6u);
    // Both switches have to be off again before the calls at the end, which are expected to
    // succeed.
    stand_in::data(host.state().results).out_of_memory = false;
    host.app.during_emit = nullptr;
    // Tries the mutex instead of waiting for it: if a failed call had left it locked, a plain lock
    // would hang the test rather than fail it.
    std::unique_lock lock(host.state().mutex, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
    // Released before the calls below, since `log` takes the same mutex on this same thread.
    lock.unlock();
    EXPECT_EQ(host.call("loaded_results_top", "{}")->body, "[]");
    EXPECT_EQ(host.call("log", R"({"message":"m","level":"info"})")->body, "null");
}

TEST(Dispatch, ByteBodyIsRefusedForTheFirstArgument) {
    Host host;
    // A byte body holds no keyed values, so the refusal names the first argument the command would
    // read: `message` here and `path` for results_load. The reason differs from that of a missing
    // key.
    const auto log = host.call("log", "", /*byte_body=*/true);
    EXPECT_FALSE(log->ok);
    EXPECT_EQ(log->body,
              "invalid args `message` for command `log`: expected a value for the key `message`, but the call "
              "carried a byte body");
    const auto load = host.call("results_load", "", true);
    EXPECT_EQ(load->body,
              "invalid args `path` for command `results_load`: expected a value for the key `path`, but the call "
              "carried a byte body");
    EXPECT_TRUE(host.results_calls().empty());
    // Commands without arguments do not look at the body.
    EXPECT_EQ(host.call("refresh", "", true)->body, "null");
}

TEST(Dispatch, WithoutStateEveryCommandIsRefusedForTheStateField) {
    for (const auto& command : kAllCommands) {
        // A bare FakeApp, because the constructor of Host would register the state.
        FakeApp app;  // setup_app_state never ran
        // The empty object lacks the keys that `log`, results_load and the position queries need,
        // and still the refusal is about `state`. So the state is looked up before the arguments
        // are read.
        const auto reply = dispatch_command(app, HostCall{"main", command, "{}"});
        ASSERT_TRUE(reply.has_value()) << command;
        EXPECT_FALSE(reply->ok);
        EXPECT_EQ(reply->body, "invalid args `state` for command `" + command +
                                   "`: no shared host state is registered for the field `state` of command `" +
                                   command + "`");
        // Matters most for `log` and `refresh`, the commands that emit when they succeed.
        EXPECT_TRUE(app.emitted.empty());
    }
}

TEST(Dispatch, SecondSetupKeepsTheFirstState) {
    Host host;
    // Kept as a pointer, so that the comparison below is about the identity of the state and not
    // about equal content.
    const auto first = host.app.state<AppState>();
    host.call("log", R"({"message":"kept","level":"info"})");
    setup_app_state(host.app);
    EXPECT_EQ(host.app.state<AppState>(), first);
    // The entry logged before the second setup must still be there: setup may neither replace the
    // state nor clear it.
    EXPECT_EQ(host.state().logs.size(), 1u);
}

TEST(Dispatch, LogEmitsWhileHoldingTheLock) {
    Host host;
    bool locked_during_emit = false;
    // Runs inside the app's emit, on the thread that executes the command, so it sees the mutex
    // just as the command holds it.
    host.app.during_emit = [&] {
        // Probed from another thread: a mutex may not be tried by the thread that holds it.
        auto& mutex = host.state().mutex;
        // The async policy forces a new thread; without it the probe could be deferred and run
        // inside get() on the thread that holds the mutex. get() waits for the result, so the
        // probe is over before the emit returns. The probe yields true when it obtained the mutex,
        // hence the negation.
        locked_during_emit = !std::async(std::launch::async, [&] {
                                  if (!mutex.try_lock()) return false;
                                  // A successful probe has to give the mutex back, or the command
                                  // would be left with a mutex locked by a finished thread.
                                  mutex.unlock();
                                  return true;
                              }).get();
    };
    host.call("log", R"({"message":"m","level":"info"})");
    EXPECT_TRUE(locked_during_emit);
    // Cleared so that the check for `refresh` cannot pass on the value left by `log`.
    locked_during_emit = false;
    host.call("refresh", "{}");
    EXPECT_TRUE(locked_during_emit);
}

TEST(Dispatch, UndeliveredEventKeepsTheEntry) {
    Host host;
    // The entry is stored whether or not the event arrives, and the caller of `log` gets the
    // normal answer.
    host.app.deliver = false;
    EXPECT_EQ(host.call("log", R"({"message":"first","level":"info"})")->body, "null");
    host.app.deliver = true;
    host.call("refresh", "{}");
    // The undelivered event is recorded as well, so the two are the one from `log` and the one
    // from `refresh`. The index below depends on this count, which is why it is asserted.
    ASSERT_EQ(host.app.emitted.size(), 2u);
    // The second event carries the first message, so `refresh` sends the stored entries and a lost
    // event is made up for by the next refresh.
    EXPECT_NE(host.app.emitted[1].payload.find("first"), std::string::npos);
}

TEST(DispatchDeathTest, ExceptionInABodyEndsTheProcess) {
    // In this style GoogleTest runs the test binary anew for the child process instead of going on
    // from a bare fork, which matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exception other than a failed allocation is not turned into a refusal: the process must
    // end, with the command and the exception's text on stderr. The host is built inside the
    // statement, so all of it happens in the child process. The last argument is a pattern
    // searched for in stderr, so other output around it is allowed.
    EXPECT_DEATH(
        {
            Host host;
            host.app.during_emit = [] { throw std::runtime_error("view registry corrupted"); };
            host.call("log", R"({"message":"m","level":"info"})");
        },
        "broken invariant: command `log` failed: view registry corrupted");
}
