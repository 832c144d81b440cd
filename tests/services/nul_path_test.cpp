// A path or folder with a NUL byte in it is refused by every command that takes one, with one
// text: the system would end it at the NUL and so reach a place the path never named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "config/permissions.hpp"
#include "platform/gtk/services_gtk.hpp"
#include "platform/services/services.hpp"
#include "tests/services/fake_app.hpp"

namespace fs = std::filesystem;
namespace svc = veltrano::platform::services;
using veltrano::platform::Reply;
using veltrano::testing::call;
using veltrano::testing::FakeApp;
using json = nlohmann::json;

// Builds 82 calls that carry a NUL, sends them through the four service groups and wants the same
// refusal from each. A real folder, a startable program and a recording opener stand ready, so a
// command that worked on the part before the NUL would have something to act on and would leave a
// trace.
TEST(NulInPath, EveryCommandThatTakesAPathOrAFolderRefusesIt) {
    // The process id keeps test processes that run side by side out of each other's folder, and
    // the removal below clears what an earlier run with the same id left.
    const fs::path root = fs::temp_directory_path() / ("veltrano-nul-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "exe");
    fs::create_directories(root / "run");
    // A stand-in engine that would start in the part before the NUL, the folder "run".
    const char* build = std::getenv("VELTRANO_BUILD_DIR");
    // This must stop the test, because building a path from a null pointer on the next line is
    // undefined behaviour.
    ASSERT_NE(build, nullptr);
    fs::create_symlink(fs::path(build) / "tests" / "services_test_child", root / "exe" / "Qlion6");
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // any service is asked to start a program.
    std::ofstream(root / "run" / "child.cmd") << "exit 0\n";

    svc::ServiceContext context;
    context.permissions = &veltrano::config::permission_table();
    context.external_programs = {"binaries/Qlion6", "binaries/QuellionLight"};
    context.exe_dir = root / "exe";
    context.documents_dir = root;
    std::vector<std::string> opened;
    // Records the address in place of opening it, so the test can tell afterwards whether any call
    // got this far.
    context.opener = [&](const std::string& a) {
        opened.push_back(a);
        return std::string();
    };
    FakeApp app;
    {
        // The services live in an inner block so that they are gone before the folder is inspected
        // and removed.
        svc::NeutralServices n = svc::make_neutral_services(context);
        const auto dialog = veltrano::platform::gtk::make_dialog_service();
        const std::map<std::string, veltrano::platform::Service*> groups = {
            {"fs", n.fs.get()}, {"path", n.path.get()}, {"shell", n.shell.get()}, {"dialog", dialog.get()}};

        const std::string run = (root / "run").string();
        // The explicit length 4 keeps the NUL, since a plain literal would end at it. The result
        // is the five bytes r, u, n, NUL, x.
        const std::string relative = std::string("run\0", 4) + "x";
        struct Case {
            std::string group, command;
            json args;
        };
        std::vector<Case> cases;
        // The NUL inside, at the end (the system would see the folder "run" itself) and first.
        for (const std::string cut : {run + std::string("\0", 1) + "/elsewhere", run + std::string("\0", 1),
                                      std::string("\0", 1) + run}) {
            // One argument object serves all fifteen commands. With the 10 cases from the other
            // groups this makes 25 for each cut, 75 for the three.
            for (const char* c : {"exists", "mkdir", "read_text_file", "read_file", "write_text_file", "remove",
                                  "real_path", "read_dir", "claim", "release_claim", "lock_run_folder",
                                  "unlock_run_folder", "run_folder_locked", "claimed_path", "write_claimed_file"})
                cases.push_back({"fs", c, {{"path", cut}, {"contents", "x"}, {"options", json::object()}}});
            for (const char* c : {"normalize", "is_absolute", "dirname", "basename", "extname"})
                cases.push_back({"path", c, {{"path", cut}}});
            cases.push_back({"path", "join", {{"paths", {run, cut}}}});
            cases.push_back({"shell", "spawn",
                             {{"program", "binaries/Qlion6"}, {"args", json::array()},
                              {"options", {{"cwd", cut}, {"sidecar", true}}}, {"onEvent", 7}}});
            // Here the working folder is whole and the NUL sits in a program argument, so checking
            // only the folder would not be enough.
            cases.push_back({"shell", "spawn",
                             {{"program", "notepad"}, {"args", {cut}}, {"options", {{"cwd", run}}}, {"onEvent", 8}}});
            for (const char* c : {"open", "save"})
                cases.push_back({"dialog", c, {{"options", {{"title", "Open"}, {"defaultPath", cut}}}}});
        }
        for (const char* c : {"exists", "write_text_file", "claim", "lock_run_folder"})
            cases.push_back({"fs", c, {{"path", relative}, {"contents", "x"}, {"options", {{"baseDir", 6}}}}});
        cases.push_back({"path", "resolve", {{"paths", {relative}}}});
        cases.push_back({"path", "resolve_directory", {{"directory", 6}, {"path", relative}}});
        // The first 20 bytes are a complete web address, then come the NUL and 18 bytes of a file
        // address, 39 in all. A shorter length would cut the tail.
        cases.push_back({"shell", "open", {{"path", std::string("https://example.com/\0file:///etc/passwd", 39)}}});

        for (const Case& k : cases) {
            const Reply r = call(*groups.at(k.group), app, "main", k.command, k.args.dump());
            EXPECT_FALSE(r.ok) << k.group << "|" << k.command << " " << k.args.dump() << " answered " << r.body;
            // The exact text matters: a missing file or a scope refusal would also answer not ok,
            // without showing that the NUL was noticed.
            EXPECT_EQ(r.body, "path must not contain a NUL character") << k.group << "|" << k.command << " " << k.args.dump();
        }
        EXPECT_TRUE(opened.empty());
    }
    // Nothing was made or written where the paths were cut.
    EXPECT_FALSE(fs::exists(root / "run" / "x"));
    // The one entry is child.cmd, written above. A second would mean that some command had acted
    // on the cut path.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "run"), fs::directory_iterator{}), 1);
    fs::remove_all(root);
}
