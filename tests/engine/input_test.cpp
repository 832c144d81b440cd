/*
 * Tests the way from input text to a computable set-up: parse_input turns text into an EngineInput
 * or an error, and prepare turns that into a Setup or an error, with axis_positions and
 * scan_positions tested on their own as the walks along a scan axis. Most cases edit one piece of
 * the default text, so a failure points at that piece. Both results hold an optional, which has to
 * be checked before it is read. The refusal tests show which stage objects: some texts fail to
 * parse, others parse and are refused only by prepare.
 */
#include "engine/input.hpp"
#include "engine/model.hpp"
#include "tests/engine/fixtures.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace veltrano::engine;
using veltrano::engine::testing::kDefaultInput;
using veltrano::engine::testing::kSeparateInput;

namespace {
// Changes the first occurrence only. from has to be present: otherwise find returns npos and
// replace throws std::out_of_range, which fails the test.
std::string replaced(std::string t, const std::string& from, const std::string& to) {
    t.replace(t.find(from), from.size(), to);
    return t;
}
}  // namespace

TEST(EngineInput, ReadsTheDefaultSetUp) {
    auto r = parse_input(kDefaultInput);
    // An ASSERT, since reading an empty optional below would be undefined; the message shows why
    // parsing failed.
    ASSERT_TRUE(r.input) << r.error;
    const EngineInput& in = *r.input;
    // Technique 11 is split into its digits, ls from the tens and lp from the units.
    EXPECT_EQ(in.ls, 1);
    EXPECT_EQ(in.lp, 1);
    EXPECT_EQ(in.xs, 0);
    EXPECT_EQ(in.xe, 60);
    EXPECT_EQ(in.xi, 2);
    EXPECT_EQ(in.ys, -20);
    EXPECT_EQ(in.ye, 20);
    EXPECT_EQ(in.cp, 5.9);
    EXPECT_EQ(in.cs, 3.23);
    EXPECT_EQ(in.nfr, -1);
    EXPECT_EQ(in.freq, 1.25);
    EXPECT_EQ(in.bandw, 1);
    EXPECT_EQ(in.ltty, 1);
    EXPECT_EQ(in.tx.imode, 1);
    EXPECT_EQ(in.tx.pga, 45);
    EXPECT_EQ(in.tx.psi, 180);
    EXPECT_EQ(in.tx.isha, 1);
    EXPECT_EQ(in.tx.pa, 9.5);
    // Pulse echo has no receiver lines, so rx stays unset instead of repeating tx.
    EXPECT_FALSE(in.rx);
    EXPECT_EQ(in.ldty, 1);
    EXPECT_EQ(in.dz, 30);
    EXPECT_EQ(in.da, 5);
    EXPECT_EQ(in.lcty, 0);
    EXPECT_EQ(in.ia, 1);
    EXPECT_EQ(in.weld, Weld::None);
}

