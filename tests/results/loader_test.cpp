// The loader on small generated result folders: grid walks, the answers of the five queries,
// successive loads, and what each failure leaves in the state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "common/json/json_writer.hpp"
#include "src/results/float_file.hpp"
#include "src/results/grid.hpp"
#include "src/results/downsample.hpp"
#include "src/results/interfaces.hpp"
#include "src/results/store.hpp"
#include "tests/results/results_fixture.hpp"

namespace veltrano::results::testing {
namespace {

// The answers are JSON text, so "nothing here" is the two characters of an empty array, not an
// empty string. Comparisons with it work by content because the other side is a std::string.
constexpr const char* kEmpty = "[]";

// One axis as the report gives it, in floats, with the whole-number positions the walk must list,
// in walking order.
struct AxisCase {
    SteppedRange range;
    std::vector<std::int32_t> positions;
};

TEST(AxisPositions, WalksEachAxis) {
    // A float has 24 significant bits, so this literal rounds up to 2147483648, one more than an
    // int32 holds. Negated it is exactly INT32_MIN and still fits.
    const float big = 2147483647.0f;  // 2^31 as a float, saturates
    // Fractions are cut first: 0.9 to 20.7 by 5.5 walks 0 to 20 by 5. With a negative increment
    // the expected lists are those of a walk over magnitudes, negated afterwards: 10 to -10 by -5
    // runs from 10 to 10 and gives only -10, while 5 to 20 by -5 gives -5 to -20. A start beyond
    // the end gives no positions, and a NaN start counts as 0.
    const std::vector<AxisCase> cases = {
        {{0, 20, 5}, {0, 5, 10, 15, 20}},
        {{0, -10, -5}, {0, -5, -10}},
        {{-10, -30, -5}, {-10, -15, -20, -25, -30}},
        {{0.9f, 20.7f, 5.5f}, {0, 5, 10, 15, 20}},
        {{20, 5, -5}, {}},
        {{10, -10, -5}, {-10}},
        {{5, 20, -5}, {-5, -10, -15, -20}},
        {{20, 0, 5}, {}},
        {{-big, big, big}, {-2147483647 - 1, -1, 2147483646}},
        {{-big, -big, -big}, {-2147483647 - 1}},
        {{NAN, 1, 1}, {0, 1}},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.start) + " " + std::to_string(c.range.end) + " " + std::to_string(c.range.increment));
        EXPECT_EQ(axis_positions(c.range.start, c.range.end, c.range.increment), c.positions);
        // axis_walk must agree with the listed positions without listing them: the same count, and
        // the same yes or no for a given position.
        const AxisWalk walk = axis_walk(c.range);
        EXPECT_EQ(walk.count, c.positions.size());
        for (std::int32_t p : c.positions) {
            EXPECT_TRUE(walk.contains(p)) << p;
            // The neighbours are computed in 64 bits because p reaches INT32_MIN, where p - 1
            // would overflow an int32.
            for (std::int64_t q : {std::int64_t{p} - 1, std::int64_t{p} + 1}) {
                // A neighbour can itself be a position, as 0 and 1 are when the increment is 1, so
                // the expected answer is looked up instead of being taken as false.
                const bool listed = std::find(c.positions.begin(), c.positions.end(), q) != c.positions.end();
                if (q >= INT32_MIN && q <= INT32_MAX) {
                    EXPECT_EQ(walk.contains(static_cast<std::int32_t>(q)), listed) << q;
                }
            }
        }
    }
}

// Converting an out-of-range float or a NaN to an integer is undefined in C++, so these helpers
// need a defined result: the nearest limit for large values, 0 for NaN, and otherwise the fraction
// cut towards zero, so that -2.5 gives -2 and not -3.
TEST(Saturation, FloatToInteger) {
    EXPECT_EQ(saturate_i32(1e20f), 2147483647);
    // INT32_MIN is spelled as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(saturate_i32(-1e20f), -2147483647 - 1);
    EXPECT_EQ(saturate_i32(-2.5f), -2);
    EXPECT_EQ(saturate_u64(-3.0f), 0u);
    EXPECT_EQ(saturate_u64(NAN), 0u);
    EXPECT_EQ(saturate_u64(INFINITY), UINT64_MAX);
    EXPECT_EQ(saturate_u64(7.9f), 7u);
}

TEST(FloatFile, ReadsWholeFloatsOnly) {
    TempFolder folder;
    folder.write_floats("a.dat", {1.5f, -2.0f, 3.25f}, 3);
    EXPECT_EQ(read_float_file((folder.path() / "a.dat").string()), (FloatBuffer{1.5f, -2.0f, 3.25f}));
    // A prefix read returns only the floats asked for, but still reports how many the file holds:
    // 2 returned, 3 held. Length checks can therefore be made without reading the whole file.
    const FloatPrefix prefix = read_float_prefix((folder.path() / "a.dat").string(), 2);
    EXPECT_EQ(prefix.floats, (FloatBuffer{1.5f, -2.0f}));
    EXPECT_EQ(prefix.held, 3u);
    folder.write("b.dat", "abc");
    // Three bytes are less than one float, so the result is empty, just as for a missing file or a
    // folder. A caller cannot tell these apart from the result alone.
    EXPECT_TRUE(read_float_file((folder.path() / "b.dat").string()).empty());
    EXPECT_TRUE(read_float_file((folder.path() / "missing.dat").string()).empty());
    EXPECT_TRUE(read_float_file(folder.str()).empty());  // a folder
}

