#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <nlohmann/json.hpp>

#include "platform/services/lexical_paths.hpp"
#include "platform/services/lock_file.hpp"
#include "platform/services/project_claim.hpp"
#include "platform/services/services.hpp"
#include "tests/services/fake_app.hpp"

namespace fs = std::filesystem;
using veltrano::platform::Reply;
using veltrano::platform::services::make_neutral_services;
using veltrano::platform::services::NeutralServices;
using veltrano::platform::services::ServiceContext;
using veltrano::testing::call;
using veltrano::testing::FakeApp;
using json = nlohmann::json;

namespace {

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("veltrano-fs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        fs::create_directories(root / "exe" / "resources");
        table = veltrano::config::build_permission_table();
        services = make(table);
    }
    void TearDown() override { fs::remove_all(root); }

    NeutralServices make(const veltrano::config::PermissionTable& t) {
        ServiceContext c;
        c.permissions = &t;
        c.product_name = "Veltrano";
        c.version = "0.0.0";
        c.exe_dir = root / "exe";
        c.documents_dir = root / "docs";
        return make_neutral_services(c);
    }

    Reply fs_call(const std::string& cmd, const json& args, const char* window = "main") {
        return call(*services.fs, app, window, cmd, args.dump());
    }
    Reply path_call(const std::string& cmd, const json& args) { return call(*services.path, app, "main", cmd, args.dump()); }

    static std::string text(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    veltrano::config::PermissionTable table;
    NeutralServices services;
    FakeApp app;
};

}  // namespace

TEST_F(Folders, PathOperationsAnswerLikeThePlatform) {
    struct Case {
        const char* cmd;
        json args;
        const char* answer;  // JSON, or nullptr for an error
    } cases[] = {
        {"join", {{"paths", {"/home/u/p", "simulations", "proj", "run 1"}}}, "\"/home/u/p/simulations/proj/run 1\""},
        {"join", {{"paths", {"resources", "probes.json"}}}, "\"resources/probes.json\""},
        {"join", {{"paths", {"/a/", "", "./b", "/abs", "c"}}}, "\"/abs/c\""},
        {"join", {{"paths", {"/a/b", "../c"}}}, "\"/a/c\""},
        {"dirname", {{"path", "/home/u/p/project.vtproj"}}, "\"/home/u/p\""},
        {"dirname", {{"path", "/top"}}, "\"/\""},
        {"dirname", {{"path", "/a/b/"}}, "\"/a\""},
        {"dirname", {{"path", "/"}}, nullptr},
        {"basename", {{"path", "/home/u/p/project.vtproj"}}, "\"project.vtproj\""},
        {"basename", {{"path", "/home/u/p/project.vtproj"}, {"ext", ".vtproj"}}, "\"project\""},
        {"basename", {{"path", "/home/u/p/project.vtproj"}, {"ext", ".json"}}, "\"project.vtproj\""},
        {"basename", {{"path", "/home/u/.vtproj"}, {"ext", ".vtproj"}}, "\".vtproj\""},
        {"extname", {{"path", "/home/u/p/project.vtproj"}}, "\"vtproj\""},
        {"extname", {{"path", "/a/archive.tar.gz"}}, "\"gz\""},
        {"extname", {{"path", "/home/u/p/project"}}, nullptr},
        {"extname", {{"path", "/run/.vtcache"}}, nullptr},
        {"extname", {{"path", "/a.b/c"}}, nullptr},
        {"is_absolute", {{"path", "/a"}}, "true"},
        {"is_absolute", {{"path", "a/b"}}, "false"},
        {"normalize", {{"path", "/a//b/./c/../d/"}}, "\"/a/b/d\""},
        {"normalize", {{"path", "../x/./y"}}, "\"../x/y\""},
        {"normalize", {{"path", "/../.."}}, "\"/\""},
        {"join", {{"paths", "notalist"}}, nullptr},
        {"basename", json::object(), nullptr},
    };
    for (const auto& c : cases) {
        const Reply r = path_call(c.cmd, c.args);
        if (c.answer) {
            EXPECT_TRUE(r.ok) << c.cmd << " " << c.args << ": " << r.body;
            EXPECT_EQ(r.body, c.answer) << c.cmd << " " << c.args;
        } else {
            EXPECT_FALSE(r.ok) << c.cmd << " " << c.args << " answered " << r.body;
        }
    }
    const Reply cwd = path_call("resolve", {{"paths", {"x", "y"}}});
    EXPECT_EQ(json::parse(cwd.body), (fs::current_path() / "x" / "y").string());
}

// The file a save dialog answers is the one its question was about: it always ends with the
// filter's extension, spelt as the filter spells it.
TEST(SaveDialogName, EndsWithTheFiltersExtension) {
    namespace paths = veltrano::platform::services::paths;
    const struct {
        const char* typed;
        const char* ext;
        const char* written;
    } cases[] = {
        {"/home/u/study", "vtproj", "/home/u/study.vtproj"},
        {"/home/u/study", ".vtproj", "/home/u/study.vtproj"},
        {"/home/u/study.vtproj", "vtproj", "/home/u/study.vtproj"},
        {"/home/u/Block 2.5mm", "vtproj", "/home/u/Block 2.5mm.vtproj"},
        {"/home/u/Weld v1.2", "vtproj", "/home/u/Weld v1.2.vtproj"},
        {"/home/u/study.json", "vtproj", "/home/u/study.json.vtproj"},
        {"/home/u/Plate.VTPROJ", "vtproj", "/home/u/Plate.vtproj"},
        {"/home/u/Plate.VtProj", "vtproj", "/home/u/Plate.vtproj"},
        {"/home/u/Plate.vtproj.bak", "vtproj", "/home/u/Plate.vtproj.bak.vtproj"},
        {"/home/u/.hidden", "vtproj", "/home/u/.hidden.vtproj"},
        {"/home/u/.vtproj", "vtproj", "/home/u/.vtproj.vtproj"},
        {"/home/u/study", "*", "/home/u/study"},
    };
    for (const auto& c : cases) EXPECT_EQ(paths::with_extension(c.typed, c.ext), c.written) << c.typed;
}

TEST_F(Folders, BaseFoldersAreDocumentsAndTheExecutablesFolder) {
    EXPECT_EQ(json::parse(path_call("resolve_directory", {{"directory", 6}}).body), (root / "docs").string());
    EXPECT_EQ(json::parse(path_call("resolve_directory", {{"directory", 11}, {"path", "resources/probes.json"}}).body),
              (root / "exe" / "resources" / "probes.json").string());
    EXPECT_FALSE(path_call("resolve_directory", {{"directory", 99}}).ok);

    std::ofstream(root / "exe" / "resources" / "probes.json") << "[1]";
    fs::create_directories(root / "docs" / "Veltrano");
    std::ofstream(root / "docs" / "Veltrano" / "probes.json") << "[2]";
    EXPECT_EQ(fs_call("read_text_file", {{"path", "resources/probes.json"}, {"options", {{"baseDir", 11}}}}).body, "\"[1]\"");
    EXPECT_EQ(fs_call("read_text_file", {{"path", "Veltrano/probes.json"}, {"options", {{"baseDir", 6}}}}).body, "\"[2]\"");

    // An absolute path is used unchanged whatever the base folder.
    const fs::path abs = root / "elsewhere.txt";
    ASSERT_TRUE(fs_call("write_text_file", {{"path", abs.string()}, {"contents", "x"}, {"options", {{"baseDir", 6}}}}).ok);
    EXPECT_EQ(text(abs), "x");
    // A relative path needs a base folder; the program's working folder is no place to write.
    const Reply rel = fs_call("write_text_file", {{"path", "stray.txt"}, {"contents", "x"}, {"options", json::object()}});
    EXPECT_FALSE(rel.ok);
    EXPECT_FALSE(fs::exists("stray.txt"));
}