// Values far down the text, such as ia and the weld's, prove that every conditional line before
// them was taken: one line missed or read twice would shift them.
TEST(EngineInput, ReadsSeparateProbesWithEveryConditionalLine) {
    auto r = parse_input(kSeparateInput);
    ASSERT_TRUE(r.input) << r.error;
    const EngineInput& in = *r.input;
    EXPECT_EQ(in.ls, 3);
    EXPECT_EQ(in.nfr, 0);
    EXPECT_EQ(in.f2, -3.5);
    EXPECT_EQ(in.f4, 6.5);
    EXPECT_EQ(in.af, 100);
    EXPECT_EQ(in.ltty, 3);
    EXPECT_EQ(in.ti, 0.1);
    EXPECT_EQ(in.tx.imode, 21);
    // The code 21 is kept whole in imode, and focus() derives its 2 from it.
    EXPECT_EQ(in.tx.focus(), 2);
    EXPECT_EQ(in.tx.foc, 0);
    ASSERT_TRUE(in.rx);
    EXPECT_EQ(in.rx->imode, 11);
    EXPECT_EQ(in.rx->pga, 45);
    EXPECT_EQ(in.rx->psi, 180);
    EXPECT_EQ(in.rx->isha, -1);
    EXPECT_EQ(in.rx->pa, 9.5);
    // Read from -1 , 9.5 ,  , 9.5, so the blank third field must not be taken for this length.
    EXPECT_EQ(in.rx->pb, 9.5);
    EXPECT_EQ(in.rx->nawx, 16);
    EXPECT_EQ(in.rx->nawy, 16);
    EXPECT_EQ(in.ldty, 3);
    EXPECT_EQ(in.ldc, 3);
    EXPECT_EQ(in.dc, 0.5);
    EXPECT_EQ(in.lcty, 1);
    EXPECT_EQ(in.ca, 2.4);
    EXPECT_EQ(in.cz, 30);
    EXPECT_EQ(in.ia, 3);
    EXPECT_EQ(in.weld, Weld::Parameters);
    EXPECT_EQ(in.b1, 10);
    EXPECT_EQ(in.b3, 6);
    // The 4 is the second value of the second weld line, so the reader went past the first one.
    EXPECT_EQ(in.t2, 4);
}

// Lines whose presence only their comment can tell, and the other conditional forms.
TEST(EngineInput, ConditionalLines) {
    std::string base = kDefaultInput;
    // Each case edits a fresh copy of the default. A piece that is not found is named by the
    // expectation, and the replace after it then throws.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = base;
        auto p = t.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        t.replace(p, from.size(), to);
        return t;
    };
    {
        // The minus sign of CP announces the dampening line, so both have to change together.
        auto r = parse_input(with(" 5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)\n",
                                  " -5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)\n 12   Dampening (DBA)\n"));
        ASSERT_TRUE(r.input) << r.error;
        EXPECT_EQ(r.input->dba, 12);
    }
    {
        // Type 2 brings a line with start, end and increment, while type 1 in the default has
        // none.
        auto r = parse_input(with(" 1   Time Window Type (LTTY)\n",
                                  " 2   Time Window Type (LTTY)\n 1 , 40 , 0.05   Time Window: Start, End, and Increment (TS, TE, TI)\n"));
        ASSERT_TRUE(r.input) << r.error;
        EXPECT_EQ(r.input->te, 40);
        EXPECT_EQ(r.input->ti, 0.05);
    }
    {  // monochromatic: no window line at all
        auto r = parse_input(with(" -1   Spectrum (NFR)\n 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)\n 1   Time Window Type (LTTY)\n",
                                  " 1   Spectrum (NFR)\n 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)\n"));
        ASSERT_TRUE(r.input) << r.error;
        EXPECT_EQ(r.input->nfr, 1);
        // The text has no LTTY line here, so this 1 does not come from it, and the line after the
        // frequencies has to be read as the focus line.
        EXPECT_EQ(r.input->ltty, 1);
    }
    {  // a damping line after a crack's defect line, known only by its comment
        auto r = parse_input(with(" 1 , 30   Defect Type and Centre Depth (LDTY, DZ)\n 5   Defect Diameter (DA)\n",
                                  " 37 , 30   Defect Type and Centre Depth (LDTY, DZ)\n 0.7   Inclusion Dampening (DBI)\n"
                                  " 4 , 5 , 6   Defect Diameter, Tilt of Crack, Tilt from Horizontal (DA, PS, ET)\n"
                                  " 40   Backwall Depth (BZ)\n 0.1 , 2   RMS Height, Roughness Corr Length (PSI, LZ)\n"));
        ASSERT_TRUE(r.input) << r.error;
        EXPECT_EQ(r.input->dbi, 0.7);
        // A 4 and not 0.7 shows that the damping line was not mistaken for the size line.
        EXPECT_EQ(r.input->da, 4);
        EXPECT_EQ(r.input->et, 6);
        EXPECT_EQ(r.input->bz, 40);
        EXPECT_EQ(r.input->lz, 2);
    }
    {  // a negative diameter's extra uncommented line before the backwall line
        auto r = parse_input(with(" 1 , 30   Defect Type and Centre Depth (LDTY, DZ)\n 5   Defect Diameter (DA)\n",
                                  " 11 , 30   Defect Type and Centre Depth (LDTY, DZ)\n -5   Defect Diameter (DA)\n 3\n 40   Backwall Depth (BZ)\n"));
        ASSERT_TRUE(r.input) << r.error;
        ASSERT_TRUE(r.input->del);
        EXPECT_EQ(*r.input->del, 3);
        // With the 3 stored in del, the backwall depth still gets its own 40.
        EXPECT_EQ(r.input->bz, 40);
    }
    {
        // This weld form has four lines of 2, 4, 3 and 2 values. The 4 is the second value of the
        // second line and the 11 the very last, so all four lines were read.
        auto r = parse_input(with(" No Weld Specified\n", " Hard_Measurement\n 1 , 2\n 3 , 4 , 5 , 6\n 7 , 8 , 9\n 10 , 11\n"));
        ASSERT_TRUE(r.input) << r.error;
        EXPECT_EQ(r.input->weld, Weld::HardMeasurement);
        EXPECT_EQ(r.input->hmx2, 4);
        EXPECT_EQ(r.input->hmd1, 11);
    }
}