// x: -10, 0, 10 (nx 3); y: 0, -5 (ny 2); r = 4 A-scans per row, n = 2 samples; A-scan float k
// holds k / 2, so the trace at (ix, iy) starts at float (4 iy + ix) * 2.
void write_tiny_grid(const TempFolder& folder) {
    // Each axis text is start, end, increment. The y axis runs downwards, so its second row is at
    // -5.
    folder.write("utKorast.txt", shared_report("-10.0  10.0  10.0", "0.0  -5.0  -5.0"));
    // The C-scan header carries r, n and the amplitude ahead of the cells. The cells run along x
    // first, then y, so 4 is the value at (-10, -5).
    folder.write_floats("utKorast-C.dat", cscan_floats(4, 2, 3.5f, {1, 2, 3, 4, 5, 6}));
    std::vector<float> a;
    // 16 floats make 8 A-scans of 2 samples. With r = 4 and only 3 x positions, A-scans 3 and 7
    // belong to no position and must not turn up in an answer.
    for (int k = 0; k < 16; ++k) a.push_back(static_cast<float>(k) / 2);
    folder.write_floats("utKorast-A.dat", a);
}

TEST(Loader, TinyGridAnswers) {
    TempFolder folder;
    write_tiny_grid(folder);
    Loaded loaded;
    ASSERT_EQ(loaded.load(folder.str()), std::nullopt);
    EXPECT_EQ(loaded.top(), "[[-10.0,0.0,1.0],[0.0,0.0,2.0],[10.0,0.0,3.0],[-10.0,-5.0,4.0],[0.0,-5.0,5.0],[10.0,-5.0,6.0]]");
    EXPECT_EQ(loaded.signal(-10, 0), "[0.0,0.5]");
    // x = 0 is ix 1 and y = -5 is iy 1, so the trace starts at float (4 * 1 + 1) * 2 = 10, which
    // holds 5.0.
    EXPECT_EQ(loaded.signal(0, -5), "[5.0,5.5]");
    EXPECT_EQ(loaded.signal(10, -5), "[6.0,6.5]");
    EXPECT_EQ(loaded.signal(5, 0), kEmpty);   // between grid points
    EXPECT_EQ(loaded.signal(0, 5), kEmpty);   // outside the grid
    EXPECT_EQ(loaded.signal(-5, 0), kEmpty);  // x and y swapped
    // A side answer fixes y and lists [x, sample index, amplitude]; a front answer fixes x and
    // lists [y, sample index, amplitude].
    EXPECT_EQ(loaded.side(-5), "[[-10.0,0.0,4.0],[-10.0,1.0,4.5],[0.0,0.0,5.0],[0.0,1.0,5.5],[10.0,0.0,6.0],[10.0,1.0,6.5]]");
    EXPECT_EQ(loaded.front(10), "[[0.0,0.0,2.0],[0.0,1.0,2.5],[-5.0,0.0,6.0],[-5.0,1.0,6.5]]");
    // -5 is a y position but not an x position, so this fails if the two axes are mixed up.
    EXPECT_EQ(loaded.front(-5), kEmpty);
    const std::string metadata = loaded.metadata();
    // The closing brace is part of the searched text, so a sample count such as 20 would not pass
    // for 2.
    EXPECT_NE(metadata.find(R"("amplitude":3.5,"samples":2})"), std::string::npos) << metadata;
    EXPECT_EQ(loaded.top(), loaded.top());  // queries change nothing
}

// Floats held by the trace blocks the state keeps alive.
std::size_t retained_samples(const LoadedResults& results) {
    // Many keys can refer to one block, so blocks are gathered by address and each is counted
    // once, whichever of the three maps reach it.
    std::set<const TraceBlock*> blocks;
    for (const auto& [key, ref] : results.data->signals) blocks.insert(ref.block.get());
    for (const auto& [key, ref] : results.data->side) blocks.insert(ref.block.get());
    for (const auto& [key, ref] : results.data->front) blocks.insert(ref.block.get());
    std::size_t floats = 0;
    // Capacity is counted instead of size, so memory reserved and never filled shows up too.
    for (const TraceBlock* b : blocks) floats += b->samples.capacity();
    return floats;
}

// A grid x 0 .. nx-1, y 0 .. ny-1 (increments 1) whose A-scan file holds `traces` A-scans of n
// samples, float k of it being k / 4 (exact in every float text).
struct OverlapGrid {
    // Positions are nx by ny, r is the A-scans per row in the file, and traces is the A-scans the
    // file really holds. The file covers the grid only if traces is at least r * (ny - 1) + nx,
    // which trace() relies on for its reads.
    std::size_t nx, ny, r, n, traces;