TEST_F(Folders, FilesAndFoldersAreCreatedReadAndRemoved) {
    const fs::path run = root / "p" / "simulations" / "proj" / "run";
    EXPECT_FALSE(fs_call("mkdir", {{"path", run.string()}, {"options", json::object()}}).ok);  // parent missing
    ASSERT_TRUE(fs_call("mkdir", {{"path", run.string()}, {"options", {{"recursive", true}}}}).ok);
    EXPECT_TRUE(fs_call("mkdir", {{"path", run.string()}, {"options", {{"recursive", true}}}}).ok);  // already there
    EXPECT_FALSE(fs_call("mkdir", {{"path", run.string()}, {"options", json::object()}}).ok);
    EXPECT_EQ(fs_call("exists", {{"path", run.string()}, {"options", json::object()}}).body, "true");

    // A name beginning with a dot is inside the scope "**/*".
    const fs::path cache = run / ".vtcache";
    ASSERT_TRUE(fs_call("write_text_file", {{"path", cache.string()}, {"contents", "{\"a\":\"ü\"}"}}, "console").ok);
    EXPECT_EQ(json::parse(fs_call("read_text_file", {{"path", cache.string()}}).body), "{\"a\":\"ü\"}");
    EXPECT_EQ(fs_call("exists", {{"path", cache.string()}}).body, "true");
    EXPECT_EQ(fs_call("exists", {{"path", (run / "nothing").string()}}).body, "false");

    // Non-recursive removal of a folder with content fails and leaves it; recursive removes it all.
    EXPECT_FALSE(fs_call("remove", {{"path", run.string()}, {"options", json::object()}}).ok);
    EXPECT_TRUE(fs::exists(cache));
    ASSERT_TRUE(fs_call("remove", {{"path", (root / "p" / "simulations").string()}, {"options", {{"recursive", true}}}}).ok);
    EXPECT_FALSE(fs::exists(root / "p" / "simulations"));
    EXPECT_TRUE(fs::exists(root / "p"));
    EXPECT_FALSE(fs_call("remove", {{"path", run.string()}, {"options", {{"recursive", true}}}}).ok);  // gone already
    EXPECT_FALSE(fs_call("read_text_file", {{"path", cache.string()}}).ok);
}

TEST_F(Folders, RealPathFollowsEveryLinkAndAnswersNullWhereNothingIs) {
    const fs::path project = root / "docs" / "p";
    const fs::path run = project / "simulations" / "proj" / "run";
    fs::create_directories(run);
    fs::create_directories(root / "elsewhere" / "inner");
    fs::create_symlink(root / "elsewhere", project / "simulations" / "proj" / "lnk");
    fs::create_symlink(run, project / "alias");
    fs::create_symlink(root / "nowhere", project / "dangling");
    std::ofstream(project / "file.txt") << "x";
    const auto real = [&](const fs::path& p) { return fs_call("real_path", {{"path", p.string()}}); };
    struct Case {
        fs::path path;
        std::string answer;
    };
    const Case cases[] = {
        {run, json(run.string()).dump()},
        {project / "simulations" / "proj" / "lnk" / "inner", json((root / "elsewhere" / "inner").string()).dump()},
        {project / "alias", json(run.string()).dump()},
        // ".." is taken after the link, as the system does, not off the text
        {project / "simulations" / "proj" / "lnk" / "inner" / "..", json((root / "elsewhere").string()).dump()},
        {project / "missing", "null"},
        {project / "missing" / "deeper", "null"},
        {project / "dangling", "null"},
        {project / "file.txt" / "x", "null"},
    };
    for (const Case& c : cases) {
        const Reply r = real(c.path);
        EXPECT_TRUE(r.ok) << c.path;
        EXPECT_EQ(r.body, c.answer) << c.path;
    }
    EXPECT_FALSE(fs_call("real_path", {{"path", "relative"}}).ok);
    EXPECT_EQ(json::parse(fs_call("real_path", {{"path", "p"}, {"options", {{"baseDir", 6}}}}).body), project.string());
}

TEST_F(Folders, IdentityStaysWithAFolderRenamedAndDiffersForACopy) {
    const fs::path project = root / "docs" / "p";
    fs::create_directories(project / "simulations");
    fs::create_symlink(project, root / "alias");
    const auto identity = [&](const fs::path& p) {
        const Reply r = fs_call("identity", {{"path", p.string()}});
        EXPECT_TRUE(r.ok) << p << " " << r.body;
        return r.body;
    };
    const std::string before = identity(project);
    EXPECT_NE(before, "null");
    EXPECT_EQ(identity(root / "alias"), before);
    fs::rename(project, root / "docs" / "q");
    EXPECT_EQ(identity(root / "docs" / "q"), before);
    fs::copy(root / "docs" / "q", project, fs::copy_options::recursive);
    EXPECT_NE(identity(project), before);
    EXPECT_EQ(identity(root / "docs" / "missing"), "null");
    EXPECT_EQ(identity(root / "docs" / "missing" / "deeper"), "null");
}

TEST_F(Folders, RealPathKeepsToTheScopesOnBothEnds) {
    veltrano::config::PermissionTable strict = veltrano::config::build_permission_table();
    strict.scopesByGroup["fs"].deny.push_back("**/secret*");
    NeutralServices s = make(strict);
    fs::create_directories(root / "secret");
    fs::create_symlink(root / "secret", root / "open");
    // a link in the open leads into a denied folder: where it leads is not told
    const Reply through = call(*s.fs, app, "main", "real_path", json{{"path", (root / "open").string()}}.dump());
    EXPECT_FALSE(through.ok);
    EXPECT_NE(through.body.find("forbidden path"), std::string::npos);
    EXPECT_FALSE(call(*s.fs, app, "main", "real_path", json{{"path", (root / "secret").string()}}.dump()).ok);
}

