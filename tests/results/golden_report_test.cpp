// Whole reports through the loader: every probe combination with every defect kind, the
// metadata answer compared byte for byte.

#include <gtest/gtest.h>

#include "tests/results/results_fixture.hpp"

namespace veltrano::results::testing {
namespace {

// One building block of a report together with the JSON it must produce. `name` only labels
// failures.
struct Part {
    const char* name;
    // Appended as it stands to the shared report, so it carries its own line ends; empty adds
    // nothing.
    std::string lines;
    std::string json;  // for a probe part: "waveProperties":...,"immersionProperties":...
};

// These strings are built at run time in order of declaration, and kProbes and kDefects below are
// put together from them. Moved above them, the lists would read strings not yet constructed.
const std::string kCentre = " The x- and y- coordinates of the defect centre are:   1.5  -2.5\r\n";
const std::string kDepth = " The depth to the centre of the defect is:  20.0\r\n";
const std::string kEulers = " Euler angles for defect tilt and skew, etha, phi:  10.0  20.0\r\n";
// Ends in a comma, so another member has to follow it in each defect object.
const std::string kPosition = R"("position":{"x":1.5,"y":-2.5},)";
// The numbers are written from the parsed values, not copied from the report: "1.480" there
// becomes 1.48 here, and whole values keep one decimal, as in 25.0.
const std::string kImmersionJson =
    R"({"fluidWavespeed":1.48,"densityRatio":0.127,"distance":25.0,"eulers":{"x":0.0,"y":20.0,"z":-90.0}})";
const std::string kImmersionLines = crlf({
    " Immersion probe in a fluid with wave speed:   1.480",
    " and density ratio to the solid component:   0.127",
    " Distance between probe and component:   25.0",
    " Euler angles (zyz) of probe orientation:   0.0  20.0  -90.0",
});

const std::vector<Part> kProbes = {
    {"no probe kind", "", R"("waveProperties":null,"immersionProperties":null)"},
    {"L probe with every optional line",
     crlf({
         " L type with beam angle:  60.0",
         " Elliptic probe with axes in x and y dirs:   12.5   8.0",
         " Probe rotation counterclockwise relative x direction:  90.0",
         " Probe divided into nr of elements in x and y dir:  4  2",
         " Near field length and wavelength:  9.51  1.31",
     }),
     R"("waveProperties":{"typeOfProbe":3,"angle":60.0,"elements":{"x":4.0,"y":2.0},"size":{"x":12.5,"y":8.0},)"
     R"("rotation":90.0,"nearfield":{"length":9.51,"wavelength":1.31}},"immersionProperties":null)"},
    {"immersion probe", kImmersionLines, R"("waveProperties":null,"immersionProperties":)" + kImmersionJson},
    {"SH probe without optional lines, and immersion",
     crlf({
         " SH type with beam angle:  70.0",
         " Rectangular probe with sides in x and y dirs:   10.0   10.0",
     }) + kImmersionLines,
     R"("waveProperties":{"typeOfProbe":2,"angle":70.0,"elements":{"x":0.0,"y":0.0},"size":{"x":10.0,"y":10.0},)"
     R"("rotation":0.0,"nearfield":{"length":0.0,"wavelength":0.0}},"immersionProperties":)" + kImmersionJson},
};

// Each defect part with its index among the eight defect members.
struct DefectPart {
    Part part;
    // Index into kDefectKeys; defect_json puts the part's JSON under that key.
    int member;
};

// All kinds share the centre line, and all but the last the depth line; the surface-breaking crack
// takes its "depth" from the back surface line instead. Its "-0.0" must keep the sign in the JSON.
// The order matters to TwoDefectKindsFillTheirOwnPlaces, which picks the side-drilled hole as
// kDefects[6].
const std::vector<DefectPart> kDefects = {
    {{"spherical cavity", kCentre + kDepth + " Defect is a spherical cavity with diameter:  2.0\r\n",
      "{" + kPosition + R"("depth":20.0,"diameter":2.0})"},
     0},
    {{"elastic sphere",
      kCentre + kDepth +
          crlf({" Defect is an elastic sphere with diameter, rel. density, and compressional",
                "and shear wavespeeds:  2.000  1.100  2.700  1.300"}),
      "{" + kPosition + R"("depth":20.0,"diameter":2.0,"density":1.1,"wavespeedCompressional":2.7,"wavespeedShear":1.3})"},
     1},
    {{"penny-shaped crack", kCentre + kDepth + " Defect is a penny-shaped crack with diameter:  4.0\r\n" + kEulers,
      "{" + kPosition + R"("depth":20.0,"diameter":4.0,"eulers":{"x":10.0,"y":20.0}})"},
     2},
    {{"spheroidal cavity", kCentre + kDepth + " Defect is a spheroidal cavity with axes:  2.0  3.0\r\n" + kEulers,
      "{" + kPosition + R"("depth":20.0,"axes":{"x":2.0,"y":3.0},"eulers":{"x":10.0,"y":20.0}})"},
     3},
    {{"rectangular crack",
      kCentre + kDepth + " Defect is a rectangular open crack with sides and tilt from vertical:  4.0  2.0  15.0\r\n",
      "{" + kPosition + R"("depth":20.0,"sides":{"x":4.0,"y":2.0},"tilt":15.0})"},
     4},
    {{"strip-like crack",
      kCentre + kDepth + " Defect is a strip-like open crack with width and tiltfrom vertical:  3.0  10.0\r\n",
      "{" + kPosition + R"("depth":20.0,"width":3.0,"tilt":10.0})"},
     5},
    {{"side-drilled hole", kCentre + kDepth + " Defect is a side-drilled hole with diameter:  1.5\r\n",
      "{" + kPosition + R"("depth":20.0,"diameter":1.5})"},
     6},
    {{"surface-breaking crack",
      kCentre + crlf({" Defect is a surface-breaking strip-like open crack",
                      " The depth to the back surface is:  30.0", " The width of the crack is:  5.0",
                      " The crack is tilted from the vertical with the angle:  10.0",
                      " The back surface is tilted from the horisontal with the angle:  -0.0"}),
      "{" + kPosition + R"("depth":30.0,"width":5.0,"verticalTilt":10.0,"horizontalTilt":-0.0})"},
     7},
};

// The order is that of the members in the metadata answer. As the comparison is byte for byte,
// swapping two keys breaks each golden test, and the `member` numbers in kDefects would have to
// move along.
const char* const kDefectKeys[] = {"spherical_cavity", "spherical_inclusion", "circular_crack",
                                   "spheroidal_cavity", "rectangular_crack", "strip_like_crack",
                                   "side_drilled_hole", "surface_breaking_strip_like_crack"};

// The defect object with `present[i]` in member i's place, null elsewhere.
std::string defect_json(const std::vector<std::pair<int, std::string>>& present) {
    // All eight keys are written whether or not a defect is present. Should `present` name a
    // member twice, the later entry wins.
    std::string out = "{";
    for (int i = 0; i < 8; ++i) {
        if (i) out += ",";
        out += "\"" + std::string(kDefectKeys[i]) + "\":";
        std::string value = "null";
        for (const auto& [member, json] : present) {
            if (member == i) value = json;
        }
        out += value;
    }
    return out + "}";
}

// The fixed values are those of the shared report, except amplitude and samples, which repeat the
// 2.5 and 4 given to cscan_floats in write_grid_files and have to change together with them.
// `probe_json` holds two bare members without surrounding braces or commas, because the text
// around it supplies both.
std::string expected_metadata(const std::string& probe_json, const std::string& defect) {
    return R"({"wavespeeds":{"compressional":5.9,"shear":3.2},)"
           R"("coordinates":{"x":{"start":-10.0,"end":10.0,"increment":5.0},"y":{"start":0.0,"end":-10.0,"increment":-5.0}},)"
           R"("probe":{"frequency":2.25,"bandwidth":1.5,"couplant":1.0,"trueAngle":45.5,)" +
           probe_json + R"(,"focalDistance":null},"defect":)" + defect +
           R"(,"calibration":{"diameter":3.0,"depth":20.0},"frequencies":64.0,)"
           R"("timegate":{"start":0.1,"end":10.0,"increment":0.5},"accuracy":3.0,"maxOutput":12.34,)"
           R"("amplitude":2.5,"samples":4})";
}

// A folder whose float files fit the shared part's 5 x 3 grid with 4 samples per A-scan.
void write_grid_files(const TempFolder& folder) {
    // The grid follows from the coordinates in expected_metadata: x from -10 to 10 in steps of 5
    // gives 5 points, y from 0 to -10 in steps of -5 gives 3. That makes 15 C-scan values, and 15
    // * 4 = 60 A-scan samples in the next line.
    folder.write_floats("utKorast-C.dat", cscan_floats(5, 4, 2.5f, std::vector<float>(15, 1.0f)));
    folder.write_floats("utKorast-A.dat", std::vector<float>(60, 0.5f));
}

// Gives std::nullopt when the load succeeds, otherwise the error. The caller passes `loaded` in
// because the metadata is read from it after this call, when the folder object is already gone.
std::optional<std::string> load_report(Loaded& loaded, const std::string& report) {
    TempFolder folder;
    folder.write("utKorast.txt", report);
    write_grid_files(folder);
    return loaded.load(folder.str());
}

// Four probe parts times eight defect parts make 32 reports. A new Loaded for each keeps values of
// one report from showing up in the next answer.
TEST(GoldenReport, EveryProbeCombinationWithEveryDefectKind) {
    for (const Part& probe : kProbes) {
        for (const DefectPart& defect : kDefects) {
            SCOPED_TRACE(std::string(probe.name) + " / " + defect.part.name);
            Loaded loaded;
            // A failed load ends the whole test, as comparing the metadata would then say nothing;
            // a mere mismatch below lets the other combinations run.
            ASSERT_EQ(load_report(loaded, shared_report() + probe.lines + defect.part.lines), std::nullopt);
            EXPECT_EQ(loaded.metadata(),
                      expected_metadata(probe.json, defect_json({{defect.member, defect.part.json}})));
        }
    }
}

// kProbes[0] adds no lines, so the report is the shared part alone.
TEST(GoldenReport, NoDefectPhraseLeavesEveryDefectNull) {
    Loaded loaded;
    ASSERT_EQ(load_report(loaded, shared_report() + kProbes[0].lines), std::nullopt);
    EXPECT_EQ(loaded.metadata(), expected_metadata(kProbes[0].json, defect_json({})));
}

TEST(GoldenReport, TwoDefectKindsFillTheirOwnPlaces) {
    Loaded loaded;
    // The hole's part comes first and brings the only centre and depth lines, so both objects are
    // expected to carry the same position and depth.
    const std::string report = shared_report() + kDefects[6].part.lines +
                               " Defect is a spherical cavity with diameter:  2.0\r\n";
    ASSERT_EQ(load_report(loaded, report), std::nullopt);
    // The cavity's "Defect is .+ with diameter:" is read at its first occurrence, the hole's line.
    EXPECT_EQ(loaded.metadata(),
              expected_metadata(kProbes[0].json, defect_json({{0, "{" + kPosition + R"("depth":20.0,"diameter":1.5})"},
                                                              {6, kDefects[6].part.json}})));
}

// Numbers start at zero, while the optional parts, trueAngle among them, start as null.
// expected_metadata cannot be used here, since its fixed values come from a loaded report.
TEST(GoldenReport, StartValueBeforeAnyLoad) {
    Loaded loaded;
    EXPECT_EQ(loaded.metadata(),
              R"({"wavespeeds":{"compressional":0.0,"shear":0.0},)"
              R"("coordinates":{"x":{"start":0.0,"end":0.0,"increment":0.0},"y":{"start":0.0,"end":0.0,"increment":0.0}},)"
              R"("probe":{"frequency":0.0,"bandwidth":0.0,"couplant":0.0,"trueAngle":null,"waveProperties":null,)"
              R"("immersionProperties":null,"focalDistance":null},"defect":)" +
                  defect_json({}) +
                  R"(,"calibration":{"diameter":0.0,"depth":0.0},"frequencies":0.0,)"
                  R"("timegate":{"start":0.0,"end":0.0,"increment":0.0},"accuracy":0.0,"maxOutput":0.0,)"
                  R"("amplitude":0.0,"samples":0})");
}

}  // namespace
}  // namespace veltrano::results::testing