    std::vector<float> ascan() const {
        std::vector<float> a(traces * n);
        // The index must convert to float exactly, which holds up to 2^24 = 16777216. The largest
        // grid used here has 1592 * 6000 = 9552000 floats, so different samples keep different
        // values.
        for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<float>(k) / 4;
        return a;
    }
    void write(const TempFolder& folder) const {
        // With start 0 and increment 1 a position equals its index, which lets the helpers below
        // pass indexes as coordinates. nx and ny must be at least 1, or the unsigned subtraction
        // wraps.
        const std::string x = "0.0  " + std::to_string(nx - 1) + ".0  1.0";
        const std::string y = "0.0  " + std::to_string(ny - 1) + ".0  1.0";
        folder.write("utKorast.txt", shared_report(x, y));
        // The C-scan needs exactly one cell per position or the load is refused. The cell value
        // plays no part in the trace answers.
        folder.write_floats("utKorast-C.dat",
                            cscan_floats(static_cast<float>(r), static_cast<float>(n), 1, std::vector<float>(nx * ny, 0.5f)));
        folder.write_floats("utKorast-A.dat", ascan());
    }
    // What each position answers, straight from the file: the A-scan r * y + x, downsampled.
    std::vector<float> trace(const std::vector<float>& a, std::size_t ix, std::size_t iy, std::uint64_t factor) const {
        // For r 2, n 2 the position (3, 1) starts at (2 * 1 + 3) * 2 = float 10. The span only
        // views the caller's vector, so that vector must outlive it.
        const std::span<const float> whole(a.data() + (r * iy + ix) * n, n);
        // The thinning comes from the library's own downsample_trace, so these expectations check
        // which A-scan reaches which position. The thinning rule has its own test,
        // DownsamplingKeepsTheThresholdOfSamples.
        return downsample_trace(whole, kept_samples(n, factor));
    }
    std::string signal(const std::vector<float>& a, std::size_t ix, std::size_t iy, std::uint64_t factor) const {
        std::string out = "[";
        for (float v : trace(a, ix, iy, factor)) {
            // Anything beyond the opening bracket means an element has been written, so a comma is
            // due.
            if (out.size() > 1) out += ',';
            common::json::append_f32(out, v);
        }
        return out + "]";
    }
    // [[position, index, amplitude], ...] over a row (by x) or a column (by y).
    std::string section(const std::vector<float>& a, bool row, std::size_t fixed, std::uint64_t factor) const {
        std::string out = "[";
        for (std::size_t p = 0; p < (row ? nx : ny); ++p) {
            // A row varies x with y fixed, a column varies y with x fixed; trace() takes x first
            // in both cases.
            const std::vector<float> t = row ? trace(a, p, fixed, factor) : trace(a, fixed, p, factor);
            for (std::size_t i = 0; i < t.size(); ++i) {
                if (out.size() > 1) out += ',';
                out += '[';
                common::json::append_f32(out, static_cast<float>(p));
                out += ',';
                // The index counts the kept samples after downsampling, not their places in the
                // file.
                common::json::append_f32(out, static_cast<float>(i));
                out += ',';
                common::json::append_f32(out, t[i]);
                out += ']';
            }
        }
        return out + "]";
    }
};

// Every signal, side and front answer of a load against the file read directly.
void expect_answers_from_file(Loaded& loaded, const OverlapGrid& g, std::uint64_t factor) {
    const std::vector<float> a = g.ascan();
    for (std::size_t iy = 0; iy < g.ny; ++iy) {
        for (std::size_t ix = 0; ix < g.nx; ++ix) {
            // A failed ASSERT leaves only this helper, so a wrong load reports its first bad
            // signal instead of thousands, and the calling test carries on.
            ASSERT_EQ(loaded.signal(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iy)), g.signal(a, ix, iy, factor))
                << ix << " " << iy;
        }
        EXPECT_EQ(loaded.side(static_cast<std::int32_t>(iy)), g.section(a, true, iy, factor)) << iy;
    }
    for (std::size_t ix = 0; ix < g.nx; ++ix) {
        EXPECT_EQ(loaded.front(static_cast<std::int32_t>(ix)), g.section(a, false, ix, factor)) << ix;
    }
}