// A message is matched by a part of its text, so wording around that part may change, but the line
// numbers have to stay exact.
TEST(EngineInput, UnusableInputNamesTheLine) {
    std::string base = kDefaultInput;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = base;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Row {
        const char* name;
        std::string text;
        const char* message;
    };
    // Line numbers count from 1 at "Korast". Cutting the text before the defect line leaves 12
    // lines, and the whole default has 18, so an added line is number 19. substr(7) removes
    // "Korast" with its line break. The last row appends 1048576 line breaks to a text that is not
    // empty, which puts it over the limit.
    const Row rows[] = {
        {"empty", "", "\"Korast\""},
        {"no header", base.substr(7), "Korast"},
        {"truncated", base.substr(0, base.find(" 1 , 30")), "the file ends at line 12"},
        {"value count", with(" 0 , 60 , 2   X", " 0 , 60   X"), "line 4: expected 3 values"},
        {"not a number", with(" 5.9 , 3.23", " 5.9 , fast"), "line 6: 'fast' is not a number"},
        {"unknown defect", with(" 1 , 30   Defect", " 6 , 30   Defect"), "unknown defect type LDTY 6"},
        {"arrangement", with(" 11   UT", " 41   UT"), "unknown probe arrangement"},
        {"fractional code", with(" 1   Time Window Type", " 1.5   Time Window Type"), "LTTY must be a whole number"},
        {"immersion", with(" 1 , 0 , 0   Focus", " 4 , 0 , 0   Focus"), "immersion probes are not supported"},
        {"array", with(" 1 , 0 , 0   Focus", " -1 , 0 , 0   Focus"), "array probes"},
        {"weld", with(" No Weld Specified", " Some Weld"), "unknown weld"},
        {"trailing", base + " 1 , 2\n", "line 19: unexpected line after the weld lines"},
        {"accuracy", with(" 1   Accuracy", " 7   Accuracy"), "accuracy index must be 1 to 5"},
        {"bandwidth", with(" 1.25 , 1   Frequency", " 1.25 , 1e308   Frequency"), "line 8: BANDW lies beyond 10000"},
        {"defect position", with(" 0 , 0   X/Y", " 0 , -1e300   X/Y"), "line 17: YDEF lies beyond 1000000"},
        {"wave speed", with(" 5.9 , 3.23", " 5.9 , 3e9"), "line 6: CS lies beyond 1000"},
        {"scan end", with(" 0 , 60 , 2   X", " 0 , 1e10 , 2   X"), "line 4: XE lies beyond"},
        {"far too long", base + std::string(std::size_t{1} << 20, '\n'), "longer than 1048576 bytes"},
    };
    for (const auto& row : rows) {
        auto r = parse_input(row.text);
        EXPECT_FALSE(r.input) << row.name;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
    }
}