TEST_F(Folders, ReadingRepairsInvalidUtf8) {
    const fs::path f = root / "bad.txt";
    std::ofstream(f, std::ios::binary) << "a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80";
    const Reply r = fs_call("read_text_file", {{"path", f.string()}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(json::parse(r.body), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80");
    EXPECT_EQ(fs_call("read_file", {{"path", f.string()}}).body.substr(0, 9), "[97,255,9");
}

// A text saved by an editor that marks UTF-8 reads as the text itself; only one leading mark
// goes, and the bytes stay as they are.
TEST_F(Folders, ReadingTextSkipsALeadingByteOrderMark) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"\xEF\xBB\xBF{\"name\": \"Plate\"}", "{\"name\": \"Plate\"}"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB", "\xEF\xBF\xBD"},
    };
    const fs::path f = root / "marked.vtproj";
    for (const auto& c : cases) {
        std::ofstream(f, std::ios::binary | std::ios::trunc) << c.bytes;
        const Reply r = fs_call("read_text_file", {{"path", f.string()}});
        ASSERT_TRUE(r.ok) << r.body;
        EXPECT_EQ(json::parse(r.body), c.text) << c.bytes;
    }
    std::ofstream(f, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBFx";
    EXPECT_EQ(fs_call("read_file", {{"path", f.string()}}).body, "[239,187,191,120]");
}

// A part of a text file: from an offset (negative: before the end), at most a length; a mark
// goes only where the part starts the file.
TEST_F(Folders, ReadingTextTakesAPartOfTheFile) {
    const fs::path f = root / "progress.txt";
    std::ofstream(f, std::ios::binary) << "\xEF\xBB\xBF" "0123456789";  // 13 bytes
    const struct {
        json options;
        const char* text;
    } cases[] = {
        {json::object(), "0123456789"},
        {{{"offset", -4}}, "6789"},
        {{{"offset", -13}}, "0123456789"},
        {{{"offset", -1000}}, "0123456789"},
        {{{"offset", -12}}, "\xEF\xBF\xBD\xEF\xBF\xBD" "0123456789"},  // the mark cut: not a mark
        {{{"offset", 5}}, "23456789"},
        {{{"offset", 5}, {"length", 3}}, "234"},
        {{{"offset", -4}, {"length", 100}}, "6789"},
        {{{"length", 4}}, "0"},
        {{{"offset", 13}}, ""},
        {{{"offset", 99}}, ""},
        {{{"length", 0}}, ""},
        {{{"offset", nullptr}, {"length", nullptr}}, "0123456789"},
    };
    for (const auto& c : cases) {
        const Reply r = fs_call("read_text_file", {{"path", f.string()}, {"options", c.options}});
        ASSERT_TRUE(r.ok) << r.body;
        EXPECT_EQ(json::parse(r.body), c.text) << c.options;
    }
    for (const json& bad : {json{{"offset", 1.5}}, json{{"offset", "-4"}}, json{{"length", -1}}, json{{"length", true}}})
        EXPECT_FALSE(fs_call("read_text_file", {{"path", f.string()}, {"options", bad}}).ok) << bad;
}

// A FIFO would block the main thread until a writer came, a device (or a link to one) would be
// read without end: both are refused at once, like a folder.
TEST_F(Folders, ReadingRefusesAnythingButARegularFile) {
    const fs::path fifo = root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero");
    fs::create_symlink("/dev/null", root / "null");
    fs::create_directories(root / "folder");
    for (const char* cmd : {"read_text_file", "read_file"}) {
        for (const fs::path& p : {fifo, root / "zero", root / "null", root / "folder"}) {
            auto answer = std::async(std::launch::async, [&] { return fs_call(cmd, {{"path", p.string()}}); });
            if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                // Let a blocked reader go, so that the failure is reported rather than hung.
                const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (w >= 0) ::close(w);
                ADD_FAILURE() << cmd << " " << p << " did not answer";
            }
            const Reply r = answer.get();
            EXPECT_FALSE(r.ok) << cmd << " " << p << " answered " << r.body.substr(0, 40);
            const char* why = p == root / "folder" ? "Is a directory" : "not a regular file";
            EXPECT_NE(r.body.find(why), std::string::npos) << cmd << " " << p << ": " << r.body.substr(0, 200);
        }
    }
}

// A file far larger than any project file or preset library is refused before it is read (the
// host would answer nothing for many seconds); a part of it is still read.
TEST_F(Folders, AWholeReadBeyondTheLimitIsRefusedUnread) {
    const fs::path big = root / "docs" / "Huge.vtproj";
    std::ofstream(big) << "{\"tail\": 1}";
    fs::resize_file(big, std::uintmax_t{300} << 20);  // sparse
    const fs::path over = root / "docs" / "Over.vtproj";
    std::ofstream(over) << "{}";
    fs::resize_file(over, (std::uintmax_t{64} << 20) + 1);
    for (const char* cmd : {"read_text_file", "read_file"}) {
        for (const json& options : {json::object(), json{{"offset", 0}, {"length", (64 << 20) + 1}}}) {
            const Reply r = fs_call(cmd, {{"path", over.string()}, {"options", options}});
            EXPECT_FALSE(r.ok) << cmd << " " << options;
            EXPECT_NE(r.body.find("larger than 64 MiB (67108864 bytes)"), std::string::npos)
                << cmd << ": " << r.body.substr(0, 200);
        }
    }
    const Reply tail = fs_call("read_text_file", {{"path", over.string()}, {"options", {{"offset", -3}}}});
    ASSERT_TRUE(tail.ok) << tail.body.substr(0, 200);
    EXPECT_EQ(json::parse(tail.body), std::string(3, '\0'));
    const Reply head = fs_call("read_text_file", {{"path", big.string()}, {"options", {{"length", 2}}}});
    ASSERT_TRUE(head.ok) << head.body.substr(0, 200);
    EXPECT_EQ(json::parse(head.body), "{\"");
    EXPECT_EQ(fs::file_size(big), std::uintmax_t{300} << 20);
}

TEST_F(Folders, ByteContentsAreBytes) {
    const fs::path f = root / "bytes.bin";
    ASSERT_TRUE(fs_call("write_text_file", {{"path", f.string()}, {"contents", {65, 0, 255}}}).ok);
    EXPECT_EQ(text(f), std::string("A\0\xFF", 3));
    // Nothing outside 0..255, no fraction, no text: each is refused and the file keeps its bytes.
    const json refused[] = {{4294967361ull}, {256}, {-1}, {65.5}, {65.0}, {"A"}, {json::array()}, {nullptr}};
    for (const json& bad : refused) {
        const Reply r = fs_call("write_text_file", {{"path", f.string()}, {"contents", bad}});
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_EQ(text(f), std::string("A\0\xFF", 3)) << bad;
    }
}

TEST_F(Folders, WritingReplacesAtomicallyAndLeavesNoTemporaryFile) {
    const fs::path dir = root / "proj";
    fs::create_directories(dir);
    const fs::path f = dir / "project.vtproj";
    std::ofstream(f) << "old content that is longer";
    ::chmod(f.c_str(), 0640);
    ASSERT_TRUE(fs_call("write_text_file", {{"path", f.string()}, {"contents", "new"}}).ok);
    EXPECT_EQ(text(f), "new");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"project.vtproj"});

    // A folder that does not exist is an error, reported, and nothing appears.
    const Reply missing = fs_call("write_text_file", {{"path", (root / "none" / "x.txt").string()}, {"contents", "x"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.body.find("No such file"), std::string::npos) << missing.body;
    EXPECT_FALSE(fs::exists(root / "none"));
    // Writing over a folder fails without touching it.
    EXPECT_FALSE(fs_call("write_text_file", {{"path", dir.string()}, {"contents", "x"}}).ok);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(fs_call("write_text_file", {{"path", f.string()}, {"contents", 5}}).ok);
    EXPECT_EQ(text(f), "new");
}

// A save killed before its rename leaves its hidden temporary file; the next save of that file
// removes it, and nothing else: not another file's, not a live process's (a save under way), not
// a name that only looks like one, not a folder.
TEST_F(Folders, WritingRemovesTheLeftoversOfInterruptedSavesOfTheSameFile) {
    const fs::path dir = root / "proj";
    fs::create_directories(dir);
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string live = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());

    const std::vector<std::string> leftovers = {".K.vtproj." + dead + "-0.tmp", ".K.vtproj." + dead + "-17.tmp"};
    const std::vector<std::string> kept = {
        ".K.vtproj." + live + "-0.tmp",      // a live process's save
        ".K.vtproj." + own + "-999.tmp",     // this process's own
        ".L.vtproj." + dead + "-0.tmp",      // another file's
        ".K.vtproj.bak." + dead + "-0.tmp",  // a longer name
        ".K.vtproj." + dead + "-x.tmp",      // not a counter
        ".K.vtproj." + dead + ".tmp",        // no counter
        "K.vtproj." + dead + "-0.tmp",       // not hidden
        ".K.vtproj." + dead + "-0.tmp.keep",
        ".K.vtproj.99999999999999999999-0.tmp",  // no process has that id
    };
    for (const auto& n : leftovers) std::ofstream(dir / n) << "half a project";
    for (const auto& n : kept) std::ofstream(dir / n) << "someone else's";
    const std::string folder = ".K.vtproj." + dead + "-1.tmp";
    fs::create_directories(dir / folder / "inside");
    const std::string link = ".K.vtproj." + dead + "-2.tmp";
    fs::create_symlink(dir / kept[2], dir / link);

    ASSERT_TRUE(fs_call("write_text_file", {{"path", (dir / "K.vtproj").string()}, {"contents", "whole"}}).ok);
    EXPECT_EQ(text(dir / "K.vtproj"), "whole");
    for (const auto& n : leftovers) EXPECT_FALSE(fs::exists(dir / n)) << n;
    for (const auto& n : kept) EXPECT_EQ(text(dir / n), "someone else's") << n;
    EXPECT_TRUE(fs::is_directory(dir / folder / "inside"));
    EXPECT_TRUE(fs::is_symlink(dir / link));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() && !e.is_symlink();
    EXPECT_EQ(files, kept.size() + 1);
}