// With fewer A-scans per row than x positions, rows overlap in the file: (x, y) reads A-scan
// r * y + x. The answers are those of the file, and positions reading one A-scan share its
// kept trace, so the kept samples never outgrow the file's own.
TEST(Loader, OverlappingRowsAnswerFromTheFileAndKeepNoMoreThanIt) {
    struct Case {
        const char* name;
        OverlapGrid grid;
        std::uint64_t factor;
    };
    // Grid values are nx, ny, r, n and the A-scans in the file, followed by the downsampling
    // factor.
    const std::vector<Case> cases = {
        {"r 2 of 4, file exactly the grid's A-scans", {4, 3, 2, 2, 8}, 1},
        {"r 2 of 4, A-scans beyond the grid", {4, 3, 2, 2, 11}, 1},
        {"r 2 of 4, downsampled", {4, 3, 2, 6, 8}, 2},
        {"r 0: every row reads the first", {3, 4, 0, 2, 3}, 1},
        {"r 3 of 5, one row", {5, 1, 3, 2, 5}, 1},
        {"r equal to nx", {3, 2, 3, 2, 6}, 1},
        {"r above nx", {3, 2, 4, 2, 7}, 1},
        // 9 million floats to reduce: the rows are reduced on several threads
        {"r 24 of 32, big enough to share out", {32, 64, 24, 6000, 24 * 63 + 32}, 3},
        // read a slice of A-scans at a time: slices that end inside a row, rows apart in the file
        {"r 40 of 32, big, rows apart", {32, 40, 40, 6000, 40 * 39 + 32}, 3},
        {"r 40 of 32, rows apart, every sample kept", {32, 12, 40, 1000, 40 * 11 + 32}, 1},
        {"r 1 of 100, big", {100, 20, 1, 6000, 119}, 7},
        {"one A-scan longer than a slice", {3, 2, 4, 300001, 7}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.grid.write(folder);
        Loaded loaded;
        ASSERT_EQ(loaded.load(folder.str(), c.factor), std::nullopt);
        expect_answers_from_file(loaded, c.grid, c.factor);
        const std::size_t kept = kept_samples(c.grid.n, c.factor);
        // Distinct A-scans the grid reads. If r is below nx the rows overlap into one run: nx 4,
        // ny 3, r 2 gives min(12, 8) = 8. If r is nx or more each position has its own: nx 3, ny
        // 2, r 4 gives min(6, 7) = 6.
        const std::size_t read = std::min(c.grid.nx * c.grid.ny, c.grid.r * (c.grid.ny - 1) + c.grid.nx);
        // Equality checks both directions: no shared A-scan is stored twice, and A-scans that no
        // position reads, such as those beyond the grid or between rows, are not kept.
        EXPECT_EQ(retained_samples(loaded.results), read * kept);
        EXPECT_LE(retained_samples(loaded.results), c.grid.traces * kept);
    }

    // Hand-checked: r 2 of 4; (3, 1) and (1, 2) both read A-scan 5 (floats 10 and 11).
    TempFolder folder;
    // These answers are literal text, independent of the helpers above, so an error shared by
    // loader and helpers cannot hide.
    const OverlapGrid g{4, 3, 2, 2, 8};
    g.write(folder);
    Loaded loaded;
    ASSERT_EQ(loaded.load(folder.str()), std::nullopt);
    EXPECT_EQ(loaded.signal(3, 1), "[2.5,2.75]");
    EXPECT_EQ(loaded.signal(1, 2), "[2.5,2.75]");
    // Row 2 starts at A-scan 2 * 2 = 4, so at float 8, which holds 2.0.
    EXPECT_EQ(loaded.side(2), "[[0.0,0.0,2.0],[0.0,1.0,2.25],[1.0,0.0,2.5],[1.0,1.0,2.75],[2.0,0.0,3.0],[2.0,1.0,3.25],"
                              "[3.0,0.0,3.5],[3.0,1.0,3.75]]");
    // Column 1 reads A-scans 1, 3 and 5, whose first floats are 2, 6 and 10.
    EXPECT_EQ(loaded.front(1), "[[0.0,0.0,0.5],[0.0,1.0,0.75],[1.0,0.0,1.5],[1.0,1.0,1.75],[2.0,0.0,2.5],[2.0,1.0,2.75]]");
}

// r = 1 on a 200 x 200 grid: 40000 positions read only 399 A-scans. A copy per position would
// hold 100 times the file.
TEST(Loader, OneAScanPerRowOnAWideGridKeepsTheFilesTracesOnly) {
    // The last position reads A-scan 1 * 199 + 199 = 398, hence 399 in the file.
    const OverlapGrid g{200, 200, 1, 4, 399};
    TempFolder folder;
    g.write(folder);
    Loaded loaded;
    // Both factors load into the same state, so the second pass also checks that the first load's
    // block is let go.
    for (std::uint64_t factor : {1, 2}) {
        SCOPED_TRACE(factor);
        ASSERT_EQ(loaded.load(folder.str(), factor), std::nullopt);
        expect_answers_from_file(loaded, g, factor);
        const std::size_t file_floats = g.traces * g.n;
        EXPECT_LE(retained_samples(loaded.results), file_floats);
        // 200 * 200 * 4 = 160000 floats against 100 * 1596 = 159600. This checks that the grid is
        // wide enough for the bound above to mean something.
        EXPECT_GE(g.nx * g.ny * g.n, 100 * file_floats);  // what a per-position copy would take
    }
    // Both loads wrote every key, so the first's block is gone.
    EXPECT_EQ(retained_samples(loaded.results), g.traces * kept_samples(g.n, 2));
}

// A successful load replaces everything earlier loads left: a position only an earlier grid had
// answers [] (as any position outside the loaded grid does), and only the latest block is held.
TEST(Loader, ASuccessfulLoadLeavesNothingOfEarlierGrids) {
    TempFolder first;
    write_tiny_grid(first);
    TempFolder second;  // x: 0, 10; y: 0; one sample per A-scan
    second.write("utKorast.txt", shared_report("0.0  10.0  10.0", "0.0  0.0  5.0"));
    second.write_floats("utKorast-C.dat", cscan_floats(2, 1, 9.0f, {70, 80}));
    second.write_floats("utKorast-A.dat", {100, 200});

    Loaded loaded;
    ASSERT_EQ(loaded.load(first.str()), std::nullopt);
    // Proves the position did answer under the first grid, so that its [] further down shows a
    // removal.
    ASSERT_EQ(loaded.signal(-10, 0), "[0.0,0.5]");
    ASSERT_EQ(loaded.load(second.str()), std::nullopt);
    EXPECT_EQ(loaded.top(), "[[0.0,0.0,70.0],[10.0,0.0,80.0]]");
    // (0, 0) is in both grids. Under the first it read floats 2 and 3, [1.0,1.5], so a merge that
    // kept old entries would show here.
    EXPECT_EQ(loaded.signal(0, 0), "[100.0]");
    EXPECT_EQ(loaded.signal(10, 0), "[200.0]");
    EXPECT_EQ(loaded.side(0), "[[0.0,0.0,100.0],[10.0,0.0,200.0]]");
    EXPECT_EQ(loaded.front(10), "[[0.0,0.0,200.0]]");
    // Only the first grid had these.
    EXPECT_EQ(loaded.signal(-10, 0), kEmpty);
    EXPECT_EQ(loaded.signal(0, -5), kEmpty);
    EXPECT_EQ(loaded.side(-5), kEmpty);
    EXPECT_EQ(loaded.front(-10), kEmpty);
    EXPECT_NE(loaded.metadata().find(R"("amplitude":9.0,"samples":1})"), std::string::npos);
    EXPECT_EQ(retained_samples(loaded.results), 2u);
    EXPECT_EQ(loaded.results.data->signals.size(), 2u);

    // Overlapping rows (positions sharing traces) on a grid of its own: the second grid covers
    // a corner of the first, so the first's other positions, rows and columns must go.
    const OverlapGrid big{4, 3, 2, 2, 8};
    // Two x positions, one row, 3 samples per A-scan: the sample count changes as well as the
    // grid.
    const OverlapGrid corner{2, 1, 1, 3, 2};
    TempFolder c, d;
    big.write(c);
    corner.write(d);
    ASSERT_EQ(loaded.load(c.str()), std::nullopt);
    ASSERT_EQ(loaded.load(d.str()), std::nullopt);
    expect_answers_from_file(loaded, corner, 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Skips the two positions the corner grid does have; expect_answers_from_file has
            // already checked them.
            if (x < 2 && y == 0) continue;
            EXPECT_EQ(loaded.signal(x, y), kEmpty) << x << " " << y;
        }
    }
    for (int y : {1, 2}) EXPECT_EQ(loaded.side(y), kEmpty) << y;
    for (int x : {2, 3}) EXPECT_EQ(loaded.front(x), kEmpty) << x;
    EXPECT_EQ(retained_samples(loaded.results), 2u * 3);
}