TEST(EngineGrid, WalksLikeTheResultsReader) {
    struct Row {
        double s, e, d;
        std::vector<std::int32_t> want;
    };
    // Fractions are dropped before the walk: 0.9 to 20.7 by 5.5 gives the same as 0 to 20 by 5,
    // and a step of 0.5 leaves nothing to walk. Negative steps are no plain descent: 5 to 20 by -5
    // gives -5 to -20, and 10 to -10 by -5 gives only -10.
    const Row rows[] = {
        {0, 20, 5, {0, 5, 10, 15, 20}},
        {0, -10, -5, {0, -5, -10}},
        {0.9, 20.7, 5.5, {0, 5, 10, 15, 20}},
        {20, 5, -5, {}},
        {10, -10, -5, {-10}},
        {5, 20, -5, {-5, -10, -15, -20}},
        {20, 0, 5, {}},
        {1, 1, 0.5, {}},
    };
    for (const auto& r : rows) EXPECT_EQ(axis_positions(r.s, r.e, r.d), r.want) << r.s << " " << r.e << " " << r.d;
}

// Values that pass the reader's ranges but meet at their extremes: every one ends, with a set-up
// or a reason, and none loops (the alarm ends a run that would).
TEST(EngineSetup, ExtremeValuesEndEitherWay) {
    // The rows change the parsed struct and not the text, so they also reach prepare with values
    // parse_input refuses, such as a bandwidth of 1e308.
    const auto base = parse_input(kDefaultInput);
    ASSERT_TRUE(base.input);
    struct Row {
        const char* name;
        void (*change)(EngineInput&);
    };
    const Row rows[] = {
        {"bandwidth without bound", [](EngineInput& in) { in.bandw = 1e308; }},
        {"frequency without bound", [](EngineInput& in) { in.freq = 1e308; }},
        {"tiny frequency", [](EngineInput& in) { in.freq = 1e-300, in.bandw = 1e-300; }},
        {"largest of the ranges", [](EngineInput& in) { in.freq = 1e4, in.bandw = 1e4, in.cs = 1e-3, in.dz = 1e6; }},
        {"slow sound, deep defect", [](EngineInput& in) { in.cs = 1e-300, in.dz = 1e6; }},
    };
    for (const auto& row : rows) {
        // A fresh copy for each row, so that the changes do not add up.
        EngineInput in = *base.input;
        row.change(in);
        ::alarm(30);
        // If the alarm set above goes off, its signal ends the whole test program and not just
        // this row. Clearing it afterwards keeps it from striking a later test.
        const SetupResult s = prepare(in);
        ::alarm(0);
        EXPECT_TRUE(s.setup || !s.error.empty()) << row.name;
        // A set-up that is accepted still has to be usable: time moves forward, and the sample
        // count stays bounded however extreme the input is.
        if (s.setup) {
            EXPECT_GT(s.setup->time.increment, 0) << row.name;
            EXPECT_LE(s.setup->time.samples, 200000u) << row.name;
        }
    }
}

