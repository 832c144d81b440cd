#pragma once
// The engine input file "qliondat": a conditional sequence of value lines, each line's presence
// decided by values read before it. Reading follows that order exactly and keeps every value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano::engine {

struct ProbeInput {
    int imode = 0;     // tens digit: focus (0 none, 1 line, 2 point); units: wave (1 SH, 2 SV, 3 L)
    int insty = 0;     // wave suppression
    double coup = 0;   // couplant: 0 fluid, 1 glued
    double pga = 0;    // beam angle from the vertical, degrees
    double psi = 0;    // beam direction in the scan plane from +X, degrees
    int isha = 0;      // 1/-1 rectangular, 2/-2 elliptic; negative: element numbers follow
    double pa = 0, pb = 0;      // extent in x and y, mm
    double nawx = 0, nawy = 0;  // element numbers (only when isha < 0)
    double foc = 0;             // focal distance (only when focused)

    int wave() const { return imode % 10; }
    int focus() const { return imode / 10; }
};

enum class Weld { None, Parameters, HardMeasurement };

struct EngineInput {
    int ls = 0;  // 1 pulse echo, 2 tandem, 3 separate
    int lp = 0;
    double xs = 0, xe = 0, xi = 0;
    double ys = 0, ye = 0, yi = 0;
    double cp = 0, cs = 0;
    double dba = 0;
    int nfr = 0;  // -1 cosine square, 1 monochromatic, 0 input spectrum
    double freq = 0, bandw = 0;
    double f1 = 0, f2 = 0, f3 = 0, f4 = 0, af = 0, bf = 0;
    int ltty = 1;  // 1 automatic (also when the file has no window line), 2 given, 3 diffraction point
    double ts = 0, te = 0, ti = 0;
    double xd = 0, yd = 0, zd = 0;
    ProbeInput tx;
    std::optional<ProbeInput> rx;  // present for tandem and separate probes
    double xsep = 0, ysep = 0;
    int ldty = 0;
    double dz = 0, da = 0, db = 0, a = 0, b = 0;
    double drr = 0, cpi = 0, csi = 0, dbi = 0;
    double etha = 0, phi = 0;
    int ldc = 0;
    double dc = 0, dac = 0;
    double ps = 0, et = 0, bz = 0, epsi = 0, lz = 0;
    std::optional<double> del;  // the uncommented line a negative DA brings
    int lcty = 0;
    double ca = 0, cz = 0;
    int ia = 0;
    double xdef = 0, ydef = 0;
    Weld weld = Weld::None;
    double b1 = 0, b2 = 0, b3 = 0, t1 = 0, t2 = 0;
    double calb2a = 0, calb2d = 0, calb2z = 0;
    double lq = 0, t0 = 0, nn = 0, cc = 0, d0 = 0, ra = 0, tmp = 0, kk = 0, q = 0, aa = 0, k0 = 0;
    double hmt0 = 0, hmt1 = 0, hmx1 = 0, hmx2 = 0, hmy1 = 0, hmy2 = 0, hmd0 = 0, hmd1 = 0;
};

// Defect families by code.
enum class DefectKind {
    SphericalCavity,
    ElasticInclusion,
    CircularCrack,
    SpheroidalCavity,
    RectangularCrack,
    StripCrack,
    SideDrilledHole,
    SurfaceBreakingStrip,
};
std::optional<DefectKind> defect_kind(int ldty);
bool has_backwall(int ldty);   // 11..17 and 37
bool has_roughness(int ldty);  // 25, 27, 35, 37

// The longest input read. A real set-up takes a few kilobytes; the limit keeps an input that is
// no set-up at all (a huge or endless file) from costing the memory of all its lines.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 20;
// Why such an input is refused: "longer than <limit> bytes, ...".
std::string too_long_message();

struct ParseResult {
    std::optional<EngineInput> input;
    std::string error;  // set when input is empty
};

// Reads the whole file text (at most kMaxInputBytes). Every failure names the line it met.
ParseResult parse_input(std::string_view text);

}  // namespace veltrano::engine