// A sweep over the x start: every run on a grid of its own. The state holds one run's traces
// however many runs were loaded.
TEST(Loader, LoadsOfASweepHoldOneRunsTraces) {
    Loaded loaded;
    constexpr int kRuns = 6;
    for (int run = 0; run < kRuns; ++run) {
        TempFolder folder;
        // Run 2 covers x 200 to 230. No two runs share an x position, so entries from earlier runs
        // would pile up if loads only overwrote matching keys. The y positions repeat in every
        // run.
        const std::string x = std::to_string(run * 100) + ".0  " + std::to_string(run * 100 + 30) + ".0  10.0";
        folder.write("utKorast.txt", shared_report(x, "0.0  -5.0  -5.0"));
        folder.write_floats("utKorast-C.dat", cscan_floats(4, 8, 1, std::vector<float>(8, 1.0f)));
        // Every sample holds the run's number, so an answer tells which run it came from.
        folder.write_floats("utKorast-A.dat", std::vector<float>(8 * 8, static_cast<float>(run)));
        ASSERT_EQ(loaded.load(folder.str()), std::nullopt) << run;
        // 4 x positions by 2 rows with r = 4 read 8 separate A-scans of 8 samples.
        EXPECT_EQ(retained_samples(loaded.results), 8u * 8) << run;
        EXPECT_EQ(loaded.results.data->signals.size(), 8u) << run;
        EXPECT_EQ(loaded.results.data->side.size(), 2u) << run;
        EXPECT_EQ(loaded.results.data->front.size(), 4u) << run;
    }
    EXPECT_EQ(loaded.signal(0, 0), kEmpty);  // the first run's
    EXPECT_EQ(loaded.front(0), kEmpty);
    EXPECT_EQ(loaded.signal(500, -5), "[5.0,5.0,5.0,5.0,5.0,5.0,5.0,5.0]");
}