// The temporary file of a write is short whatever the file's name, so every name the folder
// takes can be written; a name the folder cannot take is refused, saying why, with nothing written.
TEST_F(Folders, AnyNameTheFolderTakesCanBeWritten) {
    const fs::path dir = root / "docs" / "long";
    fs::create_directories(dir);
    const struct {
        std::string name;
        bool written;
    } cases[] = {
        {std::string(240, 'p') + ".vtproj", true},  // 247 bytes
        {std::string(248, 'q') + ".vtproj", true},  // 255: the most the folder takes
        {std::string(249, 'r') + ".vtproj", false},  // 256
    };
    for (const auto& c : cases) {
        const fs::path f = dir / c.name;
        const Reply first = fs_call("write_text_file", {{"path", f.string()}, {"contents", "one"}});
        EXPECT_EQ(first.ok, c.written) << c.name.size() << ": " << first.body;
        if (c.written) {
            ASSERT_TRUE(fs_call("write_text_file", {{"path", f.string()}, {"contents", "two"}}).ok) << c.name.size();
            EXPECT_EQ(text(f), "two");
        } else {
            EXPECT_NE(first.body.find("File name too long (the name has 256 bytes; the folder takes names of at most 255)"),
                      std::string::npos)
                << first.body;
        }
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << "no temporary file is left";

    // A long name is claimed too: its lock file's name stays within what the folder takes.
    NeutralServices other = make(table);
    const fs::path longest = dir / (std::string(248, 'q') + ".vtproj");
    EXPECT_EQ(call(*services.fs, app, "main", "claim", json{{"path", longest.string()}}.dump()).body, "true");
    EXPECT_EQ(call(*other.fs, app, "main", "claim", json{{"path", longest.string()}}.dump()).body, "false");
}

TEST_F(Folders, ScopeDenialsStopTheCommandBeforeItTouchesThePath) {
    veltrano::config::PermissionTable strict = veltrano::config::build_permission_table();
    strict.scopesByGroup["fs"].deny.push_back("**/secret*");
    strict.scopesByNumber[1].allow = {};  // remove: only the group's allow list is left
    NeutralServices s = make(strict);
    const fs::path secret = root / "secret.txt";
    std::ofstream(secret) << "keep";
    const auto r = call(*s.fs, app, "main", "remove", json{{"path", secret.string()}}.dump());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.body.find("forbidden path"), std::string::npos);
    EXPECT_TRUE(fs::exists(secret));
    // ".." is resolved before the check, so it cannot step around a denial.
    const auto sneaky = call(*s.fs, app, "main", "read_text_file",
                             json{{"path", (root / "x" / ".." / "secret.txt").string()}}.dump());
    EXPECT_FALSE(sneaky.ok);
    EXPECT_FALSE(call(*s.fs, app, "main", "read_text_file",
                      json{{"path", secret.string()}, {"options", {{"offset", -2}}}}.dump()).ok);
    EXPECT_TRUE(call(*s.fs, app, "main", "write_text_file",
                     json{{"path", (root / "open.txt").string()}, {"contents", "y"}}.dump()).ok);
}

TEST_F(Folders, UnofferedCommandsAnswerClearly) {
    const Reply r = fs_call("read_text_file_lines", {{"path", "/x"}});
    EXPECT_EQ(r.body, "plugin:fs|read_text_file_lines is not supported on this platform");
    EXPECT_EQ(call(*services.menu, app, "main", "append", "{}").body, "plugin:menu|append is not supported on this platform");
    EXPECT_TRUE(services.image->has("rgba"));
    EXPECT_FALSE(services.fs->has("copy_file"));
    EXPECT_EQ(call(*services.os, app, "main", "os_type", "{}").body, "\"linux\"");
    EXPECT_EQ(call(*services.app, app, "main", "version", "{}").body, "\"0.0.0\"");
    EXPECT_EQ(call(*services.app, app, "main", "name", "{}").body, "\"Veltrano\"");
    EXPECT_TRUE(call(*services.app, app, "main", "shell_version", "{}").ok);
    EXPECT_FALSE(call(*services.fs, app, "main", "exists", "not json").ok);
}

// A project file is claimed by one running program at a time, through a lock beside the file it
// really is; the claim goes with its last release, or with the program however it ends.
TEST_F(Folders, AProjectIsClaimedByOneProgramAtATime) {
    const fs::path dir = root / "docs" / "plates";
    fs::create_directories(dir);
    const fs::path plate = dir / "Plate.vtproj";
    std::ofstream(plate) << "{}";
    fs::create_symlink(dir, root / "alias");
    const fs::path lock = dir / ".Plate.vtproj.lock";
    NeutralServices other = make(table);  // a second program's file access
    const auto claim = [&](NeutralServices& s, const fs::path& p) {
        const Reply r = call(*s.fs, app, "main", "claim", json{{"path", p.string()}}.dump());
        EXPECT_TRUE(r.ok) << r.body;
        return r.body;
    };
    const auto release = [&](NeutralServices& s, const fs::path& p) {
        EXPECT_TRUE(call(*s.fs, app, "main", "release_claim", json{{"path", p.string()}}.dump()).ok);
    };

    EXPECT_EQ(claim(services, plate), "true");
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_EQ(claim(other, plate), "false");
    EXPECT_EQ(claim(other, root / "alias" / "Plate.vtproj"), "false");  // the same file by another way
    EXPECT_EQ(claim(services, plate), "true");                          // its own again: counted
    release(services, plate);
    EXPECT_EQ(claim(other, plate), "false");
    release(services, plate);
    EXPECT_FALSE(fs::exists(lock));
    release(services, plate);  // nothing held: nothing happens
    EXPECT_EQ(claim(other, plate), "true");
    EXPECT_EQ(claim(services, plate), "false");

    // A file not written yet (a save onto a new name) is claimed just the same.
    EXPECT_EQ(claim(services, dir / "Copy.vtproj"), "true");
    EXPECT_EQ(claim(other, root / "alias" / "Copy.vtproj"), "false");
    EXPECT_FALSE(fs::exists(dir / "Copy.vtproj"));

    // Where no lock can be made the answer says so: no folder, a lock path that is no file.
    EXPECT_EQ(claim(services, root / "missing" / "P.vtproj"), "null");
    fs::create_directories(dir / ".Odd.vtproj.lock");
    EXPECT_EQ(claim(services, dir / "Odd.vtproj"), "null");
    fs::create_symlink(root / "elsewhere", dir / ".Link.vtproj.lock");
    EXPECT_EQ(claim(services, dir / "Link.vtproj"), "null");
    EXPECT_FALSE(fs::exists(root / "elsewhere"));

    // The scopes hold for the path and for its lock.
    veltrano::config::PermissionTable strict = veltrano::config::build_permission_table();
    strict.scopesByGroup["fs"].deny.push_back("**/.*.lock");
    NeutralServices denied = make(strict);
    const Reply r = call(*denied.fs, app, "main", "claim", json{{"path", (dir / "New.vtproj").string()}}.dump());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.body.find("forbidden path"), std::string::npos);
    EXPECT_FALSE(call(*services.fs, app, "main", "claim", json{{"path", "relative.vtproj"}}.dump()).ok);
}