// Positions keep their fractions here. The expected values are exact doubles, so three steps of
// 0.3 give 0.8999999999999999. In the row from 0.1 to 0.3 the last position lies a hair beyond the
// end and is still kept, so the end has a small tolerance. Equal start and end give that one
// position, where axis_positions gives none.
TEST(EngineGrid, FinerOrDescendingAxesWalkTheirOwnSteps) {
    struct Row {
        double s, e, d;
        std::vector<double> want;
    };
    const Row rows[] = {
        {0, 2, 0.5, {0, 0.5, 1, 1.5, 2}},
        {0, 1, 0.3, {0, 0.3, 0.6, 0.8999999999999999}},
        {0.1, 0.3, 0.1, {0.1, 0.2, 0.30000000000000004}},
        {2, 0, -0.5, {2, 1.5, 1, 0.5, 0}},
        {6, 0, -2, {6, 4, 2, 0}},          // the whole-millimetre walk has none here
        {5, 20, -5, {-5, -10, -15, -20}},  // where it has some, it is kept
        {0, 20, 5, {0, 5, 10, 15, 20}},
        {0, 2, -0.5, {}},
        {1, 1, 0.5, {1}},
    };
    for (const auto& r : rows) EXPECT_EQ(scan_positions(r.s, r.e, r.d, 1000), r.want) << r.s << " " << r.e << " " << r.d;
    // The last argument is a limit. The walk stops one position past it, so 1001 tells the caller
    // there are too many without building all 60001.
    EXPECT_EQ(scan_positions(0, 60, 0.001, 1000).size(), 1001u);
    // The distance of 4e9 does not fit a 32-bit integer although both ends do.
    EXPECT_EQ(scan_positions(-2e9, 2e9, 1, 1000).size(), 1001u);
}

