// The built engines run in scratch folders; the host's results loader reads what they leave.

#include "engine/model.hpp"
#include "src/results/results_api.hpp"
#include "tests/engine/fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <thread>

namespace fs = std::filesystem;
namespace fx = veltrano::engine::testing;
using nlohmann::json;

namespace {

// The variable has to hold an absolute path, because run_engine changes into the scratch folder
// before it starts the program. Without the variable, the tests must be started from the build
// folder.
fs::path build_dir() {
    const char* b = std::getenv("VELTRANO_BUILD_DIR");
    return b ? fs::path(b) : fs::current_path();
}

// One folder per engine run or group of runs, deleted with everything in it when the object goes
// out of scope, also when an ASSERT leaves the test early.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string t = (fs::temp_directory_path() / "veltrano-engine-XXXXXX").string();
        // mkdtemp overwrites the six X's in the buffer it is given, so `t` must be a writable
        // string and holds the real name only after the call. On failure `dir` stays empty.
        dir = ::mkdtemp(t.data()) ? fs::path(t) : fs::path();
    }
    ~Scratch() {
        // The overload with an error code doesn't throw on a file system error, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // an engine is started. Binary mode keeps the bytes as given.
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }
    // A file that doesn't exist reads as an empty string, which the progress test relies on while
    // it polls before the engine has written anything.
    std::string read(const std::string& name) const {
        std::ifstream f(dir / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

struct Exit {
    int code = -1;
    std::string err;
};

// `env` holds assignments such as "NAME=20", placed before `timeout` so that the shell hands them
// to it and so to the engine. The `cd` comes first because the engine looks for "qliondat" in its
// working folder, and stderr.txt lands there too.
Exit run_engine(const Scratch& s, const char* program = "QuellionLight", const std::string& env = "") {
    // An engine that never ends fails its test instead of hanging the suite.
    std::string cmd = "cd '" + s.dir.string() + "' && " + env + " timeout 120 '" + (build_dir() / program).string() +
                      "' 2> stderr.txt";
    int st = std::system(cmd.c_str());
    Exit e;
    // An engine stopped by the time limit shows up as 124, the code `timeout` itself returns; -1
    // means the shell did not exit normally.
    e.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    e.err = s.read("stderr.txt");
    return e;
}

// Tests for the prefix, so a leftover "utKorast-A.dat.part" counts as a result file as well, while
// the progress file "qlioncontrol" does not.
bool has_result_files(const Scratch& s) {
    for (const auto& entry : fs::directory_iterator(s.dir))
        if (entry.path().filename().string().rfind("utKorast", 0) == 0) return true;
    return false;
}

// `metadata` and `top` are filled only when `error` is empty, so callers check `error` first.
struct Loaded {
    std::optional<std::string> error;
    json metadata, top;
};

// Each call starts from fresh results and its own lock, so nothing from an earlier load can make a
// later one pass.
Loaded load(const Scratch& s) {
    std::mutex lock;
    veltrano::results::LoadedResults results;
    Loaded out;
    out.error = veltrano::results::load(lock, results, s.dir.string(), 1);
    if (!out.error) {
        out.metadata = json::parse(veltrano::results::metadata_json(lock, results));
        out.top = json::parse(veltrano::results::top_json(lock, results));
    }
    return out;
}

// Names of the members under "defect" in the metadata, in the order of the indices that member_of
// returns.
const char* const kMembers[] = {"spherical_cavity",  "spherical_inclusion", "circular_crack",    "spheroidal_cavity",
                                "rectangular_crack", "strip_like_crack",    "side_drilled_hole", "surface_breaking_strip_like_crack"};

int member_of(int ldty) {
    // Every code ending in 9 is folded into 19, which has no case of its own and so reaches the
    // default, 7. Any code not listed ends there too, so a new kind needs its own case.
    switch (ldty % 10 == 9 ? 19 : ldty) {
    case 1: case 11: return 0;
    case 2: case 12: return 1;
    case 3: case 13: return 2;
    case 4: case 14: return 3;
    case 5: case 15: case 25: case 35: return 4;
    case 7: case 17: case 27: case 37: return 5;
    case 8: return 6;
    default: return 7;
    }
}

struct Arrangement {
    const char* name;
    int ls, tx, rx;
    double xsep;
    // At 45 degrees the beam travels 30 mm sideways on its way to depth 30, so the best X is 10 +
    // 30 = 40. With the receiver 10 mm ahead, the midpoint of the pair has to be at 40, which puts
    // the transmitter at 35.
    double peak_x;  // the probe position that sees the defect at 10, depth 30 best
};

}  // namespace

// Runs the 15 defect codes under each of 5 arrangements, 75 engine runs, and compares what the
// loader reports with the values that went in. Expected values not set in the loop come from the
// fixture's defaults.
TEST(EngineRun, EveryDefectKindAndProbeArrangementLoads) {
    const Arrangement arrangements[] = {
        {"pulse echo SH", 1, 1, 1, 0, 40},
        {"pulse echo L", 1, 3, 3, 0, 40},
        {"separate SV", 3, 2, 2, 0, 40},
        {"separate SV, receiver 10 mm ahead", 3, 2, 2, 10, 35},
        {"tandem, point-focused SV to line-focused L", 2, 22, 13, 0, 40},
    };
    const int kinds[] = {1, 2, 3, 4, 5, 7, 8, 19, 11, 13, 15, 35, 25, 17, 37};
    int runs = 0;
    for (const auto& arr : arrangements) {
        for (int ldty : kinds) {
            SCOPED_TRACE(std::string(arr.name) + ", LDTY " + std::to_string(ldty));
            fx::SetupCase setup;
            setup.ls = arr.ls;
            setup.tx_imode = arr.tx;
            setup.rx_imode = arr.rx;
            setup.xsep = arr.xsep;
            setup.ldty = ldty;
            setup.xdef = 10;
            setup.ydef = 4;
            setup.lcty = ldty == 8 ? 1 : 0;
            Scratch s;
            s.write("qliondat", fx::build_input(setup));
            // The two programs alternate. As the number of kinds is odd, a kind that ran under one
            // program in one arrangement runs under the other in the next, so both programs meet
            // every kind.
            Exit e = run_engine(s, runs++ % 2 ? "Qlion6" : "QuellionLight");
            ASSERT_EQ(e.code, 0) << e.err;
            for (const auto& entry : fs::directory_iterator(s.dir))
            {
                EXPECT_NE(entry.path().extension(), ".part") << entry.path();
            }

            Loaded l = load(s);
            ASSERT_FALSE(l.error) << *l.error;
            const json& m = l.metadata;
            EXPECT_NEAR(m["wavespeeds"]["compressional"].get<double>(), 5.9, 1e-4);
            EXPECT_NEAR(m["wavespeeds"]["shear"].get<double>(), 3.23, 1e-4);
            EXPECT_EQ(m["coordinates"]["x"], json::parse(R"({"start":0.0,"end":60.0,"increment":2.0})"));
            EXPECT_EQ(m["coordinates"]["y"], json::parse(R"({"start":-20.0,"end":20.0,"increment":2.0})"));
            EXPECT_NEAR(m["probe"]["frequency"].get<double>(), 2, 1e-4);
            EXPECT_NEAR(m["probe"]["bandwidth"].get<double>(), 1.5, 1e-4);
            // Indexed by the units digit of the transmitter's mode: 1 gives 2, 2 gives 1, and 22
            // is looked up as 2. Entry 0 is a filler.
            const int type_of_probe[] = {0, 2, 1, 3};  // SH, SV, L as the report names them
            ASSERT_TRUE(m["probe"]["waveProperties"].is_object());
            EXPECT_EQ(m["probe"]["waveProperties"]["typeOfProbe"], type_of_probe[arr.tx % 10]);
            EXPECT_NEAR(m["probe"]["waveProperties"]["angle"].get<double>(), 45, 1e-3);
            EXPECT_NEAR(m["probe"]["waveProperties"]["size"]["x"].get<double>(), 9.5, 1e-4);
            EXPECT_NEAR(m["probe"]["trueAngle"].get<double>(), 45, 1e-3);
            EXPECT_TRUE(m["probe"]["immersionProperties"].is_null());
            EXPECT_EQ(m["accuracy"], 2.0);
            EXPECT_EQ(m["frequencies"], 64.0);

            const int k = member_of(ldty);
            // Exactly one defect member may be set; the other seven must be null.
            for (int i = 0; i < 8; ++i) EXPECT_EQ(m["defect"][kMembers[i]].is_null(), i != k) << kMembers[i];
            const json& d = m["defect"][kMembers[k]];
            EXPECT_NEAR(d["position"]["x"].get<double>(), 10, 1e-4);
            EXPECT_NEAR(d["position"]["y"].get<double>(), 4, 1e-4);
            EXPECT_NEAR(d["depth"].get<double>(), 30, 1e-4);
            // Each kind reports its size under different names; the default covers the two
            // strip-like cracks, 5 and 7, which have a width only.
            switch (k) {
            case 0: case 1: case 2: case 6: EXPECT_NEAR(d["diameter"].get<double>(), 5, 1e-4); break;
            case 3: EXPECT_EQ(d["axes"], json::parse(R"({"x":5.0,"y":8.0})")); break;
            case 4: EXPECT_EQ(d["sides"], json::parse(R"({"x":6.0,"y":4.0})")); break;
            default: EXPECT_NEAR(d["width"].get<double>(), 5, 1e-4);
            }
            if (k == 1) {
                EXPECT_NEAR(d["density"].get<double>(), 2.5, 1e-4);
                EXPECT_NEAR(d["wavespeedCompressional"].get<double>(), 2.8, 1e-4);
                EXPECT_NEAR(d["wavespeedShear"].get<double>(), 1.5, 1e-4);
            }
            if (setup.lcty) {
                EXPECT_EQ(m["calibration"], json::parse(R"({"diameter":2.4,"depth":30.0})"));
            }

            const double samples = m["samples"].get<double>();
            const json& tg = m["timegate"];
            EXPECT_GT(samples, 100);
            EXPECT_GT(m["amplitude"].get<double>(), 0);
            // The end of the gate is the time of the last sample, hence samples - 1 steps after
            // the start and not samples.
            EXPECT_NEAR(tg["start"].get<double>() + (samples - 1) * tg["increment"].get<double>(), tg["end"].get<double>(), 1e-3);

            // The C-scan peaks where the beam meets the defect (along Y only for defects of finite length).
            ASSERT_EQ(l.top.size(), 31u * 21u);
            // Each entry of `top` is X, Y and level. The grid has 31 x 21 entries: 0 to 60 and -20
            // to 20, both in steps of 2 with the ends included.
            json best = l.top[0];
            for (const auto& p : l.top)
                if (p[2].get<double>() > best[2].get<double>()) best = p;
            // The tolerance of 6 mm is three scan steps.
            EXPECT_NEAR(best[0].get<double>(), arr.peak_x, 6.0) << best;
            if (k != 5 && k != 6 && k != 7) {
                EXPECT_NEAR(best[1].get<double>(), 4, 2.0) << best;
            }
        }
    }
}

// Compares the same defect with the wall behind it and with the wall above it. The two runs can't
// be compared by level alone, because each C-scan is relative to its own run's reference, so the
// lambda turns the best level back into an absolute amplitude.
TEST(EngineRun, ADefectBeyondTheBackWallGetsNoSound) {
    // The default set-up with its backwall switched on: the wall at 5 mm, the defect at 30 mm.
    auto peak = [](double bz) {
        fx::SetupCase setup;
        setup.ldty = 11;
        setup.xdef = 10;
        setup.bz = bz;
        Scratch s;
        s.write("qliondat", fx::build_input(setup));
        Exit e = run_engine(s);
        EXPECT_EQ(e.code, 0) << e.err;
        Loaded l = load(s);
        EXPECT_FALSE(l.error) << l.error.value_or("");
        // The C-scan holds levels in dB of the reference amplitude: back to an amplitude.
        double best = -1e9;
        for (const auto& p : l.top) best = std::max(best, p[2].get<double>());
        // Every 20 dB is a factor of ten: a best level of 0 dB gives the reference amplitude
        // itself, and -20 dB a tenth of it.
        return l.metadata["amplitude"].get<double>() * std::pow(10.0, best / 20.0);
    };
    const double behind_the_defect = peak(45);
    const double above_the_defect = peak(5);
    EXPECT_GT(behind_the_defect, 0);
    // Half the amplitude is about 6 dB, so the drop must be clear and not a matter of rounding.
    EXPECT_LT(above_the_defect, 0.5 * behind_the_defect);
}

TEST(EngineRun, ReadsBothReferenceInputs) {
    for (const char* text : {fx::kDefaultInput, fx::kSeparateInput}) {
        Scratch s;
        s.write("qliondat", text);
        Exit e = run_engine(s);
        ASSERT_EQ(e.code, 0) << e.err;
        Loaded l = load(s);
        ASSERT_FALSE(l.error) << *l.error;
        EXPECT_EQ(l.top.size(), 31u * 21u);
        // Compares pointers, not text. That works because the loop variable holds the very pointer
        // taken from the fixture.
        EXPECT_EQ(l.metadata["accuracy"], text == fx::kDefaultInput ? 1.0 : 3.0);
        const char* member = text == fx::kDefaultInput ? "spherical_cavity" : "circular_crack";
        EXPECT_TRUE(l.metadata["defect"][member].is_object());
    }
    // The default set-up: the echo of the defect below X 0 at depth 30 is strongest near X 30.
    Scratch s;
    s.write("qliondat", fx::kDefaultInput);
    ASSERT_EQ(run_engine(s).code, 0);
    Loaded l = load(s);
    json best = l.top[0];
    for (const auto& p : l.top)
        if (p[2].get<double>() > best[2].get<double>()) best = p;
    EXPECT_NEAR(best[0].get<double>(), 30, 4) << best;
    EXPECT_NEAR(best[1].get<double>(), 0, 2) << best;
    // Without calibration the C-scan is in dB of its own peak: 0 at the peak, below it elsewhere
    // (the top view colours -80 to 0 dB).
    EXPECT_NEAR(best[2].get<double>(), 0, 1e-4) << best;
    for (const auto& p : l.top) EXPECT_LE(p[2].get<double>(), 1e-4) << p;
    // The first scan position has to be clearly weaker than the peak; a C-scan with 0 dB
    // everywhere would pass the two checks before this one.
    EXPECT_LT(l.top[0][2].get<double>(), -6) << l.top[0];
}

TEST(EngineRun, UnusableInputExitsWithAMessageAndNoResults) {
    std::string base = fx::kDefaultInput;
    // Replaces the first occurrence of `from` in a copy of the default input. If `from` isn't
    // there, std::string::replace throws, so a row that no longer matches the fixture's wording
    // fails and doesn't quietly run the unchanged input.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = base;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Row {
        const char* name;
        std::optional<std::string> text;  // none: no input file at all
        const char* message;
    };
    // Each row breaks one thing and expects a message that names it. The "too large" row asks for
    // 10001 X positions on the default's 21 Y positions, 210021 in all. The last row has a short
    // window of 10 us, but its times of 100000000 are too wide to print, so the refusal comes from
    // the report and must still leave no result files.
    const Row rows[] = {
        {"no input file", std::nullopt, "cannot read the input file \"qliondat\""},
        {"not an input file", std::string("hello\n"), "does not begin with \"Korast\""},
        {"cut short", base.substr(0, base.size() / 2), "the file ends"},
        {"wrong values", with(" 0 , 60 , 2   X", " 0 , 60   X"), "line 4"},
        {"empty scan", with(" 0 , 60 , 2   X", " 60 , 0 , 2   X"), "no positions"},
        {"too large", with(" 0 , 60 , 2   X", " 0 , 10000 , 1   X"), "limit"},
        {"beyond the model", with(" 0 , 0   X/Y", " 1e300 , 0   X/Y"), "XDEF lies beyond"},
        {"bandwidth beyond any probe", with(" 1.25 , 1   Frequency", " 1.25 , 1e308   Frequency"), "line 8: BANDW lies beyond"},
        {"far longer than any set-up", base + std::string(std::size_t{3} << 20, '\n'), "longer than 1048576 bytes"},
        {"value too wide for its report line", with(" 1   Time Window Type (LTTY)", " 2   Time Window Type (LTTY)\n 100000000 , 100000010 , 0.1   Time Window: Start, End, and Increment (TS, TE, TI)"), "too large for the report"},
    };
    for (const auto& row : rows) {
        Scratch s;
        if (row.text) s.write("qliondat", *row.text);
        Exit e = run_engine(s);
        EXPECT_NE(e.code, 0) << row.name;
        EXPECT_NE(e.err.find(row.message), std::string::npos) << row.name << ": " << e.err;
        EXPECT_FALSE(has_result_files(s)) << row.name;
    }
    {
        Scratch s;
        // A folder with the input's name exists but can't be read as a file, so it needs a message
        // different from the one for a missing input.
        fs::create_directory(s.dir / "qliondat");
        Exit e = run_engine(s);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("is not a file"), std::string::npos) << e.err;
    }
    Scratch s;
    s.write("qliondat", base);
    // "soon" is not a number. A bad pause setting must stop the run with a message that names the
    // variable, not be ignored. The two runs can share a folder because neither may leave results
    // in it.
    for (const char* variable : {"VELTRANO_ENGINE_STEP_MS", "VELTRANO_ENGINE_WRITE_MS"}) {
        Exit e = run_engine(s, "Qlion6", std::string(variable) + "=soon");
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find(variable), std::string::npos);
        EXPECT_FALSE(has_result_files(s));
    }
}