// The project folder renamed while its project is open: this program finds its own claim by the
// new path and lets it go by either path (as the pages do when they open, save as or start anew),
// and a second program is refused as long as it is held.
TEST_F(Folders, AClaimFollowsItsFileWhenTheFolderIsRenamed) {
    NeutralServices other = make(table);
    const auto claim = [&](NeutralServices& s, const fs::path& p) {
        const Reply r = call(*s.fs, app, "main", "claim", json{{"path", p.string()}}.dump());
        EXPECT_TRUE(r.ok) << r.body;
        return r.body;
    };
    const auto release = [&](NeutralServices& s, const fs::path& p) {
        EXPECT_TRUE(call(*s.fs, app, "main", "release_claim", json{{"path", p.string()}}.dump()).ok);
    };
    const fs::path docs = root / "docs";
    const auto project = [&](const char* folder) {
        fs::create_directories(docs / folder);
        std::ofstream(docs / folder / "P.vtproj") << "{}";
        return docs / folder / "P.vtproj";
    };

    // Opened again at the new path, then the old path let go (Open), then the new one (New).
    const fs::path a = project("A");
    ASSERT_EQ(claim(services, a), "true");
    fs::rename(docs / "A", docs / "B");
    const fs::path b = docs / "B" / "P.vtproj";
    EXPECT_EQ(claim(services, b), "true");
    EXPECT_EQ(claim(other, b), "false");
    release(services, a);
    EXPECT_EQ(claim(other, b), "false") << "still held through the new path";
    release(services, b);
    EXPECT_FALSE(fs::exists(docs / "B" / ".P.vtproj.lock"));
    EXPECT_EQ(claim(other, b), "true");
    release(other, b);

    // Saved as elsewhere after the move: the claim taken by the old path goes by it.
    const fs::path c = project("C");
    ASSERT_EQ(claim(services, c), "true");
    fs::rename(docs / "C", docs / "D");
    const fs::path elsewhere = docs / "B" / "Q.vtproj";
    ASSERT_EQ(claim(services, elsewhere), "true");
    release(services, c);
    EXPECT_EQ(claim(other, docs / "D" / "P.vtproj"), "true");
    release(other, docs / "D" / "P.vtproj");

    // The old path leads to another project now, which a second program holds: the release by
    // that path ends this program's claim on the moved file and leaves the other program's lock.
    const fs::path e = project("E");
    ASSERT_EQ(claim(services, e), "true");
    fs::rename(docs / "E", docs / "F");
    const fs::path e2 = project("E");
    ASSERT_EQ(claim(other, e2), "true");
    release(services, e);
    EXPECT_TRUE(fs::exists(docs / "E" / ".P.vtproj.lock"));
    EXPECT_EQ(claim(services, e2), "false");
    EXPECT_EQ(claim(other, docs / "F" / "P.vtproj"), "true");
}

// The claims a window's page made go with that page when it is lost (its web process ended);
// those of another window stay.
TEST_F(Folders, AClaimEndsWithThePageThatMadeIt) {
    const fs::path plate = root / "docs" / "Plate.vtproj";
    std::ofstream(plate) << "{}";
    const fs::path lock = root / "docs" / ".Plate.vtproj.lock";
    NeutralServices other = make(table);
    const auto claim = [&](NeutralServices& s, const char* window) {
        return call(*s.fs, app, window, "claim", json{{"path", plate.string()}}.dump()).body;
    };
    EXPECT_EQ(claim(services, "main"), "true");
    EXPECT_EQ(claim(services, "main"), "true");
    EXPECT_EQ(claim(services, "console"), "true");
    services.fs->page_lost("main");
    EXPECT_EQ(claim(other, "main"), "false");  // the console's claim holds it still
    services.fs->page_lost("main");            // nothing more of that page: nothing happens
    EXPECT_EQ(claim(other, "main"), "false");
    services.fs->page_lost("console");
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_EQ(claim(other, "main"), "true");
    EXPECT_EQ(claim(services, "main"), "false");
}

// The run folders a window's page locked are let go with that page when it is lost; those that
// another window locked stay locked.
TEST_F(Folders, ARunFolderLockEndsWithThePageThatTookIt) {
    const fs::path sims = root / "docs" / "w" / "simulations" / "P";
    fs::create_directories(sims / "r1");
    fs::create_directories(sims / "r2");
    NeutralServices other = make(table);
    const auto ask = [&](NeutralServices& s, const char* window, const char* cmd, const fs::path& p) {
        return call(*s.fs, app, window, cmd, json{{"path", p.string()}}.dump()).body;
    };
    EXPECT_EQ(ask(services, "main", "lock_run_folder", sims / "r1"), "true");
    EXPECT_EQ(ask(services, "console", "lock_run_folder", sims / "r2"), "true");
    services.fs->page_lost("main");
    EXPECT_FALSE(fs::exists(sims / "r1" / ".vtlock"));
    EXPECT_EQ(ask(other, "main", "run_folder_locked", sims / "r1"), "false");
    EXPECT_EQ(ask(other, "main", "lock_run_folder", sims / "r1"), "true");
    EXPECT_EQ(ask(other, "main", "lock_run_folder", sims / "r2"), "false");
    services.fs->page_lost("console");
    EXPECT_EQ(ask(other, "main", "lock_run_folder", sims / "r2"), "true");
}

TEST_F(Folders, AClaimEndsWithItsProgramKilled) {
    const fs::path plate = root / "docs" / "Plate.vtproj";
    std::ofstream(plate) << "{}";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        NeutralServices own = make(table);
        const Reply r = call(*own.fs, app, "main", "claim", json{{"path", plate.string()}}.dump());
        const char said = r.body == "true" ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(said, 'y');
    const auto claim = [&] { return call(*services.fs, app, "main", "claim", json{{"path", plate.string()}}.dump()).body; };
    EXPECT_EQ(claim(), "false");
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_EQ(claim(), "true");  // its lock file is left behind, and serves again
}

