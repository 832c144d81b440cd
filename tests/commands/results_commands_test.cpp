// The results commands through the dispatcher with the real results reading.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "src/commands/app_state.hpp"
#include "src/commands/commands.hpp"
#include "common/json/json_writer.hpp"
#include "tests/commands/fake_app.hpp"
#include "tests/results/results_fixture.hpp"

using veltrano::host::dispatch_command;
using veltrano::platform::HostCall;
using veltrano::platform::Reply;
namespace rt = veltrano::results::testing;

namespace {

// The state is set up once, before the first call, so a query sees what an earlier load on the
// same Host left behind.
struct Host {
    FakeApp app;
    Host() { veltrano::host::setup_app_state(app); }
    Reply call(std::string_view command, const std::string& args) {
        auto reply = dispatch_command(app, HostCall{"main", command, args});
        EXPECT_TRUE(reply.has_value()) << command;
        // A command nobody handled counts as a failure above, yet still yields an error reply, so
        // the test runs on without reading an empty optional.
        return reply.value_or(Reply::error("not handled"));
    }
};

// quoted supplies the quotation marks around the path as well as its escapes, so the literal
// before it ends at the colon. "/r" with 5 gives {"path":"/r","downsample":5}.
std::string load_args(const std::string& path, int downsample = 1) {
    return R"({"path":)" + veltrano::common::json::quoted(path) + R"(,"downsample":)" + std::to_string(downsample) + "}";
}

}  // namespace

TEST(ResultsCommands, StartStateAnswersEmpty) {
    Host host;
    std::mutex lock;
    veltrano::results::LoadedResults fresh;
    // Compared with a freshly built LoadedResults instead of a literal, so the test holds whatever
    // fields the metadata has.
    EXPECT_EQ(host.call("loaded_results_metadata", "{}").body, veltrano::results::metadata_json(lock, fresh));
    EXPECT_EQ(host.call("loaded_results_top", "{}").body, "[]");
    EXPECT_EQ(host.call("loaded_results_signal", R"({"x":0,"y":0})").body, "[]");
    EXPECT_EQ(host.call("loaded_results_side", R"({"y":-2147483648})").body, "[]");
    EXPECT_EQ(host.call("loaded_results_front", R"({"x":2147483647})").body, "[]");
}

// JSON has no number for NaN or infinity, so null takes their place. Leaving them out would move
// 2.0 from index 1 to index 0 and so to another sample. The side view writes that index out in
// each row, as in [0.0,1.0,2.0].
TEST(ResultsCommands, LoadThenQueryKeepsNonFiniteValuesInPlaceAsNull) {
    rt::TempFolder folder;
    folder.write("utKorast.txt", rt::shared_report("0.0  0.0  1.0", "0.0  0.0  1.0"));
    folder.write_floats("utKorast-C.dat", rt::cscan_floats(1, 3, NAN, {INFINITY}));
    folder.write_floats("utKorast-A.dat", {NAN, 2.0f, -INFINITY});

    Host host;
    const auto loaded = host.call("results_load", load_args(folder.str()));
    EXPECT_TRUE(loaded.ok) << loaded.body;
    EXPECT_EQ(loaded.body, "null");
    EXPECT_EQ(host.call("loaded_results_top", "{}").body, "[[0.0,0.0,null]]");
    EXPECT_EQ(host.call("loaded_results_signal", R"({"x":0,"y":0})").body, "[null,2.0,null]");
    EXPECT_EQ(host.call("loaded_results_side", R"({"y":0})").body, "[[0.0,0.0,null],[0.0,1.0,2.0],[0.0,2.0,null]]");
    // The data holds a single position at x 0, so x 1 lies outside it and gets an empty list.
    EXPECT_EQ(host.call("loaded_results_signal", R"({"x":1,"y":0})").body, "[]");
}

TEST(ResultsCommands, LoaderFailuresAreTheAnswer) {
    rt::TempFolder folder;  // no report in it
    Host host;
    const auto missing = host.call("results_load", load_args(folder.str()));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.body.empty());
    // Zero passes the dispatcher; the loader refuses it.
    const auto zero = host.call("results_load", load_args(folder.str(), 0));
    EXPECT_FALSE(zero.ok);
    // The folder still holds no report, so this message also shows that the factor is refused
    // ahead of the missing report.
    EXPECT_EQ(zero.body, "Invalid downsampling factor 0: it must be 1 or more");
}
