// Applying single identifier records: windows, messages, value texts and the setters' rules.

#include <gtest/gtest.h>

#include <cmath>

#include "src/results/identifiers/identifier_record.hpp"
#include "src/results/interfaces.hpp"
#include "tests/results/results_fixture.hpp"

namespace veltrano::results {
namespace {

// Fixes the size of each group, in the order shared, two probe groups, eight defect groups. The
// row counts in the KindDetection test are sums of these sizes, so a record added to a group
// changes both tests.
TEST(IdentifierTable, HoldsFortyNineRecordsInElevenGroups) {
    const std::vector<std::size_t> sizes = {
        shared_records().size(), swl_records().size(), immersion_records().size(), sc_records().size(),
        esi_records().size(),    cc_records().size(),  sphc_records().size(),      rc_records().size(),
        slc_records().size(),    sdh_records().size(), sbsl_records().size()};
    EXPECT_EQ(sizes, (std::vector<std::size_t>{11, 6, 4, 3, 3, 4, 4, 3, 3, 3, 5}));
    std::size_t total = 0;
    for (std::size_t s : sizes) total += s;
    EXPECT_EQ(total, 49u);
}

// Shorthand for the cases below, which pick rows by position: reordering the shared records would
// silently pair their reports with other identifiers.
const IdentifierRecord& shared_row(std::size_t i) { return shared_records()[i]; }

// One report text applied to one record, starting from fresh metadata.
struct ApplyCase {
    const char* name;
    const IdentifierRecord* record;
    std::string report;
    // std::nullopt stands for success, which includes an optional record that was skipped.
    std::optional<std::string> error;
    std::string expected_json_part;  // a piece the metadata JSON must then contain
};

// A record finds its identifier, then looks for values only in a short window behind it. For the
// frequency record the window is 15 characters: in "  2.25   1.56789" it ends after "1.5678",
// which is the value read. In "  2.25   10001.5" it ends on the point, so the second number has no
// decimals and the match fails.
TEST(ApplyRecord, WindowsPatternsAndMessages) {
    const std::vector<ApplyCase> cases = {
        {"LF-only lines miss the CR LF identifier", &shared_row(1),
         " Scan along x axis, start, end and increment\n  x (0 is above the defect):  -10.0  10.0  5.0\n",
         R"(Failed to find identifier 'Scan along x axis, start, end and increment\r\n.+\(0 is above the defect\):' in the provided path)",
         ""},
        {"first occurrence only", &shared_row(3), "Frequency and bandwidth: 1.0 2.0\nFrequency and bandwidth: 3.0 4.0\n",
         std::nullopt, R"("frequency":1.0,"bandwidth":2.0)"},
        {"value beyond the window is not seen", &shared_row(8), "The accuracy index is:  7", 
         R"(Failed to match 1 fields at 'The accuracy index is:' with pattern '\d+{1}')", ""},
        {"number cut by the window end is read by its leading part", &shared_row(3),
         "Frequency and bandwidth:  2.25   1.56789", std::nullopt, R"("frequency":2.25,"bandwidth":1.5678)"},
        {"no digit after the point inside the window", &shared_row(3), "Frequency and bandwidth:  2.25   10001.5",
         "Failed to match 2 fields at 'Frequency and bandwidth:' with pattern '-?\\d+\\.\\d+'", ""},
        {"repeated repetition reads digits", &shared_row(6), "The number of frequencies used are: 1234", std::nullopt,
         R"("frequencies":123.0)"},
        {"exponent form of the maximum output", &shared_row(10), "Uncalibrated maximum output signal in dB:  0.5E-01",
         std::nullopt, R"("maxOutput":0.05)"},
        {"optional record without its phrase is skipped", &shared_row(10), "nothing here", std::nullopt,
         R"("maxOutput":0.0)"},
        {"optional true angle absent stays null", &shared_row(9), "no angle", std::nullopt, R"("trueAngle":null)"},
        {"either point of the true-angle phrase matches any character", &shared_row(9), "[True] probe angle: -12.5",
         std::nullopt, R"("trueAngle":-12.5)"},
        {"phrase at the very end of the text", &shared_row(3), "Frequency and bandwidth: 1.5",
         "Failed to match 2 fields at 'Frequency and bandwidth:' with pattern '-?\\d+\\.\\d+'", ""},
        {"window ending inside a multi-byte character", &shared_row(3), "Frequency and bandwidth: 1.5 2.5 \xc3\xa9\xc3\xa9\xc3\xa9",
         std::nullopt, R"("frequency":1.5,"bandwidth":2.5)"},
        {"a maximum output that overflows is written null", &shared_row(10),
         "Uncalibrated maximum output signal in dB:  0.5E+99", std::nullopt, R"("maxOutput":null)"},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResultMetadata m;
        // A written and a skipped record both give std::nullopt here; only the JSON check below
        // tells them apart, by a start value such as "maxOutput":0.0 left in place.
        EXPECT_EQ(apply_record(c.report, *c.record, m), c.error);
        if (!c.expected_json_part.empty()) {
            EXPECT_NE(to_json(m).find(c.expected_json_part), std::string::npos) << to_json(m);
        }
    }
}

// Values out of range do not fail: 1e60 is above the largest float, about 3.4e38, and becomes
// infinity with its sign, while 1e-61 is below the smallest and becomes 0.
TEST(ValueText, ReadsTheNearestFloat) {
    EXPECT_EQ(read_f32("0.1"), 0.1f);
    EXPECT_EQ(read_f32("-2.5"), -2.5f);
    EXPECT_EQ(read_f32(".5"), 0.5f);
    EXPECT_EQ(read_f32("1" + std::string(60, '0') + ".0"), INFINITY);
    EXPECT_EQ(read_f32("-1" + std::string(60, '0')), -INFINITY);
    EXPECT_EQ(read_f32("0." + std::string(60, '0') + "1"), 0.0f);
}

// Making waveProperties present is the work of detect_probe_kinds. A setter that finds it absent
// drops its value, so rows applied before detection have no effect.
TEST(ApplyRecord, ProbeSettersWriteOnlyWhilePresent) {
    ResultMetadata m;
    const std::string report = "SV type with beam angle:  45.0\nProbe divided into nr of elements in x and y dir: 10 2\n";
    for (const IdentifierRecord& r : swl_records()) {
        (void)apply_record(report, r, m);
    }
    EXPECT_FALSE(m.probe.waveProperties.has_value());  // no setter makes it present

    m.probe.waveProperties.emplace();
    EXPECT_EQ(apply_record(report, swl_records()[0], m), std::nullopt);
    EXPECT_EQ(apply_record(report, swl_records()[1], m), std::nullopt);
    // "10" and "2" give three single digits: the optional record is skipped.
    EXPECT_EQ(apply_record(report, swl_records()[4], m), std::nullopt);
    EXPECT_EQ(m.probe.waveProperties->typeOfProbe, 1u);
    EXPECT_EQ(m.probe.waveProperties->angle, 45.0f);
    // The skipped record leaves the start values; neither a partial nor a wrong pair is stored.
    EXPECT_EQ(m.probe.waveProperties->elements.x, 0.0f);
    EXPECT_EQ(m.probe.waveProperties->elements.y, 0.0f);
}

// The pattern wants exactly three digits after the point. "2.00" has two, so only three of the
// four fields match and the record fails. "2.0005" matches by its first three decimals and is read
// as 2.000.
TEST(ApplyRecord, ElasticSphereNeedsThreeDecimals) {
    const IdentifierRecord& sphere = esi_records()[2];
    const std::string phrase =
        "Defect is an elastic sphere with diameter, rel. density, and compressional\r\nand shear wavespeeds:";
    ResultMetadata m;
    m.defect.spherical_inclusion.emplace();
    // The message shows the identifier as pattern text, with a written-out \r\n instead of a real
    // line break, hence the doubled backslashes.
    EXPECT_EQ(apply_record(phrase + " 2.00 1.100 2.700 1.300", sphere, m),
              "Failed to match 4 fields at 'Defect is an elastic sphere with diameter, rel. density, and "
              "compressional\\r\\nand shear wavespeeds:' with pattern '-?\\d+\\.\\d{3}'");
    EXPECT_EQ(apply_record(phrase + " 2.0005 1.100 2.700 1.300", sphere, m), std::nullopt);
    EXPECT_EQ(m.defect.spherical_inclusion->diameter, 2.0f);
}

// The same phrase belongs to two groups, and each group's row writes to its own defect only. An
// absent target is no error.
TEST(ApplyRecord, EulerPhraseFillsEachGroupsOwnDefect) {
    const std::string report = "Euler angles for defect tilt and skew, etha, phi:  10.0  20.0";
    ResultMetadata m;
    m.defect.spheroidal_cavity.emplace();
    EXPECT_EQ(apply_record(report, cc_records()[3], m), std::nullopt);  // circular crack absent: no change
    EXPECT_EQ(apply_record(report, sphc_records()[3], m), std::nullopt);
    EXPECT_FALSE(m.defect.circular_crack.has_value());
    EXPECT_EQ(m.defect.spheroidal_cavity->eulers.y, 20.0f);
}

TEST(ApplyRecord, HundredKilobyteLineIsHandled) {
    const std::string line(100 * 1024, 'x');
    ResultMetadata m;
    // ".+" spans the long line without running out of stack.
    EXPECT_EQ(apply_record("Calibration by" + line + "with diameter and depth: 3.0 4.0", shared_row(5), m), std::nullopt);
    EXPECT_EQ(m.calibration.depth, 4.0f);
    // The window holds only the start of the endless number, a blank and 14 nines without a point,
    // so this ends in an ordinary match error.
    EXPECT_EQ(apply_record("Frequency and bandwidth: " + std::string(100 * 1024, '9') + ".5 1.0", shared_row(3), m),
              "Failed to match 2 fields at 'Frequency and bandwidth:' with pattern '-?\\d+\\.\\d+'");
}

// What both detectors must leave behind for one report text: the kinds made present and the number
// of rows collected.
struct DetectCase {
    const char* name;
    std::string report;
    bool wave;
    bool immersion;
    std::vector<bool> defects;
    // Counts the 11 shared rows too: SH with immersion gives 11 + 6 + 4 = 21, the surface-breaking
    // crack 11 + 5 = 16.
    std::size_t rows;
};

TEST(KindDetection, RecognisesProbeAndDefectPhrases) {
    using F = std::vector<bool>;
    const F none(8, false);
    // Expected flags with just defect `i` set; the index follows the order in which `present` is
    // filled in the loop below.
    auto only = [](int i) {
        F f(8, false);
        f[static_cast<std::size_t>(i)] = true;
        return f;
    };
    const std::vector<DetectCase> cases = {
        {"SH and immersion", "SH type with beam angle: Immersion probe in a fluid with wave speed:", true, true, none, 21},
        {"L alone", "L type with beam angle:", true, false, none, 17},
        {"nothing", "a report", false, false, none, 11},
        {"case-sensitive", "defect is a spherical cavity", false, false, none, 11},
        {"surface-breaking is its own kind", "Defect is a surface-breaking strip-like open crack", false, false, only(7), 16},
        {"spherical", "Defect is a spherical cavity", false, false, only(0), 14},
        {"spheroidal", "Defect is a spheroidal cavity", false, false, only(3), 15},
        {"rough strip crack selects nothing", "Defect is a strip-like open rough crack", false, false, none, 11},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        // The detectors take a path and read the report themselves, so each text has to go through
        // a real file.
        folder.write("utKorast.txt", c.report);
        const std::string path = (folder.path() / "utKorast.txt").string();
        ResultMetadata m;
        RowList rows;
        // The shared rows go in first, then both detectors append the groups of the kinds they
        // find to the same list.
        append_group(rows, shared_records());
        EXPECT_EQ(detect_probe_kinds(path, m, rows), std::nullopt);
        EXPECT_EQ(detect_defect_kinds(path, m, rows), std::nullopt);
        EXPECT_EQ(m.probe.waveProperties.has_value(), c.wave);
        EXPECT_EQ(m.probe.immersionProperties.has_value(), c.immersion);
        const F present = {m.defect.spherical_cavity.has_value(), m.defect.spherical_inclusion.has_value(),
                           m.defect.circular_crack.has_value(), m.defect.spheroidal_cavity.has_value(),
                           m.defect.rectangular_crack.has_value(), m.defect.strip_like_crack.has_value(),
                           m.defect.side_drilled_hole.has_value(),
                           m.defect.surface_breaking_strip_like_crack.has_value()};
        EXPECT_EQ(present, c.defects);
        EXPECT_EQ(rows.size(), c.rows);
    }
}

// An invalid byte at the end, a missing file and a folder all give the same message. The first
// file does hold a known phrase, yet no rows may be added on failure.
TEST(KindDetection, UnreadableReport) {
    testing::TempFolder folder;
    folder.write("bad.txt", "Defect is a spherical cavity \xff");
    ResultMetadata m;
    RowList rows;
    EXPECT_EQ(detect_probe_kinds((folder.path() / "bad.txt").string(), m, rows), std::string(kReportUnreadable));
    EXPECT_EQ(detect_defect_kinds((folder.path() / "missing.txt").string(), m, rows), std::string(kReportUnreadable));
    EXPECT_EQ(detect_defect_kinds(folder.str(), m, rows), std::string(kReportUnreadable));  // a folder
    EXPECT_TRUE(rows.empty());
}

// The accepted text has sequences of one to four bytes. The rejected ones are, in order, two
// overlong forms, a surrogate, a value beyond U+10FFFF, a lead byte without its continuation, a
// lone continuation byte, and a byte that UTF-8 never uses.
TEST(Utf8, RejectsMalformedSequences) {
    EXPECT_TRUE(valid_utf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3", "\x80", "\xff"}) {
        EXPECT_FALSE(valid_utf8(bad)) << bad;
    }
}

}  // namespace
}  // namespace veltrano::results