// The test-only pause at the result files: each one's temporary stands, written, for that long
// before it takes its name, and none is left at the end.
TEST(EngineRun, AWritePauseKeepsEachResultTemporaryInPlaceForAWhile) {
    Scratch s;
    s.write("qliondat", fx::kDefaultInput);
    // `ended` lets the polling loop below give up if the engine stops early. `e` itself is not
    // atomic and is read only after the join.
    std::atomic<bool> ended{false};
    Exit e;
    std::thread engine([&] {
        e = run_engine(s, "Qlion6", "VELTRANO_ENGINE_WRITE_MS=400");
        ended = true;
    });
    std::vector<std::string> seen;
    // The order of the names is the order in which the files must appear, since the loop waits for
    // one temporary before it looks for the next.
    for (const char* name : {"utKorast-A.dat", "utKorast-C.dat", "utKorast.txt"}) {
        const fs::path part = s.dir / (std::string(name) + ".part");
        while (!ended && !fs::exists(part)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Both conditions are needed: the temporary is there while the final name is not, which
        // shows that the file takes its name only after the pause. Polling every 5 ms leaves ample
        // room within 400 ms.
        if (fs::exists(part) && !fs::exists(s.dir / name)) seen.push_back(name);
    }
    engine.join();
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(seen, (std::vector<std::string>{"utKorast-A.dat", "utKorast-C.dat", "utKorast.txt"}));
    for (const auto& entry : fs::directory_iterator(s.dir)) EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    EXPECT_FALSE(load(s).error);
}

// A link placed where the engine writes its temporary files does not lead its writes out of the
// folder: each file is created afresh in the folder, and what the link pointed to stays as it was.
TEST(EngineRun, ResultFilesNeverFollowALinkOutOfTheFolder) {
    Scratch s, outside;
    outside.write("target", "keep");
    const char* const names[] = {"qlioncontrol", "utKorast.txt", "utKorast-C.dat", "utKorast-A.dat"};
    // The links stand at the temporary names before the engine starts, and they cover the progress
    // file as well as the three result files.
    for (const char* name : names) fs::create_symlink(outside.dir / "target", s.dir / (std::string(name) + ".part"));
    s.write("qliondat", fx::kDefaultInput);
    const Exit e = run_engine(s);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(outside.read("target"), "keep");
    for (const char* name : names) {
        // symlink_status looks at the entry itself. Plain is_regular_file would follow a link and
        // accept one that had merely been renamed into place.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.dir / name))) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.dir / (std::string(name) + ".part")))) << name;
    }
    EXPECT_FALSE(load(s).error);
}

// The progress file as the pages read it: the last CR LF line's second and third fields.
TEST(EngineRun, ProgressIsKeptCurrent) {
    fx::SetupCase setup;
    // 0 to 8 in steps of 2 gives 5 positions each way. The total expected below is 26, one more
    // than the positions.
    setup.xs = 0, setup.xe = 8, setup.ys = 0, setup.ye = 8;  // 25 positions
    Scratch s;
    s.write("qliondat", fx::build_input(setup));
    std::atomic<bool> ended{false};
    Exit e;
    std::thread engine([&] {
        // The pause slows the run down so that the loop below, which looks every 15 ms, can catch
        // values between the first and the last.
        e = run_engine(s, "Qlion6", "VELTRANO_ENGINE_STEP_MS=20");
        ended = true;
    });
    std::vector<std::pair<long, long>> seen;
    while (!ended) {
        std::string t = s.read("qlioncontrol");
        // Only text up to the last CR LF is used, so a line still being written is left out.
        auto end = t.rfind("\r\n");
        if (end != std::string::npos) {
            auto start = t.rfind("\r\n", end - 1);
            // With two lines of 13 characters, the last CR LF is at 28 and the one before at 13,
            // so the line starts at 15. With a single line there is no earlier one and it starts
            // at 0. The test for `end` 0 is needed because `end - 1` then wraps round to the
            // largest value and the search finds the same CR LF again.
            std::size_t from = end == 0 || start == std::string::npos ? 0 : start + 2;
            std::istringstream line(t.substr(from, end - from));
            std::string label;
            long done = -1, total = -1;
            line >> label >> done >> total;
            // Repeated readings of the same state are dropped, so each entry in `seen` is a
            // change.
            if (seen.empty() || seen.back() != std::pair{done, total}) seen.push_back({done, total});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    engine.join();
    ASSERT_EQ(e.code, 0) << e.err;
    std::string t = s.read("qlioncontrol");
    // The whole file is compared, so at the end it must hold one line and no earlier ones.
    EXPECT_EQ(t, "progress 26 26\r\n");
    ASSERT_GE(seen.size(), 3u);
    int between = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, 26);
        if (i) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
        if (seen[i].first > 0 && seen[i].first < 26) ++between;
    }
    // Two or more values strictly between 0 and 26 show that the file changes during the run, not
    // just at its start and end.
    EXPECT_GE(between, 2);
}

// Whatever the values, a run that ends with code 0 leaves a result the loader accepts, with the
// grid and defect the input gave; any other end leaves a message and no result.
TEST(EngineRun, VariedSetUpsEitherLoadOrFailCleanly) {
    // The seed is fixed, so a failing case comes back on the next run with the same standard
    // library. Adding, removing or moving a draw shifts all the draws after it.
    std::mt19937 rng(20261216);
    auto pick = [&](std::initializer_list<double> v) { return *(v.begin() + std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)); };
    // Rounds to three decimals, so 12.3456 becomes 12.346; the comparisons further down allow
    // 1e-3.
    auto real = [&](double lo, double hi) { return std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 1000) / 1000; };
    const int kinds[] = {1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14, 15, 17, 19, 25, 27, 35, 37};
    int ok = 0;
    for (int i = 0; i < 40; ++i) {
        fx::SetupCase c;
        c.ls = static_cast<int>(pick({1, 2, 3}));
        c.tx_imode = static_cast<int>(pick({1, 2, 3, 11, 12, 13, 21, 22, 23}));
        c.rx_imode = static_cast<int>(pick({1, 2, 3, 11, 22}));
        c.pga = real(-70, 70);
        c.psi = pick({0, 90, 180, 270, real(-360, 360)});
        // Ends are drawn relative to starts, which relies on `xs` being set first, and may fall
        // before them. Such values, like the wave speed -6.3 or the depth -3, go to the engine
        // unfiltered, since a clean refusal counts as a pass.
        c.xs = real(-200, 50), c.xe = c.xs + real(-5, 40), c.xi = pick({1, 2.5, 5, -3, 0.5});
        c.ys = real(-1000, 1000), c.ye = c.ys + real(0, 20), c.yi = pick({1, 4, 10});
        c.cp = pick({5.9, 1.48, -6.3, 12.345678}), c.cs = pick({3.23, 0.5, 7.1});
        c.freq = pick({0.5, 2.25, 10, 15}), c.bandw = pick({0.3, 1, 5});
        c.ltty = static_cast<int>(pick({1, 2}));
        c.ts = real(0, 20), c.te = c.ts + real(-1, 80), c.ti = pick({0.01, 0.05, 0.2, 0.00001});
        c.xsep = real(-30, 30), c.ysep = real(-5, 5);
        // The upper bound 17 is the last index of `kinds`, which has 18 entries; the two must
        // change together.
        c.ldty = kinds[std::uniform_int_distribution<int>(0, 17)(rng)];
        c.dz = pick({30, 2.5, 140.75, -3}), c.da = pick({5, 0.4, 25.125}), c.db = real(0.5, 9);
        c.a = real(0.5, 12), c.b = real(0.5, 12), c.ps = real(-45, 45), c.et = real(-10, 10), c.bz = c.dz + pick({5, 60});
        c.xdef = real(-200, 200), c.ydef = real(-999, 999);
        c.lcty = static_cast<int>(pick({0, 1, 2}));
        SCOPED_TRACE("case " + std::to_string(i) + ":\n" + fx::build_input(c));
        Scratch s;
        s.write("qliondat", fx::build_input(c));
        Exit e = run_engine(s);
        // A refusal must explain itself on stderr and leave neither a result file nor a temporary
        // one.
        if (e.code != 0) {
            EXPECT_FALSE(e.err.empty());
            EXPECT_FALSE(has_result_files(s));
            continue;
        }
        // Counted before the load, so runs whose grid the reader refuses count as well.
        ++ok;
        Loaded l = load(s);
        // A grid off whole millimetres (a finer increment, a descending range that the
        // whole-millimetre walk does not reach) is computed, but the results reader walks whole
        // millimetres only and refuses it with its own message.
        const bool whole = !veltrano::engine::axis_positions(c.xs, c.xe, c.xi).empty() &&
                           !veltrano::engine::axis_positions(c.ys, c.ye, c.yi).empty();
        if (!whole) {
            EXPECT_TRUE(has_result_files(s));
            ASSERT_TRUE(l.error);
            EXPECT_TRUE(l.error->starts_with("Invalid scan increment") || l.error->starts_with("Invalid top data")) << *l.error;
            continue;
        }
        ASSERT_FALSE(l.error) << *l.error;
        const json& m = l.metadata;
        EXPECT_NEAR(m["coordinates"]["x"]["start"].get<double>(), c.xs, 1e-3);
        EXPECT_NEAR(m["coordinates"]["y"]["end"].get<double>(), c.ye, 1e-3);
        const json& d = m["defect"][kMembers[member_of(c.ldty)]];
        ASSERT_TRUE(d.is_object());
        EXPECT_NEAR(d["position"]["x"].get<double>(), c.xdef, 1e-3);
        EXPECT_NEAR(d["position"]["y"].get<double>(), c.ydef, 1e-3);
    }
    // Guards against an empty pass: an engine that refused every set-up would satisfy the checks
    // in the loop, so at least 10 of the 40 must run to the end.
    EXPECT_GE(ok, 10);
}
