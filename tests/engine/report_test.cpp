/*
 * Holds the engine's text report to the exact number formats and phrases its reader depends on.
 * Two tests give the number formatters chosen values and compare the text character by character.
 * The third takes a set-up down the whole chain: fixture text is parsed, prepared and built into a
 * report, with each step asserted before its result is dereferenced. The finished report is then
 * searched with regular expressions from two tables, one of phrases that may appear and one of
 * defect names, of which just one must appear.
 */
#include "engine/input.hpp"
#include "engine/model.hpp"
#include "engine/report.hpp"
#include "tests/engine/fixtures.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>

using namespace veltrano::engine;
namespace fx = veltrano::engine::testing;

// The second argument is the exact width of the result: a blank precedes each value, all values
// share one number of decimals, and blanks fill the rest. At width 25, three decimals take 23
// characters and two blanks follow; four decimals would need 26.
TEST(EngineReport, FitsValuesIntoTheirWindow) {
    EXPECT_EQ(*fit_values({5.9, 3.23}, 17), " 5.9000 3.2300   ");
    EXPECT_EQ(*fit_values({-100, 100, 2}, 25), " -100.000 100.000 2.000  ");
    EXPECT_EQ(*fit_values({45}, 6), " 45.00");
    EXPECT_EQ(*fit_values({-180}, 7), " -180.0");
    // Without decimals " -180" would fit in 6 characters, and " 123456789" in exactly 10, yet both
    // are expected to be refused: the shortest form accepted above keeps one decimal.
    EXPECT_FALSE(fit_values({-180}, 6));
    EXPECT_FALSE(fit_values({123456789}, 10));
}