// A run folder is locked by the one running program that writes it, whatever path leads there; the
// lock goes when that program lets go of it or ends, however it ends, and asking about it takes nothing.
TEST_F(Folders, ARunFolderIsLockedByOneProgramAtATime) {
    const fs::path sims = root / "docs" / "w" / "simulations" / "P";
    const fs::path run = sims / "r1";
    fs::create_directories(run);
    fs::create_symlink(root / "docs" / "w", root / "docs" / "copy");  // a second way to the folder
    const fs::path alias = root / "docs" / "copy" / "simulations" / "P" / "r1";
    NeutralServices other = make(table);  // a second program's file access
    const auto ask = [&](NeutralServices& s, const char* cmd, const fs::path& p) {
        const Reply r = call(*s.fs, app, "main", cmd, json{{"path", p.string()}}.dump());
        EXPECT_TRUE(r.ok) << r.body;
        return r.body;
    };
    const auto lock = [&](NeutralServices& s, const fs::path& p) { return ask(s, "lock_run_folder", p); };
    const auto locked = [&](NeutralServices& s, const fs::path& p) { return ask(s, "run_folder_locked", p); };
    const auto unlock = [&](NeutralServices& s, const fs::path& p) { EXPECT_EQ(ask(s, "unlock_run_folder", p), "null"); };

    EXPECT_EQ(locked(other, run), "false");
    EXPECT_EQ(lock(services, run), "true");
    EXPECT_TRUE(fs::is_regular_file(run / ".vtlock"));
    struct Case {
        NeutralServices* by;
        fs::path path;
        const char* lock;
        const char* locked;
    } cases[] = {
        {&other, run, "false", "true"},
        {&other, alias, "false", "true"},
        {&services, run, "false", "true"},    // held once, also by its own program
        {&services, alias, "false", "true"},  // and by another path
    };
    for (const Case& c : cases) {
        EXPECT_EQ(locked(*c.by, c.path), c.locked) << c.path;
        EXPECT_EQ(lock(*c.by, c.path), c.lock) << c.path;
    }
    unlock(other, run);  // not its lock: nothing happens
    EXPECT_EQ(locked(other, run), "true");
    unlock(services, run);
    EXPECT_FALSE(fs::exists(run / ".vtlock"));
    EXPECT_EQ(locked(other, run), "false");
    unlock(services, run);  // nothing held: nothing happens

    // The other program takes it by its own path; a run that removes its folder still lets go.
    EXPECT_EQ(lock(other, alias), "true");
    EXPECT_EQ(lock(services, run), "false");
    fs::remove_all(run);
    unlock(other, alias);
    EXPECT_EQ(locked(services, run), "false");
    fs::create_directories(run);
    EXPECT_EQ(lock(services, run), "true");
    unlock(services, run);

    // A lock file left by a crash serves again; one replaced by a stranger's file is not removed.
    std::ofstream(run / ".vtlock") << "";
    EXPECT_EQ(locked(other, run), "false");
    EXPECT_EQ(lock(other, run), "true");
    fs::remove(run / ".vtlock");
    std::ofstream(run / ".vtlock") << "somebody's";
    EXPECT_EQ(lock(services, run), "true");  // the old lock is on a file that has gone
    unlock(other, run);
    EXPECT_EQ(text(run / ".vtlock"), "somebody's");
    unlock(services, run);

    // Where no lock can be made the answer says so: no folder, a link, a lock path that is no file.
    EXPECT_EQ(lock(services, sims / "missing"), "null");
    EXPECT_EQ(locked(services, sims / "missing"), "false");
    fs::create_directories(root / "docs" / "elsewhere");
    fs::create_directory_symlink(root / "docs" / "elsewhere", sims / "link");
    EXPECT_EQ(lock(services, sims / "link"), "null");
    EXPECT_FALSE(fs::exists(root / "docs" / "elsewhere" / ".vtlock"));
    fs::create_directories(sims / "odd" / ".vtlock");
    EXPECT_EQ(lock(services, sims / "odd"), "null");
    EXPECT_EQ(locked(services, sims / "odd"), "null");
    fs::create_directories(sims / "fifo");
    ASSERT_EQ(::mkfifo((sims / "fifo" / ".vtlock").c_str(), 0644), 0);
    EXPECT_EQ(lock(services, sims / "fifo"), "null");

    // The scopes hold for the folder and for its lock file.
    veltrano::config::PermissionTable strict = veltrano::config::build_permission_table();
    strict.scopesByGroup["fs"].deny.push_back("**/.vtlock");
    NeutralServices denied = make(strict);
    for (const char* cmd : {"lock_run_folder", "unlock_run_folder", "run_folder_locked"}) {
        const Reply r = call(*denied.fs, app, "main", cmd, json{{"path", run.string()}}.dump());
        EXPECT_FALSE(r.ok) << cmd;
        EXPECT_NE(r.body.find("forbidden path"), std::string::npos) << cmd;
    }
    EXPECT_FALSE(fs::exists(run / ".vtlock"));
    EXPECT_FALSE(call(*services.fs, app, "main", "lock_run_folder", json{{"path", "relative"}}.dump()).ok);
}

TEST_F(Folders, ARunFolderLockEndsWithItsProgramKilled) {
    const fs::path run = root / "docs" / "r1";
    fs::create_directories(run);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        NeutralServices own = make(table);
        const Reply r = call(*own.fs, app, "main", "lock_run_folder", json{{"path", run.string()}}.dump());
        const char said = r.body == "true" ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(said, 'y');
    const auto ask = [&](const char* cmd) { return call(*services.fs, app, "main", cmd, json{{"path", run.string()}}.dump()).body; };
    EXPECT_EQ(ask("run_folder_locked"), "true");
    EXPECT_EQ(ask("lock_run_folder"), "false");
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_EQ(ask("run_folder_locked"), "false");
    EXPECT_EQ(ask("lock_run_folder"), "true");  // its lock file is left behind, and serves again
}

// A lock whose file its holder removed before letting go (as every holder does) is no lock: one
// taken on it in that moment is taken again on the file there now, so that two programs never
// both hold the lock of one path.
TEST_F(Folders, ALockTakenOnAFileOnItsWayOutIsTakenAgainOnTheFileThere) {
    using veltrano::platform::services::lock_exclusive;
    using veltrano::platform::services::LockAttempt;
    using veltrano::platform::services::open_lock_file;
    const std::string lock = (root / "docs" / ".P.vtproj.lock").string();
    int opened = 0;
    // The first open finds the file of a holder that then removes it and lets go.
    const auto open = [&] {
        const int fd = open_lock_file(lock, true);
        if (++opened == 1) ::unlink(lock.c_str());
        return fd;
    };
    const LockAttempt a = lock_exclusive(lock, open, [](dev_t, ino_t) { return false; });
    ASSERT_EQ(a.outcome, LockAttempt::Outcome::Locked);
    EXPECT_EQ(opened, 2);
    struct stat now {};
    ASSERT_EQ(::lstat(lock.c_str(), &now), 0);
    EXPECT_EQ(a.ino, now.st_ino) << "the lock is on the file the path names";
    // A second program that opens the path now finds it locked.
    const LockAttempt b = lock_exclusive(lock, [&] { return open_lock_file(lock, true); }, [](dev_t, ino_t) { return false; });
    EXPECT_EQ(b.outcome, LockAttempt::Outcome::Taken);
    if (b.fd >= 0) ::close(b.fd);
    ::close(a.fd);
}