// Set-ups at the edges of what the rules accept: each is computed.
TEST(EngineSetup, AcceptsWhatTheRulesAccept) {
    std::string base = kDefaultInput;
    struct Row {
        const char* name;
        std::string text;
        void (*check)(const veltrano::engine::Setup&);
    };
    // Expected counts include both ends: 60 / 0.5 + 1 is 121 and 40 / 0.25 + 1 is 161. A
    // calibration hole of size 0 is accepted and gives a reference of 0 instead of an error.
    const Row rows[] = {
        {"half-millimetre grid", replaced(replaced(base, " 0 , 60 , 2   X", " 0 , 60 , 0.5   X"), " -20 , 20 , 2   Y", " -20 , 20 , 0.25   Y"),
         [](const veltrano::engine::Setup& s) {
             EXPECT_EQ(s.xs.size(), 121u);
             EXPECT_EQ(s.xs[1], 0.5);
             EXPECT_EQ(s.ys.size(), 161u);
         }},
        {"descending grid", replaced(base, " 0 , 60 , 2   X", " 60 , 0 , -2   X"),
         [](const veltrano::engine::Setup& s) {
             // 60 down to 0 by 2 gives 31 positions in the order of travel, so the first is 60.
             ASSERT_EQ(s.xs.size(), 31u);
             EXPECT_EQ(s.xs.front(), 60);
             EXPECT_EQ(s.xs.back(), 0);
         }},
        {"input spectrum of one frequency", replaced(base, " -1   Spectrum (NFR)\n 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)",
                  " 0   Spectrum (NFR)\n 5 , 0 , 0 , 5   Frequencies (F1, F2, F3, F4)\n 100 , 100   Height of F2 and F3 (AF, BF)"),
         [](const veltrano::engine::Setup& s) { EXPECT_EQ(s.frequency, 5); }},
        {"input spectrum from high to low",
         replaced(base, " -1   Spectrum (NFR)\n 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)",
                  " 0   Spectrum (NFR)\n 10 , 8 , 4 , 2   Frequencies (F1, F2, F3, F4)\n 100 , 100   Height of F2 and F3 (AF, BF)"),
         [](const veltrano::engine::Setup& s) {
             // 6 is the middle between 8 and 4, and 4 is their distance, positive although the
             // frequencies were given in falling order.
             EXPECT_EQ(s.frequency, 6);
             EXPECT_EQ(s.bandwidth, 4);
         }},
        {"time increment 0", replaced(base, " 1   Time Window Type (LTTY)", " 2   Time Window Type (LTTY)\n 0 , 50 , 0   Time"),
         [](const veltrano::engine::Setup& s) {
             // An increment of 0 is replaced by a positive one. The window is made of whole
             // increments, so its end may fall short of 50 by up to one of them.
             EXPECT_GT(s.time.increment, 0);
             EXPECT_EQ(s.time.start, 0);
             EXPECT_GE(s.time.end(), 50 - s.time.increment);
         }},
        {"time window from its end to its start", replaced(base, " 1   Time Window Type (LTTY)", " 2   Time Window Type (LTTY)\n 50 , 10 , 0.5   Time"),
         [](const veltrano::engine::Setup& s) {
             // Start and end are swapped, and 40 / 0.5 + 1 gives the 81 samples.
             EXPECT_EQ(s.time.start, 10);
             EXPECT_EQ(s.time.samples, 81u);
         }},
        {"diffraction window with increment 0",
         replaced(base, " 1   Time Window Type (LTTY)", " 3   Time Window Type (LTTY)\n 0 , 0 , 20   Time X\n 0 , 0   Time"),
         [](const veltrano::engine::Setup& s) { EXPECT_GT(s.time.increment, 0); }},
        {"calibration hole of no size at no depth", replaced(base, " 0   Calibration Type (LCTY)", " 1   Calibration Type (LCTY)\n 0 , 0   Calibration"),
         [](const veltrano::engine::Setup& s) { EXPECT_EQ(s.reference, 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = parse_input(row.text);
        EXPECT_TRUE(parsed.input) << parsed.error;
        // A row that fails is skipped instead of ending the test, so the remaining rows still run.
        if (!parsed.input) continue;
        auto s = prepare(*parsed.input);
        EXPECT_TRUE(s.setup) << s.error;
        if (s.setup) row.check(*s.setup);
    }
}

TEST(EngineSetup, RefusesWhatTheModelCannotCompute) {
    std::string base = kDefaultInput;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = base;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Row {
        std::string text;
        const char* message;
    };
    // The grid row keeps each axis under its own limit of 100000 and fails only on the product,
    // 90001 times 201 or about 18 million points. The time row asks for about a billion samples.
    // The row from 10 to 0 has a step that leads away from its end, so no position exists.
    const Row rows[] = {
        {with(" 0 , 60 , 2   X", " 0 , 60 , 0   X"), "the X scan increment must not be 0"},
        {with(" 0 , 60 , 2   X", " 0 , 60 , 0.0001   X"), "more than 100000 positions"},
        {with(" 0 , 60 , 2   X", " 0 , 60 , -0.5   X"), "the X scan has no positions (start 0, end 60, increment -0.5)"},
        {with(" 0 , 60 , 2   X", " 10 , 0 , 2   X"), "the X scan has no positions"},
        {with(" 0 , 60 , 2   X", " -2000000000 , 2000000000 , 1   X"), "more than 100000 positions"},
        {replaced(with(" 0 , 60 , 2   X", " 0 , 90000 , 1   X"), " -20 , 20 , 2   Y", " -100 , 100 , 1   Y"),
         "grid has more than"},
        {with(" 5   Defect Diameter", " -5   Defect Diameter"), "must be positive"},
        {with(" 1 , 30   Defect", " 1 , 0   Defect"), "depth DZ must be positive"},
        {with(" 1.25 , 1   Frequency", " 0 , 1   Frequency"), "FREQ must be positive"},
        {with(" 45 , 180   Probe", " 90 , 180   Probe"), "beam angle"},
        {with(" 1   Time Window Type (LTTY)", " 2   Time Window Type (LTTY)\n 0 , 100000 , 0.0001   Time"), "samples"},
    };
    for (const auto& row : rows) {
        auto parsed = parse_input(row.text);
        // These texts have to parse, since the refusal under test belongs to prepare.
        ASSERT_TRUE(parsed.input) << parsed.error;
        auto s = prepare(*parsed.input);
        EXPECT_FALSE(s.setup) << row.message;
        EXPECT_NE(s.error.find(row.message), std::string::npos) << s.error;
    }
}
