/*
 * Turns the input and the derived set-up into the text report, line by line. build_report appends
 * to a single Report, so the order of its calls is the order of the lines. Numbers become text
 * padded to the window of their phrase. Where they don't fit, an optional line is dropped and a
 * required one records an error. Building runs to the end either way; only there is it decided
 * whether the caller gets text or error.
 */
#include "engine/report.hpp"

#include <charconv>
#include <cmath>

namespace veltrano::engine {

namespace {

// When the digits need more than 64 bytes, to_chars sets r.ptr to the end of the buffer. The
// content then means nothing, but at 64 bytes it exceeds the windows used here (32 at most), so
// the length checks reject it.
std::string fixed(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string pad(std::string s, std::size_t window) {
    if (s.size() < window) s.append(window - s.size(), ' ');
    return s;
}

// Keeps the first error only. Lines may still be added after it, so error_ must be looked at
// before text_ is used.
class Report {
public:
    void line(std::string_view s) {
        text_.append(s);
        text_.append("\r\n");
    }
    // A phrase and its values; a required one that cannot carry them fails the report.
    void values(std::string_view phrase, const std::vector<double>& v, std::size_t window, bool required = true,
                int decimals = 4) {
        auto vals = fit_values(v, window, decimals);
        if (!vals) {
            if (required && error_.empty())
                error_ = "a value is too large for the report line '" + std::string(phrase) + "'";
            return;
        }
        line(std::string(phrase) + *vals);
    }
    // Whole numbers for the digit-only patterns.
    void digits(std::string_view phrase, const std::vector<long> v, std::size_t window) {
        // The blank before each number counts towards the window. The accuracy index with window 2
        // has room for one digit: 10 takes three bytes and sets the error.
        std::string s;
        for (long x : v) s += " " + std::to_string(x);
        if (s.size() > window) {
            if (error_.empty()) error_ = "a value is too large for the report line '" + std::string(phrase) + "'";
            return;
        }
        line(std::string(phrase) + pad(s, window));
    }
    // Exactly `decimals` decimals, as the elastic-sphere line needs.
    void exact(std::string_view phrase, const std::vector<double>& v, std::size_t window, int decimals) {
        // Unlike values(), this never gives up decimals to make room. Four values such as 2.000
        // take 24 of the sphere line's 32 bytes, blanks included.
        std::string s;
        for (double x : v) s += " " + fixed(x, decimals);
        if (s.size() > window) {
            if (error_.empty()) error_ = "a value is too large for the report line '" + std::string(phrase) + "'";
            return;
        }
        line(std::string(phrase) + pad(s, window));
    }

    std::string text_;
    std::string error_;
};

const char* wave_word(int wave) {
    switch (wave) {
    case 1: return "SH";
    case 2: return "SV";
    default: return "L";
    }
}

const char* wave_name(int wave) {
    switch (wave) {
    case 1: return "horizontally polarised shear wave";
    case 2: return "vertically polarised shear wave";
    default: return "compressional wave";
    }
}

const char* arrangement(int ls) {
    switch (ls) {
    case 1: return "pulse echo";
    case 2: return "tandem probes";
    default: return "separate transmitter and receiver";
    }
}

}  // namespace

// All values share one number of decimals, lowered until the whole text fits. For 5900 and 3200 in
// a window of 17, four decimals take 20 bytes and three take 18; two take 16, which gives "
// 5900.00 3200.00" and one blank of padding.
std::optional<std::string> fit_values(const std::vector<double>& values, std::size_t window, int max_decimals) {
    for (int d = max_decimals; d >= 1; --d) {
        std::string s;
        for (double v : values) s += " " + fixed(v, d);
        if (s.size() <= window) return pad(s, window);
    }
    return std::nullopt;
}

std::string exponent_form(double value) {
    // Zero and non-finite values have no usable logarithm, so they print as zero, minus infinity
    // (the dB level of a zero amplitude) included.
    if (value == 0 || !std::isfinite(value)) return " 0.0000E+00";
    // Puts the mantissa between 0.1 and 1: 20 has log10 1.30, so e is 2, m is 0.2 and the text is
    // " 0.2000E+02".
    int e = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    double m = value / std::pow(10.0, e);
    // Rounding to four decimals could turn the mantissa into 1.0000 and break the 0.dddd form.
    // 9.99996 starts as 0.999996 with e = 1, rounds to 1.0000, and so becomes 0.0999996 with e =
    // 2, printed as 0.1000E+02.
    if (std::fabs(std::round(m * 1e4)) >= 1e4) m /= 10, ++e;
    std::string s = " " + fixed(m, 4) + "E" + (e < 0 ? "-" : "+");
    int a = e < 0 ? -e : e;
    if (a < 10) s += "0";
    s += std::to_string(a);
    return s;
}

ReportResult build_report(std::string_view engine_name, const EngineInput& in, const Setup& s, double max_output_db) {
    Report r;
    r.line(" Korast ultrasonic inspection report");
    r.line(std::string(" Engine ") + std::string(engine_name) + ", a ray model with a tone burst spectrum");
    r.line(std::string(" Technique: ") + arrangement(in.ls));
    r.line("");
    // A negative cp marks a damped component: the speed is printed without its sign, and the sign
    // decides whether the damping line follows. cpi works the same way for the inclusion.
    r.values(" The component's compressional and shear wavespeeds are:", {std::fabs(in.cp), in.cs}, 17);
    if (in.cp < 0) r.values(" Damping of the component in dB per metre:", {in.dba}, 12, false);
    r.line(" Scan along x axis, start, end and increment");
    r.values("   in mm of the set-up's coordinates (0 is above the defect):", {in.xs, in.xe, in.xi}, 25);
    r.line(" Scan along y axis, start, end and increment");
    r.values("   in mm of the set-up's coordinates (0 is above the defect):", {in.ys, in.ye, in.yi}, 25);
    r.values(" Frequency and bandwidth:", {s.frequency, s.bandwidth}, 15);
    r.values(" Couplant (0=fluid, 1=glued):", {in.tx.coup}, 6, false, 3);
    if (in.lcty == 1) r.values(" Calibration by side-drilled hole with diameter and depth:", {in.ca, in.cz}, 16, false);
    if (in.lcty == 2) r.values(" Calibration by flat-bottomed hole with diameter and depth:", {in.ca, in.cz}, 16, false);
    r.digits(" The number of frequencies used are:", {s.frequencies}, 4);
    r.line(in.ltty == 2   ? " Time window: as given, in microseconds"
           : in.ltty == 3 ? " Time window: from the given start to the echo of the diffraction point, in microseconds"
                          : " Time window: chosen to cover the echoes, in microseconds");
    // The end is the time of the last sample, not one step past it: start 10, increment 0.01 and
    // 101 samples end at 11.
    r.values(" The time start, end, and increment:", {s.time.start, s.time.end(), s.time.increment}, 24, true, 6);
    r.digits(" The accuracy index is:", {in.ia}, 2);
    r.values(" (True) probe angle:", {in.tx.pga}, 8, false);
    r.line(" Uncalibrated maximum output signal in dB:" + exponent_form(max_output_db));
    r.line("");

    const ProbeInput& t = in.tx;
    r.line(std::string(" Transmitter: ") + wave_name(t.wave()) + (t.focus() == 1 ? ", line focused" : t.focus() == 2 ? ", point focused" : ""));
    // The same angle had a window of 8 above and has 6 here, so 45 shows as 45.0000 there and
    // 45.00 here. This line is required: -100 needs 7 bytes even with one decimal and fails the
    // report.
    r.values(std::string(" ") + wave_word(t.wave()) + " type with beam angle:", {t.pga}, 6);
    bool elliptic = t.isha == 2 || t.isha == -2;
    r.values(elliptic ? " Elliptic probe with axes in x and y dirs:" : " Rectangular probe with sides in x and y dirs:",
             {t.pa, t.pb}, 18);
    r.values(" Probe rotation counterclockwise relative x direction:", {t.psi}, 6, false);
    // The element counts are doubles, so the line appears only when both are whole numbers from 1
    // to 9. The casts are then exact and the text always fits its window.
    if (t.isha < 0 && t.nawx >= 1 && t.nawx <= 9 && t.nawy >= 1 && t.nawy <= 9 && t.nawx == std::floor(t.nawx) &&
        t.nawy == std::floor(t.nawy))
        r.digits(" Probe divided into nr of elements in x and y dir:", {static_cast<long>(t.nawx), static_cast<long>(t.nawy)}, 6);
    r.values(" Near field length and wavelength:", {s.nearfield, s.wavelength}, 18, false);
    if (t.focus() > 0) r.values(" Focal distance of the transmitter in mm:", {t.foc}, 12, false);
    if (in.rx) {
        const ProbeInput& p = *in.rx;
        r.line(std::string(" Receiver: ") + wave_name(p.wave()) + (p.focus() == 1 ? ", line focused" : p.focus() == 2 ? ", point focused" : ""));
        r.values("   receiving beam angle and direction in degrees:", {p.pga, p.psi}, 20, false);
        r.values("   receiving probe extent in x and y in mm:", {p.pa, p.pb}, 20, false);
        r.values("   receiver offset from the transmitter in x and y in mm:", {in.xsep, in.ysep}, 20, false);
        if (p.focus() > 0) r.values("   receiver focal distance in mm:", {p.foc}, 12, false);
    }
    r.line("");

    auto centre = [&] { r.values(" The x- and y- coordinates of the defect centre are:", {in.xdef, in.ydef}, 18); };
    // The window is a parameter because the spheroid's line has 9 bytes, the others 10: a depth of
    // 1000 keeps four decimals in 10 but three in 9.
    auto depth = [&](std::size_t window) { r.values(" The depth to the centre of the defect is:", {in.dz}, window); };
    auto eulers = [&] { r.values(" Euler angles for defect tilt and skew, etha, phi:", {in.etha, in.phi}, 18); };
    // in.ldty must be a code that defect_kind can map to a kind, since the result is dereferenced
    // directly.
    switch (*defect_kind(in.ldty)) {
    case DefectKind::SphericalCavity:
        r.values(" Defect is a spherical cavity with diameter:", {in.da}, 10);
        centre();
        depth(10);
        break;
    case DefectKind::ElasticInclusion:
        // The phrase holds a line break of its own, so this one call writes two lines, with the
        // values after the second.
        r.exact(" Defect is an elastic sphere with diameter, rel. density, and compressional\r\nand shear wavespeeds:",
                {in.da, in.drr, std::fabs(in.cpi), in.csi}, 32, 3);
        if (in.cpi < 0) r.values(" Damping of the inclusion in dB per metre:", {in.dbi}, 12, false);
        centre();
        depth(10);
        break;
    case DefectKind::CircularCrack:
        r.values(" Defect is a penny-shaped crack with diameter:", {in.da}, 10);
        eulers();
        r.line(std::string(" Crack faces: ") + (in.ldc == 1 ? "open" : in.ldc == 2 ? "fluid filled" : "partly closed"));
        if (in.ldc == 3) r.values("   stress quotient and contact diameter:", {in.dc, in.dac}, 20, false);
        centre();
        depth(10);
        break;
    case DefectKind::SpheroidalCavity:
        r.values(" Defect is a spheroidal cavity with axes:", {in.da, in.db}, 18);
        eulers();
        centre();
        depth(9);
        break;
    case DefectKind::RectangularCrack:
        r.values(" Defect is a rectangular open crack with sides and tilt from vertical:", {in.a, in.b, in.ps}, 30);
        centre();
        depth(10);
        break;
    case DefectKind::StripCrack:
        r.values(" Defect is a strip-like open crack with width and tiltfrom vertical:", {in.da, in.ps}, 18);
        centre();
        depth(10);
        break;
    case DefectKind::SideDrilledHole:
        r.values(" Defect is a side-drilled hole with diameter:", {in.da}, 10);
        centre();
        depth(10);
        break;
    case DefectKind::SurfaceBreakingStrip:
        r.line(" Defect is a surface-breaking strip-like open crack");
        centre();
        r.values(" The depth to the back surface is:", {in.dz}, 10);
        r.values(" The width of the crack is:", {in.da}, 10);
        r.values(" The crack is tilted from the vertical with the angle:", {in.ps}, 10);
        r.values(" The back surface is tilted from the horisontal with the angle:", {in.et}, 10);
        break;
    }
    if (has_backwall(in.ldty)) {
        r.values(" Backwall below the defect, depth in mm:", {in.bz}, 12, false);
        if (in.ldty == 15 || in.ldty == 17 || in.ldty == 37)
            r.values("   backwall tilt from the horizontal in degrees:", {in.et}, 12, false);
    }
    if (has_roughness(in.ldty)) r.values(" Rough crack faces, RMS height and correlation length:", {in.epsi, in.lz}, 20, false);
    if (in.weld != Weld::None)
        r.line(std::string(" Weld description: ") + (in.weld == Weld::Parameters ? "welding parameters" : "hardness measurement") +
               " (not modelled by this engine)");

    ReportResult out;
    // A recorded error withholds the whole report: text stays nullopt, so a caller never receives
    // one that lacks a required line.
    if (!r.error_.empty()) out.error = r.error_;
    else out.text = std::move(r.text_);
    return out;
}

}  // namespace veltrano::engine