// A lock file left behind by a claim that has ended is replaced only while the name still holds
// it: one that another lock file has replaced meanwhile keeps its place, and a name that has come
// free is taken. Nothing else is left in the folder.
TEST_F(Folders, ALockFileLeftBehindIsReplacedOnlyWhileItIsStillThere) {
    using veltrano::platform::services::LockAttempt;
    using veltrano::platform::services::replace_lock_file;
    const fs::path dir = root / "docs";
    const fs::path lock = dir / ".P.vtproj.lock", kept = dir / "kept";
    struct Case {
        const char* what;
        std::function<void()> since;  // done after the lock file was found
        LockAttempt::Outcome outcome;
        std::vector<std::string> after;  // the folder's names then
    } cases[] = {
        {"still there", [] {}, LockAttempt::Outcome::Locked, {".P.vtproj.lock"}},
        {"replaced meanwhile",
         [&] {
             fs::rename(lock, kept);
             std::ofstream(lock) << "another's";
         },
         LockAttempt::Outcome::Taken, {".P.vtproj.lock", "kept"}},
        {"gone meanwhile", [&] { fs::rename(lock, kept); }, LockAttempt::Outcome::Locked, {".P.vtproj.lock", "kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(lock) << "left behind";
        struct stat found {};
        ASSERT_EQ(::lstat(lock.c_str(), &found), 0);
        c.since();
        const int dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const LockAttempt a = replace_lock_file(dfd, ".P.vtproj.lock", found.st_dev, found.st_ino);
        ::close(dfd);
        EXPECT_EQ(a.outcome, c.outcome);
        struct stat now {};
        ASSERT_EQ(::lstat(lock.c_str(), &now), 0);
        if (c.outcome == LockAttempt::Outcome::Locked) {
            EXPECT_EQ(now.st_ino, a.ino) << "the new lock file has the name";
            EXPECT_EQ(text(lock), "");
            ::close(a.fd);
        } else {
            EXPECT_EQ(text(lock), "another's");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after);
    }
}

// The project folder renamed while the project is open: a save by the old path writes the file
// this program holds where it is now and says where; a copy put under the old name (which a
// second program holds) is never written; a file whose folder has gone is said to be so.
TEST_F(Folders, ASaveWritesTheClaimedFileWhereverItsFolderHasGone) {
    const fs::path docs = root / "docs";
    fs::create_directories(docs / "real");
    const fs::path old_path = docs / "real" / "P.vtproj";
    const fs::path moved = docs / "moved" / "P.vtproj";
    std::ofstream(old_path) << "zero";
    NeutralServices other = make(table);
    const auto save = [&](const fs::path& p, const std::string& text) {
        return fs_call("write_claimed_file", json{{"path", p.string()}, {"contents", text}});
    };
    const auto where = [&](const fs::path& p) { return fs_call("claimed_path", json{{"path", p.string()}}); };
    ASSERT_EQ(fs_call("claim", json{{"path", old_path.string()}}).body, "true");

    Reply r = save(old_path, "one");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, json(old_path.string()).dump());
    EXPECT_EQ(where(old_path).body, json(old_path.string()).dump());

    fs::rename(docs / "real", docs / "moved");
    EXPECT_EQ(where(old_path).body, json(moved.string()).dump());
    r = save(old_path, "two");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, json(moved.string()).dump());
    EXPECT_EQ(text(moved), "two");
    EXPECT_FALSE(fs::exists(docs / "real")) << "nothing is made at the old path";
    EXPECT_EQ(where(moved).body, json(moved.string()).dump());

    // A copy under the old name, open in a second program: it stays as it is.
    fs::copy(docs / "moved", docs / "real", fs::copy_options::recursive);
    ASSERT_EQ(call(*other.fs, app, "main", "claim", json{{"path", old_path.string()}}.dump()).body, "true");
    r = save(old_path, "three");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, json(moved.string()).dump());
    EXPECT_EQ(text(moved), "three");
    EXPECT_EQ(text(old_path), "two");
    EXPECT_EQ(where(old_path).body, json(moved.string()).dump());

    // Gone: refused with the reason, by the old path and by the one it had last; the copy untouched.
    fs::remove_all(docs / "moved");
    EXPECT_FALSE(where(moved).ok);
    EXPECT_FALSE(save(moved, "four").ok);
    EXPECT_FALSE(fs::exists(moved));
    r = save(old_path, "four");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "failed to write " + old_path.string() +
                          ": the project file this program has open is no longer there (its folder was removed or "
                          "moved out of reach); the file at this path now is another one, so it was not written");
    EXPECT_EQ(text(old_path), "two");
    r = where(old_path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "The project file " + old_path.string() +
                          " cannot be found: the project file this program has open is no longer there (its folder "
                          "was removed or moved out of reach)");

    // A file no claim is known by is written where its path leads, and no place is known for it.
    r = save(docs / "Other.vtproj", "free");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(text(docs / "Other.vtproj"), "free");
    EXPECT_EQ(where(docs / "Other.vtproj").body, "null");
}

// The project FILE renamed, or moved out of its folder, while it is open: a second program cannot
// open it under any name; this program's saves go into that very file wherever it stands in its
// folder, never into a new file or into another file put under its old name, and are refused when
// it is no longer in its folder.
TEST_F(Folders, AClaimFollowsItsFileWhenTheFileIsRenamed) {
    const fs::path dir = root / "docs" / "real";
    fs::create_directories(dir);
    fs::create_directories(root / "docs" / "elsewhere");
    const fs::path p = dir / "P.vtproj", q = dir / "Q.vtproj", old = dir / "P-old.vtproj";
    NeutralServices other = make(table);
    const auto save = [&](const fs::path& at, const std::string& text) {
        return fs_call("write_claimed_file", json{{"path", at.string()}, {"contents", text}});
    };
    const auto where = [&](const fs::path& at) { return fs_call("claimed_path", json{{"path", at.string()}}); };
    const auto other_claim = [&](const fs::path& at) {
        return call(*other.fs, app, "main", "claim", json{{"path", at.string()}}.dump()).body;
    };
    const auto other_release = [&](const fs::path& at) {
        EXPECT_TRUE(call(*other.fs, app, "main", "release_claim", json{{"path", at.string()}}.dump()).ok);
    };
    // Saved twice first: each save's new file is the one held.
    ASSERT_EQ(fs_call("claim", json{{"path", p.string()}}).body, "true");
    ASSERT_TRUE(save(p, "zero").ok);
    ASSERT_TRUE(save(p, "one").ok);

    fs::rename(p, q);
    EXPECT_EQ(other_claim(q), "false") << "the renamed file is still open here";
    EXPECT_EQ(where(p).body, json(q.string()).dump());
    Reply r = save(p, "two");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, json(q.string()).dump());
    EXPECT_EQ(text(q), "two");
    EXPECT_FALSE(fs::exists(p)) << "no new file is made under the old name";
    EXPECT_EQ(other_claim(q), "false");

    // Renamed again, and another project's file put under the name it had: that one is not written,
    // and is another program's to open.
    fs::rename(q, old);
    std::ofstream(q) << "another project";
    r = save(q, "three");
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, json(old.string()).dump());
    EXPECT_EQ(text(old), "three");
    EXPECT_EQ(text(q), "another project");
    EXPECT_EQ(other_claim(old), "false");
    EXPECT_EQ(other_claim(q), "true");
    other_release(q);

    // Moved out of its folder: refused, nothing written at any of its names; still held.
    const fs::path out = root / "docs" / "elsewhere" / "P.vtproj";
    fs::rename(old, out);
    const std::string left = "the project file this program has open is no longer in its folder (it was removed, or "
                             "moved out of that folder)";
    r = save(old, "four");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "failed to write " + old.string() + ": " + left);
    r = save(q, "four");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "failed to write " + q.string() + ": " + left +
                          "; the file at this path now is another one, so it was not written");
    EXPECT_EQ(where(old).body, "The project file " + old.string() + " cannot be found: " + left);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(text(q), "another project");
    EXPECT_EQ(text(out), "three");
    EXPECT_EQ(other_claim(out), "false");
    EXPECT_TRUE(fs_call("release_claim", json{{"path", old.string()}}).ok);
    EXPECT_EQ(other_claim(out), "true");
}