// One inconsistent axis leaves the other's rows or columns empty; that other axis may count
// millions of positions, which a C-scan of 10 floats does not bound. Nothing of the load before
// stays either.
TEST(Loader, AnEmptyAxisEmptiesEverySectionWithoutListingThem) {
    struct Case {
        const char* name;
        const char* x_axis;
        const char* y_axis;
    };
    // 0 to 20000000 by 10 is 2000001 positions. The other axis starts beyond its end and has none,
    // so the grid has 2000001 * 0 = 0 cells.
    const std::vector<Case> cases = {
        {"no y positions, 2000001 x positions", "0.0 20000000.0 10.0", "20.0  0.0  5.0"},
        {"no x positions, 4000000 y positions", "20.0  0.0  5.0", "-5.0 -20000000.0 -5.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder first;
        write_tiny_grid(first);
        Loaded loaded;
        ASSERT_EQ(loaded.load(first.str()), std::nullopt);

        TempFolder second;
        second.write("utKorast.txt", shared_report(c.x_axis, c.y_axis));
        // A C-scan of the 10 header floats alone is the right length for 0 cells. No A-scan file
        // is written: with no position to read for, the load must succeed without one.
        second.write_floats("utKorast-C.dat", cscan_floats(1, 2, 4.0f, {}));
        ASSERT_EQ(loaded.load(second.str()), std::nullopt);
        EXPECT_EQ(loaded.top(), kEmpty);
        EXPECT_TRUE(loaded.results.data->signals.empty());
        EXPECT_TRUE(loaded.results.data->side.empty());
        EXPECT_TRUE(loaded.results.data->front.empty());
        // Some of these do lie on the axis that has positions, such as x 0 and 10 in the first
        // case. They still answer [], because a section without any trace is empty.
        for (std::int32_t p : {0, 10, -5, -10}) {
            EXPECT_EQ(loaded.side(p), kEmpty) << p;
            EXPECT_EQ(loaded.front(p), kEmpty) << p;
        }
        EXPECT_EQ(loaded.signal(0, -5), kEmpty);
        EXPECT_EQ(retained_samples(loaded.results), 0u);
    }
}

TEST(Loader, NonFiniteValuesAnswerNull) {
    TempFolder folder;
    folder.write("utKorast.txt", shared_report("0.0  0.0  1.0", "0.0  0.0  1.0"));
    // JSON has no text for NaN or infinity, so null stands in for them and keeps the answers
    // parseable. The entry stays in place, so sample indexes do not shift.
    folder.write_floats("utKorast-C.dat", cscan_floats(1, 3, NAN, {INFINITY}));
    folder.write_floats("utKorast-A.dat", {NAN, 2.0f, -INFINITY});
    Loaded loaded;
    ASSERT_EQ(loaded.load(folder.str()), std::nullopt);
    EXPECT_EQ(loaded.top(), "[[0.0,0.0,null]]");
    EXPECT_EQ(loaded.signal(0, 0), "[null,2.0,null]");
    EXPECT_EQ(loaded.side(0), "[[0.0,0.0,null],[0.0,1.0,2.0],[0.0,2.0,null]]");
    EXPECT_NE(loaded.metadata().find(R"("amplitude":null,"samples":3})"), std::string::npos);
}

// samples is a float because the C-scan header stores it as one, which is how a NaN count can
// occur. kept is the number of samples the signal must answer with.
struct KeepCase {
    const char* name;
    float samples;
    std::uint64_t factor;
    std::size_t kept;
};

TEST(Loader, DownsamplingKeepsTheThresholdOfSamples) {
    // The threshold is n / factor in whole numbers: 2000 / 20 = 100, 30 / 20 = 1, 40 / 20 = 2. A
    // factor above n makes it 0, and then every sample is kept: 2000 / 3000 still gives 2000.
    const std::vector<KeepCase> cases = {
        {"every sample at 1", 2000, 1, 2000}, {"a twentieth at 20", 2000, 20, 100},
        {"all when the factor exceeds n", 2000, 3000, 2000}, {"threshold 1 keeps the first", 30, 20, 1},
        {"threshold 2", 40, 20, 2}, {"no samples", 0, 5, 0}, {"a header NaN counts as 0 samples", NAN, 1, 0},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("utKorast.txt", shared_report("0.0  0.0  1.0", "0.0  0.0  1.0"));
        folder.write_floats("utKorast-C.dat", cscan_floats(1, c.samples, 1, {0}));
        // For the NaN header the file still gets 5 floats, so samples would appear in the answer
        // if the count were taken from the file's length.
        const std::size_t n = std::isnan(c.samples) ? 5 : static_cast<std::size_t>(c.samples);
        std::vector<float> a(n);
        // Sample i holds i + 1, so the first value is 1 and the last is n, which identifies both
        // ends after thinning.
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<float>(i + 1);
        folder.write_floats("utKorast-A.dat", a);
        Loaded loaded;
        ASSERT_EQ(loaded.load(folder.str(), c.factor), std::nullopt);
        const std::string signal = loaded.signal(0, 0);
        const std::size_t commas = static_cast<std::size_t>(std::count(signal.begin(), signal.end(), ','));
        // A flat array has one comma fewer than elements. The empty array has no commas either, so
        // it is told apart from a single element first.
        EXPECT_EQ(signal == kEmpty ? 0 : commas + 1, c.kept) << signal;
        if (c.kept >= 1) {
            EXPECT_EQ(signal.substr(0, 4), "[1.0");
        }
        if (c.kept >= 2) {
            // The last kept sample must be the trace's last one: for n = 40 and a threshold of 2
            // the text after the comma is 40.0].
            EXPECT_EQ(signal.substr(signal.rfind(',') + 1), common::json::f32_text(static_cast<float>(n)) + "]");
        }
        if (c.kept == 0) {
            EXPECT_EQ(loaded.side(0), kEmpty);
        }
    }
}

// What a failed load leaves: `top` empty, `metadata` as the case says, the maps untouched.
enum class MetadataAfter { Earlier, Start, ReportWithoutHeader, ReportWithHeader };

// prepare fills an empty folder with the broken input. It is a plain function pointer, so the
// lambdas cannot capture anything. An empty message means only that the load must fail, whatever
// it says.
struct FailureCase {
    const char* name;
    void (*prepare)(const TempFolder&);
    std::string message;
    MetadataAfter metadata;
};

// Writes 10 header floats and then the cells, so 14 cells give the length 24 that the message
// reports. The amplitude 7.5 differs from the good grid's 3.5, which shows whose header the
// metadata holds.
void cscan(const TempFolder& f, std::size_t cells) {
    f.write_floats("utKorast-C.dat", cscan_floats(1, 2, 7.5f, std::vector<float>(cells, 1.0f)));
}

const std::string kShort = "Invalid top data, \n Debug info: length of data is ";

TEST(Loader, FailureMatrix) {
    // The cases follow how far a load gets. Until the report is parsed the earlier metadata stays;
    // inconsistent axes leave the default; a C-scan of the wrong length leaves the report's values
    // with a zero header; only a failure at the A-scans leaves both.
    const std::vector<FailureCase> cases = {
        {"no report", [](const TempFolder&) {}, "Failed to find file, or file is invalid", MetadataAfter::Earlier},
        {"report not UTF-8", [](const TempFolder& f) { f.write("utKorast.txt", shared_report() + "\xfe"); },
         "Failed to find file, or file is invalid", MetadataAfter::Earlier},
        {"garbage report",
         [](const TempFolder& f) { f.write("utKorast.txt", std::string("\x01\x02garbage\x00\x7f", 12)); },
         "Failed to find identifier 'The component's compressional and shear wavespeeds are:' in the provided path",
         MetadataAfter::Earlier},
        {"a row fails",
         [](const TempFolder& f) { f.write("utKorast.txt", shared_report() + " Defect is a spheroidal cavity\r\n"); },
         "Failed to find identifier 'The x- and y- coordinates of the defect centre are:' in the provided path",
         MetadataAfter::Earlier},
        {"LF line ends",
         [](const TempFolder& f) {
             std::string report = shared_report();
             // Removes every CR, leaving LF ends. The failing identifier is one whose pattern
             // spans a line end and spells it \r\n.
             for (std::size_t at; (at = report.find('\r')) != std::string::npos;) report.erase(at, 1);
             f.write("utKorast.txt", report);
         },
         R"(Failed to find identifier 'Scan along x axis, start, end and increment\r\n.+\(0 is above the defect\):' in the provided path)",
         MetadataAfter::Earlier},
        {"both axes inconsistent",
         [](const TempFolder& f) { f.write("utKorast.txt", shared_report("20.0  0.0  5.0", "20.0  0.0  5.0")); },
         "Invalid coordinates", MetadataAfter::Start},
        {"one axis inconsistent",
         [](const TempFolder& f) {
             // x has no positions and y has 2, so 0 cells are expected and the length must be 10.
             // The 2 cells written make it 12, which is refused although the grid itself is empty.
             f.write("utKorast.txt", shared_report("20.0  0.0  5.0", "0.0  5.0  5.0"));
             cscan(f, 2);
         },
         kShort + "12, x length is 0, y length is 2", MetadataAfter::ReportWithoutHeader},
        {"C-scan one float short",
         [](const TempFolder& f) {
             f.write("utKorast.txt", shared_report());
             cscan(f, 14);
         },
         kShort + "24, x length is 5, y length is 3", MetadataAfter::ReportWithoutHeader},
        {"no C-scan", [](const TempFolder& f) { f.write("utKorast.txt", shared_report()); },
         kShort + "0, x length is 5, y length is 3", MetadataAfter::ReportWithoutHeader},
        {"a corrupt grid of billions of positions",
         [](const TempFolder& f) {
             // Two billion positions listed as int32 would take 8 GB per axis, so this refusal has
             // to come from the counts.
             f.write("utKorast.txt", shared_report("0.0 2000000000.0 1.0", "0.0 2000000000.0 1.0"));
             cscan(f, 4);
         },
         kShort + "14, x length is 2000000001, y length is 2000000001", MetadataAfter::ReportWithoutHeader},
        {"increment below 1",
         [](const TempFolder& f) {
             // Cut to a whole number, 0.5 is 0, and a walk in steps of 0 would never reach its
             // end.
             f.write("utKorast.txt", shared_report("0.0  10.0  0.5", "0.0  5.0  5.0"));
             cscan(f, 2);
         },
         "Invalid scan increment along x: its magnitude is below 1, so the scan positions cannot be counted",
         MetadataAfter::ReportWithoutHeader},
        {"report beyond the largest that is read",  // sparse: no disk is filled
         [](const TempFolder& f) {
             f.write("utKorast.txt", shared_report());
             cscan(f, 15);
             // One byte past the limit. The report's beginning and the C-scan are both valid, so
             // the size alone causes the refusal.
             std::filesystem::resize_file(f.path() / "utKorast.txt", (std::uintmax_t{64} << 20) + 1);
         },
         "The result report utKorast.txt is larger than 64 MiB (67108864 bytes), the most that is read",
         MetadataAfter::Earlier},
        {"A-scan too short",
         [](const TempFolder& f) {
             f.write("utKorast.txt", shared_report());
             cscan(f, 15);
             f.write_floats("utKorast-A.dat", std::vector<float>(13, 0.0f));  // needs (1 * 2 + 5) * 2 = 14
         },
         "", MetadataAfter::ReportWithHeader},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder good;
        write_tiny_grid(good);
        Loaded loaded;
        ASSERT_EQ(loaded.load(good.str()), std::nullopt);
        // Taken before the failing load, because the same state is loaded into again below.
        const std::string earlier = loaded.metadata();

        TempFolder bad;
        c.prepare(bad);
        const auto error = loaded.load(bad.str());
        // Must be an ASSERT: the error is dereferenced next, and an empty optional has no value to
        // read.
        ASSERT_TRUE(error.has_value());
        if (!c.message.empty()) {
            EXPECT_EQ(*error, c.message);
        }
        EXPECT_EQ(loaded.top(), kEmpty);
        const std::string metadata = loaded.metadata();
        switch (c.metadata) {
            case MetadataAfter::Earlier: EXPECT_EQ(metadata, earlier); break;
            case MetadataAfter::Start: EXPECT_EQ(metadata, to_json(ResultMetadata{})); break;
            case MetadataAfter::ReportWithoutHeader:
                EXPECT_NE(metadata.find(R"("wavespeeds":{"compressional":5.9,)"), std::string::npos);
                // The header values stay 0 even where a C-scan with amplitude 7.5 lies in the
                // folder: a wrong length keeps its header out of the metadata.
                EXPECT_NE(metadata.find(R"("amplitude":0.0,"samples":0})"), std::string::npos);
                break;
            case MetadataAfter::ReportWithHeader:
                EXPECT_NE(metadata.find(R"("amplitude":7.5,"samples":2})"), std::string::npos) << metadata;
                break;
        }
        // The maps keep the earlier load's entries.
        EXPECT_EQ(loaded.signal(0, -5), "[5.0,5.5]");
        EXPECT_EQ(loaded.front(10), "[[0.0,0.0,2.0],[0.0,1.0,2.5],[-5.0,0.0,6.0],[-5.0,1.0,6.5]]");
    }
}

TEST(Loader, ShortAScanMessageAndHugeHeaderValues) {
    TempFolder folder;
    folder.write("utKorast.txt", shared_report());
    // r = 5, n = 4: the last position needs (5 * 2 + 5) * 4 = 60 floats.
    folder.write_floats("utKorast-C.dat", cscan_floats(5, 4, 1, std::vector<float>(15, 0.0f)));
    // One float short of the 60 needed, the closest a file can come while still failing.
    folder.write_floats("utKorast-A.dat", std::vector<float>(59, 0.0f));
    Loaded loaded;
    EXPECT_EQ(loaded.load(folder.str()),
              "Invalid A-scan data, the file is too short for the scan grid: length of data is 59, x length is 5, "
              "y length is 3, A-scans per row is 5, samples per A-scan is 4");
    // Offsets that overflow 64 bits fail the same way instead of wrapping around.
    folder.write_floats("utKorast-C.dat", cscan_floats(1e30f, 1e30f, 1, std::vector<float>(15, 0.0f)));
    const auto error = loaded.load(folder.str());
    ASSERT_TRUE(error.has_value());
    // rfind from position 0 matches only at the start, so this is a prefix test. The numbers that
    // follow are left open.
    EXPECT_EQ(error->rfind("Invalid A-scan data", 0), 0u) << *error;
    // Exactly 60 floats must pass, which fixes the limit from the other side and shows that a
    // state recovers after failed loads.
    folder.write_floats("utKorast-A.dat", std::vector<float>(60, 0.0f));
    folder.write_floats("utKorast-C.dat", cscan_floats(5, 4, 1, std::vector<float>(15, 0.0f)));
    EXPECT_EQ(loaded.load(folder.str()), std::nullopt);
}

// Float files far larger than the grid: only what the grid needs is read, so a terabyte-long
// (sparse) file loads as fast as a small one, and a C-scan of the wrong length is told without
// being read.
TEST(Loader, FilesLongerThanTheGridAreReadOnlyAsFarAsItNeeds) {
    constexpr std::uintmax_t kTerabyte = std::uintmax_t{1} << 40;
    TempFolder folder;
    write_tiny_grid(folder);
    // Growing a file appends zeros and leaves the 16 floats at its start as they were, so the
    // answers must equal those of the small file.
    std::filesystem::resize_file(folder.path() / "utKorast-A.dat", kTerabyte);
    Loaded loaded;
    ASSERT_EQ(loaded.load(folder.str()), std::nullopt);
    EXPECT_EQ(loaded.signal(10, -5), "[6.0,6.5]");
    EXPECT_EQ(loaded.front(10), "[[0.0,0.0,2.0],[0.0,1.0,2.5],[-5.0,0.0,6.0],[-5.0,1.0,6.5]]");

    // (2^40 + 3) / 4 is 274877906944 whole floats; the 3 spare bytes do not count. The grid allows
    // only 10 + 3 * 2 = 16.
    std::filesystem::resize_file(folder.path() / "utKorast-C.dat", kTerabyte + 3);
    EXPECT_EQ(loaded.load(folder.str()),
              "Invalid top data, \n Debug info: length of data is 274877906944, x length is 3, y length is 2");
    EXPECT_EQ(loaded.top(), kEmpty);
}

TEST(Loader, HundredKilobyteReportLine) {
    TempFolder folder;
    write_tiny_grid(folder);
    // Over 200000 characters that look like the start of a report value, placed before and after
    // the real report. A matcher that recursed or backtracked for each character could run out of
    // stack or time here.
    const std::string line = " " + std::string(100 * 1024, '7') + ".5 (" + std::string(100 * 1024, '.') + ")\r\n";
    folder.write("utKorast.txt", line + shared_report("-10.0  10.0  10.0", "0.0  -5.0  -5.0") + line);
    Loaded loaded;
    EXPECT_EQ(loaded.load(folder.str()), std::nullopt);
    EXPECT_EQ(loaded.signal(0, -5), "[5.0,5.5]");
}

TEST(Loader, DownsampleZeroIsRefusedAndChangesNothing) {
    TempFolder folder;
    write_tiny_grid(folder);
    Loaded loaded;
    ASSERT_EQ(loaded.load(folder.str()), std::nullopt);
    const std::string top = loaded.top();
    EXPECT_EQ(loaded.load(folder.str(), 0), "Invalid downsampling factor 0: it must be 1 or more");
    // Unlike the failures in FailureMatrix, which empty the top answer, a refused factor leaves it
    // as it was, so the factor has to be checked before the state is touched.
    EXPECT_EQ(loaded.top(), top);
}

TEST(Loader, BeforeAnyLoadEverythingIsEmpty) {
    Loaded loaded;
    EXPECT_EQ(loaded.top(), kEmpty);
    EXPECT_EQ(loaded.signal(0, 0), kEmpty);
    EXPECT_EQ(loaded.side(0), kEmpty);
    EXPECT_EQ(loaded.front(0), kEmpty);
    // A fresh state answers with the same default metadata that a load with two inconsistent axes
    // leaves behind.
    EXPECT_EQ(loaded.metadata(), to_json(ResultMetadata{}));
}

TEST(Loader, PathWithNulByteIsNotOpened) {
    TempFolder folder;
    write_tiny_grid(folder);
    Loaded loaded;
    // The length 3 is passed because a string built from the literal alone would stop at the NUL.
    // Handed on as a C string, the path would end there too and name the valid folder, so the load
    // would wrongly succeed.
    EXPECT_EQ(loaded.load(folder.str() + std::string("\0/x", 3)), std::string(kReportUnreadable));
}

}  // namespace
}  // namespace veltrano::results::testing