// The mantissa lies from 0.1 up to 1 with four decimals, and zero gets exponent 00. 99.999 is the
// rounding case: 0.99999 rounds to 1.0000, so it has to be renormalised to 0.1000 with the
// exponent raised from 02 to 03.
TEST(EngineReport, MaximumOutputInExponentForm) {
    struct Row {
        double v;
        const char* text;
    };
    const Row rows[] = {
        {12.34, " 0.1234E+02"}, {0.05, " 0.5000E-01"}, {-3.185, " -0.3185E+01"}, {0, " 0.0000E+00"},
        {99.999, " 0.1000E+03"}, {-45.6, " -0.4560E+02"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(exponent_form(r.v), r.text);
        // The longest form is a negative value: blank, sign, six characters of mantissa and four
        // of exponent make 12.
        EXPECT_LE(exponent_form(r.v).size(), 12u);
    }
}

namespace {

// Every phrase the results reader looks for, and the defect phrases that select a kind.
const char* const kPhrases[] = {
    "The component's compressional and shear wavespeeds are:",
    "Scan along x axis, start, end and increment\r\n.+\\(0 is above the defect\\):",
    "Scan along y axis, start, end and increment\r\n.+\\(0 is above the defect\\):",
    "Frequency and bandwidth:",
    "Couplant \\(0=fluid, 1=glued\\):",
    "Calibration by.+with diameter and depth:",
    "The number of frequencies used are:",
    "The time start, end, and increment:",
    "The accuracy index is:",
    ".True. probe angle:",
    "Uncalibrated maximum output signal in dB:",
    "(SV type with beam angle:|SH type with beam angle:|L type with beam angle:)",
    "(Elliptic probe with axes in x and y dirs:|Rectangular probe with sides in x and y dirs:)",
    "Probe rotation counterclockwise relative x direction:",
    "Probe divided into nr of elements in x and y dir:",
    "Near field length and wavelength:",
    "Immersion probe in a fluid with wave speed:",
    "and density ratio to the solid component:",
    "Distance between probe and component:",
    "Euler angles \\(zyz\\) of probe orientation:",
    "The x- and y- coordinates of the defect centre are:",
    "The depth to the centre of the defect is:",
    "Defect is .+ with diameter:",
    "Defect is an elastic sphere with diameter, rel. density, and compressional\r\nand shear wavespeeds:",
    "Defect is a penny-shaped crack with diameter:",
    "Euler angles for defect tilt and skew, etha, phi:",
    "Defect is a spheroidal cavity with axes:",
    "Defect is a rectangular open crack with sides and tilt from vertical:",
    "Defect is a strip-like open crack with width and tiltfrom vertical:",
    "Defect is a side-drilled hole with diameter:",
    "The depth to the back surface is:",
    "The width of the crack is:",
    "The crack is tilted from the vertical with the angle:",
    "The back surface is tilted from the horisontal with the angle:",
};
// The order matters: a row's `kind` in the test below is an index into this table.
const char* const kKinds[] = {
    "Defect is a spherical cavity",      "Defect is an elastic sphere",       "Defect is a penny-shaped crack",
    "Defect is a spheroidal cavity",     "Defect is a rectangular open crack", "Defect is a strip-like open crack",
    "Defect is a side-drilled hole",     "Defect is a surface-breaking strip-like open crack",
};

// Counts matches that don't overlap: FindAndConsume moves `in` past each match, so the loop ends
// because every pattern used here takes up at least one character. A dot doesn't match a line
// feed, so ".+" stays within its line.
int count(const std::string& text, const char* pattern) {
    RE2 re(pattern);
    EXPECT_TRUE(re.ok()) << pattern;
    re2::StringPiece in(text);
    int n = 0;
    while (RE2::FindAndConsume(&in, re)) ++n;
    return n;
}

}  // namespace

// Each phrase stands at most once, so the reader's first match is the one meant, and only the
// set-up's own defect kind is named.
TEST(EngineReport, EveryPhraseAtMostOnceAndOnlyTheSetUpsKind) {
    struct Row {
        int ldty, ls, kind;
    };
    // Codes that differ in their tens digit can share a kind: 5, 15, 25 and 35 all give 4, the
    // rectangular crack.
    const Row rows[] = {{1, 1, 0}, {11, 3, 0}, {2, 1, 1},  {12, 2, 1}, {3, 1, 2},  {13, 3, 2}, {4, 1, 3},
                        {14, 1, 3}, {5, 1, 4}, {35, 3, 4}, {25, 1, 4}, {7, 1, 5},  {37, 2, 5}, {27, 1, 5},
                        {8, 1, 6},  {8, 3, 6}, {19, 1, 7}, {19, 3, 7}, {17, 1, 5}, {15, 1, 4}};
    for (const auto& r : rows) {
        fx::SetupCase c;
        c.ldty = r.ldty;
        c.ls = r.ls;
        c.rx_imode = 2;
        // Calibration is switched on for the rows with `ls` 3 alone, so the last check of the loop
        // sees both a report with the calibration line and one without it.
        c.lcty = r.ls == 3 ? 1 : 0;
        auto parsed = parse_input(fx::build_input(c));
        ASSERT_TRUE(parsed.input) << parsed.error;
        auto prepared = prepare(*parsed.input);
        ASSERT_TRUE(prepared.setup) << prepared.error;
        auto report = build_report("Qlion6", *parsed.input, *prepared.setup, -3.2);
        ASSERT_TRUE(report.text) << report.error;
        const std::string& t = *report.text;
        // Zero matches are fine here, since many phrases belong to one defect or probe kind; a
        // second match is what fails.
        for (const char* p : kPhrases) EXPECT_LE(count(t, p), 1) << "LDTY " << r.ldty << ": " << p;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(count(t, kKinds[k]), k == r.kind ? 1 : 0) << "LDTY " << r.ldty << ": " << kKinds[k];
        EXPECT_EQ(count(t, "[^\r]\n"), 0) << "every line ends in CR LF";
        EXPECT_EQ(count(t, "Calibration by"), c.lcty ? 1 : 0);
    }
}