// The claim of a name ends once the file under it is no longer the claimed one, also while the
// program holding it does nothing (a run going on): a second program may open a file put under
// that name, or save a new one there, and a third is refused it as long as the second holds it.
// The claimed file itself stays refused by any name, and so does a name claimed for a file not
// written yet, whatever is put there meanwhile.
TEST_F(Folders, AClaimOfANameEndsWhenItsFileLeavesIt) {
    const fs::path dir = root / "docs" / "real";
    const fs::path p = dir / "P.vtproj", q = dir / "Q.vtproj";
    struct Case {
        const char* what;
        std::function<void()> change;
        fs::path asked;      // what the second program claims
        const char* answer;  // its answer
    } cases[] = {
        {"the file renamed, a copy put under its old name",
         [&] {
             fs::rename(p, q);
             fs::copy_file(q, p);
         },
         p, "true"},
        {"the file renamed, nothing under its old name", [&] { fs::rename(p, q); }, p, "true"},
        {"another file put in its place",
         [&] {
             std::ofstream(dir / "edited") << "edited";
             fs::rename(dir / "edited", p);
         },
         p, "true"},
        {"the file renamed, asked by its new name", [&] { fs::rename(p, q); }, q, "false"},
        {"nothing changed", [] {}, p, "false"},
        {"a name claimed for a file not written yet, a file put there meanwhile",
         [&] {
             ASSERT_EQ(call(*services.fs, app, "main", "claim", json{{"path", q.string()}}.dump()).body, "true");
             std::ofstream(q) << "someone's";
         },
         q, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services = make(table);
        NeutralServices other = make(table), third = make(table);
        const auto ask = [&](NeutralServices& s, const char* cmd, const fs::path& at) {
            return call(*s.fs, app, "main", cmd, json{{"path", at.string()}}.dump()).body;
        };
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(p) << "{}";
        ASSERT_EQ(ask(services, "claim", p), "true");
        ASSERT_TRUE(fs_call("write_claimed_file", {{"path", p.string()}, {"contents", "saved"}}).ok);
        c.change();
        EXPECT_EQ(ask(other, "claim", c.asked), c.answer);
        if (std::string(c.answer) != "true") continue;
        EXPECT_EQ(ask(third, "claim", c.asked), "false") << "the second program holds it now";
        EXPECT_EQ(ask(other, "release_claim", c.asked), "null");
        EXPECT_EQ(ask(third, "claim", c.asked), "true");
    }
}

// The save finds the file, asks the scopes, then writes: whatever moves in between, the write goes
// into that very file where it is then, or nowhere, and says so; never into what stands at the
// path it was found at.
TEST_F(Folders, ASaveIsNotMisledByARenameBetweenItsCheckAndItsWrite) {
    using veltrano::platform::services::ProjectClaims;
    const fs::path docs = root / "docs";
    const fs::path real = docs / "real", p = real / "P.vtproj";
    struct Case {
        const char* what;
        std::function<void()> rename;  // done while the scopes are asked
        fs::path written;              // empty: refused
        std::vector<std::pair<fs::path, std::string>> after;
    } cases[] = {
        {"the file renamed", [&] { fs::rename(p, real / "Q.vtproj"); }, real / "Q.vtproj",
         {{real / "Q.vtproj", "new"}}},
        {"the file renamed, another put in its place",
         [&] {
             fs::rename(p, real / "P-old.vtproj");
             std::ofstream(p) << "another";
         },
         real / "P-old.vtproj", {{real / "P-old.vtproj", "new"}, {p, "another"}}},
        {"the folder renamed", [&] { fs::rename(real, docs / "moved"); }, docs / "moved" / "P.vtproj",
         {{docs / "moved" / "P.vtproj", "new"}}},
        {"the folder renamed, another put in its place",
         [&] {
             fs::rename(real, docs / "moved");
             fs::create_directories(real);
             std::ofstream(p) << "another";
         },
         docs / "moved" / "P.vtproj", {{docs / "moved" / "P.vtproj", "new"}, {p, "another"}}},
        {"the file moved out of its folder", [&] { fs::rename(p, docs / "out.vtproj"); }, {},
         {{docs / "out.vtproj", "old"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(docs);
        fs::create_directories(real);
        std::ofstream(p) << "old";
        ProjectClaims claims;
        ASSERT_EQ(claims.claim(p.string(), *ProjectClaims::lock_path(p.string()), "main"), ProjectClaims::Answer::Held);
        bool renamed = false;
        const auto allowed = [&](const std::string&) {
            if (!renamed) c.rename();
            renamed = true;
            return true;
        };
        std::string written;
        const std::string err = claims.write(p.string(), ProjectClaims::lock_path(p.string()), "new", allowed, written);
        if (c.written.empty()) {
            EXPECT_FALSE(err.empty());
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(written, c.written.string());
        }
        for (const auto& [file, content] : c.after) EXPECT_EQ(text(file), content) << file;
        if (c.after.size() == 1 && c.after[0].first != p) {
            EXPECT_FALSE(fs::exists(p)) << "nothing is made at the old path";
        }
    }
}

// The claim's lock file goes from where the folder is now when its last claim is released by the
// old path; the run folder locks follow their folder the same way, and are let go through any
// path that leads to them.
TEST_F(Folders, LocksAreLetGoWhereTheirFolderIsNowByAnyPathToIt) {
    const fs::path docs = root / "docs";
    fs::create_directories(docs / "real" / "simulations" / "P" / "r1");
    std::ofstream(docs / "real" / "P.vtproj") << "{}";
    fs::create_directory_symlink(docs / "real", docs / "alias");
    NeutralServices other = make(table);
    const auto ask = [&](NeutralServices& s, const char* cmd, const fs::path& p) {
        return call(*s.fs, app, "main", cmd, json{{"path", p.string()}}.dump()).body;
    };
    const fs::path run = docs / "real" / "simulations" / "P" / "r1";

    EXPECT_EQ(ask(services, "lock_run_folder", run), "true");
    EXPECT_EQ(ask(services, "unlock_run_folder", docs / "alias" / "simulations" / "P" / "r1"), "null");
    EXPECT_FALSE(fs::exists(run / ".vtlock"));
    EXPECT_EQ(ask(other, "lock_run_folder", run), "true");
    EXPECT_EQ(ask(other, "unlock_run_folder", run), "null");

    EXPECT_EQ(ask(services, "lock_run_folder", run), "true");
    EXPECT_EQ(ask(services, "claim", docs / "real" / "P.vtproj"), "true");
    fs::rename(docs / "real", docs / "moved");
    const fs::path moved_run = docs / "moved" / "simulations" / "P" / "r1";
    EXPECT_EQ(ask(other, "lock_run_folder", moved_run), "false");
    EXPECT_EQ(ask(services, "unlock_run_folder", run), "null");
    EXPECT_FALSE(fs::exists(moved_run / ".vtlock"));
    EXPECT_EQ(ask(other, "lock_run_folder", moved_run), "true");
    EXPECT_EQ(ask(services, "release_claim", docs / "real" / "P.vtproj"), "null");
    EXPECT_FALSE(fs::exists(docs / "moved" / ".P.vtproj.lock"));
    EXPECT_EQ(ask(other, "claim", docs / "moved" / "P.vtproj"), "true");
}

// A window's page lets go only of the run folder locks and project claims it took itself; those
// of another window's page stay (that page goes on writing).
TEST_F(Folders, OnlyTheWindowThatTookALockOrAClaimLetsItGo) {
    const fs::path plate = root / "docs" / "Plate.vtproj";
    std::ofstream(plate) << "{}";
    const fs::path run = root / "docs" / "simulations" / "Plate" / "r1";
    fs::create_directories(run);
    NeutralServices other = make(table);
    const auto ask = [&](NeutralServices& s, const char* window, const char* cmd, const fs::path& p) {
        return call(*s.fs, app, window, cmd, json{{"path", p.string()}}.dump()).body;
    };
    ASSERT_EQ(ask(services, "main", "claim", plate), "true");
    ASSERT_EQ(ask(services, "main", "lock_run_folder", run), "true");
    EXPECT_EQ(ask(services, "console", "release_claim", plate), "null");
    EXPECT_EQ(ask(services, "console", "unlock_run_folder", run), "null");
    EXPECT_EQ(ask(other, "main", "claim", plate), "false");
    EXPECT_EQ(ask(other, "main", "run_folder_locked", run), "true");
    EXPECT_TRUE(fs::exists(run / ".vtlock"));
    EXPECT_EQ(ask(services, "main", "release_claim", plate), "null");
    EXPECT_EQ(ask(services, "main", "unlock_run_folder", run), "null");
    EXPECT_EQ(ask(other, "main", "claim", plate), "true");
    EXPECT_EQ(ask(other, "main", "lock_run_folder", run), "true");
}
