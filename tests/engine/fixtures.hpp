/*
 * Supplies engine input texts: two fixed ones, and build_input, which writes one from a SetupCase
 * through num and join. A value's meaning comes from the order of lines, and many lines exist only
 * for certain codes, so a line too many or too few shifts the reading of all that follow. The
 * tests in input_test.cpp find and replace exact pieces of kDefaultInput and expect its line
 * numbers in messages, so a change of spacing, comment or line count there breaks them.
 */
#pragma once
// Engine input texts for the tests, written line by line in the engine's reading order.

#include <optional>
#include <string>
#include <vector>

namespace veltrano::engine::testing {

// The two reference inputs: the default set-up, and the default changed to separate probes,
// input spectrum, diffraction-point window, focused probes, a partly closed circular crack,
// side-drilled-hole calibration, a regular weld and accuracy 3.
inline const char* kDefaultInput =
    "Korast\n"
    " 1   Mode\n"
    " 11   UT Technique (LSTY)\n"
    " 0 , 60 , 2   X Start, X End, X Increment (XS, XE, XI)\n"
    " -20 , 20 , 2   Y Start, Y End, Y Increment (YS, YE, YI)\n"
    " 5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)\n"
    " -1   Spectrum (NFR)\n"
    " 1.25 , 1   Frequency & Bandwidth (FREQ, BANDW)\n"
    " 1   Time Window Type (LTTY)\n"
    " 1 , 0 , 0   Focus, Suppression and Coupling (IMODE, INSTY, COUP)\n"
    " 45 , 180   Probe Angle and Skew (PGA, PSI)\n"
    " 1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)\n"
    " 1 , 30   Defect Type and Centre Depth (LDTY, DZ)\n"
    " 5   Defect Diameter (DA)\n"
    " 0   Calibration Type (LCTY)\n"
    " 1   Accuracy Index (IACC)\n"
    " 0 , 0   X/Y Position of the Defect (XDEF, YDEF)\n"
    " No Weld Specified\n";

// The receiver's lines follow the transmitter's and, after the first, carry no comments, so only
// their order identifies them: angle and skew, probe type and lengths, the 16 , 16 that goes with
// type -1, the focus value that imode 11 calls for, then the separation. The blank field in -1 ,
// 9.5 ,  , 9.5 is skipped, and the last 9.5 is the length in Y. Circular variant 3 brings the line
// with DC and DAC, which the variant 1 of build_input does without.
inline const char* kSeparateInput =
    "Korast\n"
    " 1   Mode\n"
    " 31   UT Technique (LSTY)\n"
    " 0 , 60 , 2   X Start, X End, X Increment (XS, XE, XI)\n"
    " -20 , 20 , 2   Y Start, Y End, Y Increment (YS, YE, YI)\n"
    " 5.9 , 3.23   Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)\n"
    " 0   Spectrum (NFR)\n"
    " 0 , -3.5 , 4.75 , 6.5   Frequencies (F1, F2, F3, F4)\n"
    " 100 , 100   Height of F2 and F3 (AF, BF)\n"
    " 3   Time Window Type (LTTY)\n"
    " 0 , 0 , 0   Time Window: X Depth, Y Depth, Depth of Diffraction (XD, YD, ZD)\n"
    " 0 , 0.1   Time Window: Start and Increment (TS, TI)\n"
    " 21 , 0 , 0   Focus, Suppression and Coupling (IMODE, INSTY, COUP)\n"
    " 45 , 180   Probe Angle and Skew (PGA, PSI)\n"
    " 1 , 9.5 , 9.5   Probe Type, Length in X, and Y Direction (ISHA, PA, PB)\n"
    " 0   Focus (FOC)\n"
    " 11 , 0 , 0   Focus, Suppression and Coupling for Receiver (IMODE, INSTY, COUP)\n"
    " 45 , 180 , \n"
    " -1 , 9.5 ,  , 9.5\n"
    " 16 , 16\n"
    " 0\n"
    " 0 , 0\n"
    " 3 , 30   Defect Type and Centre Depth (LDTY, DZ)\n"
    " 5 , 0 , 0   Defect Diameter, Euler Angles Phi and Theta (DA, ETHA, PHI)\n"
    " 3   Circular variant (LDC)\n"
    " 0.5 , 0   Stress Quotient, Contact Diameter (DC, DAC)\n"
    " 1   Calibration Type (LCTY)\n"
    " 2.4 , 30   Calibration Diameter and Depth (CA, CZ)\n"
    " 3   Accuracy Index (IACC)\n"
    " 0 , 0   X/Y Position of the Defect (XDEF, YDEF)\n"
    " Welding_Parameters\n"
    " 10 , 3 , 6\n"
    " 10 , 4\n"
    " 0 , 0 , 0\n"
    " 0 , 0 , 0\n"
    " 0 , 0 , 0 , 0\n"
    " 0 , 0 , 0 , 0\n";

// A set-up for the run tests: one probe arrangement and one defect code.
struct SetupCase {
    int ls = 1;              // 1 pulse echo, 2 tandem, 3 separate
    // A code above 10 adds a focus line of 40 for that probe; rx_imode is written only when ls is
    // 2 or 3.
    int tx_imode = 1, rx_imode = 1;
    double pga = 45, psi = 180;
    // The defaults give 31 positions in X (0 to 60 by 2) and 21 in Y (-20 to 20 by 2).
    double xs = 0, xe = 60, xi = 2, ys = -20, ye = 20, yi = 2;
    // A negative cp makes build_input add a dampening line after the wave speeds.
    double cp = 5.9, cs = 3.23;
    double freq = 2, bandw = 1.5;
    int ltty = 1;            // 1 automatic, 2 given window
    // Written only with ltty 2.
    double ts = 0, te = 60, ti = 0.05;
    // Written only when there is a receiver, that is with ls 2 or 3.
    double xsep = 0, ysep = 0;
    std::optional<double> rx_psi;  // the receiver's skew; unset, the transmitter's
    int ldty = 1;
    // ldty decides which of these reach the text; setting one that the chosen code does not write
    // has no effect.
    double dz = 30, da = 5, db = 8, a = 6, b = 4, ps = 0, et = 0, bz = 45;
    double xdef = 0, ydef = 0;
    // 1 or 2 adds a line with a calibration diameter of 2.4 and a depth of 30.
    int lcty = 0;
};

// Writes a number the way the fixed texts do, by cutting the trailing zeros of to_string and then
// a bare point: 2.5 goes from 2.500000 to 2.5, and 60 from 60.000000 to 60. Cutting ends at the
// point, which keeps the zero of 60 itself. Only six decimals exist, so 1e-7 comes out as 0.
inline std::string num(double v) {
    std::string s = std::to_string(v);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    return s;
}

// Puts the separator before each value but the first: {0, 60, 2} gives "0 , 60 , 2", and an empty
// list gives an empty string.
inline std::string join(const std::vector<double>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? " , " : "") + num(v[i]);
    return s;
}

// The conditions below have to agree with the reader's own, line for line, because the reader
// takes the lines in sequence.
inline std::string build_input(const SetupCase& c) {
    std::string t = "Korast\n 1   Mode\n";
    // A null comment leaves the values alone on the line, as in the receiver's lines of
    // kSeparateInput.
    auto line = [&](const std::vector<double>& v, const char* comment) {
        t += " " + join(v);
        if (comment) t += std::string("   ") + comment;
        t += "\n";
    };
    // The tens digit is the arrangement and the units digit stays 1: ls 3 gives 31.
    line({double(10 * c.ls + 1)}, "UT Technique (LSTY)");
    line({c.xs, c.xe, c.xi}, "X Start, X End, X Increment (XS, XE, XI)");
    line({c.ys, c.ye, c.yi}, "Y Start, Y End, Y Increment (YS, YE, YI)");
    line({c.cp, c.cs}, "Longitudinal Wavespeed & Transversal Wavespeed (CP, CS)");
    if (c.cp < 0) line({3}, "Dampening (DBA)");
    line({-1}, "Spectrum (NFR)");
    line({c.freq, c.bandw}, "Frequency & Bandwidth (FREQ, BANDW)");
    line({double(c.ltty)}, "Time Window Type (LTTY)");
    // Type 3 needs two lines of its own, as in kSeparateInput, and they are not written here, so
    // ltty has to stay at 1 or 2.
    if (c.ltty == 2) line({c.ts, c.te, c.ti}, "Time Window: Start, End, and Increment (TS, TE, TI)");
    line({double(c.tx_imode), 0, 0}, "Focus, Suppression and Coupling (IMODE, INSTY, COUP)");
    line({c.pga, c.psi}, "Probe Angle and Skew (PGA, PSI)");
    line({1, 9.5, 9.5}, "Probe Type, Length in X, and Y Direction (ISHA, PA, PB)");
    if (c.tx_imode > 10) line({40}, "Focus (FOC)");
    if (c.ls >= 2) {
        line({double(c.rx_imode), 0, 0}, "Focus, Suppression and Coupling for Receiver (IMODE, INSTY, COUP)");
        // The receiver shares the transmitter's beam angle and, unless rx_psi is set, its skew.
        // This line and the next are spelled out because join cannot leave a field blank or end on
        // a comma.
        t += " " + join({c.pga, c.rx_psi.value_or(c.psi)}) + " , \n";
        t += " 1 , 9.5 ,  , 9.5\n";
        if (c.rx_imode > 10) line({40}, nullptr);
        line({c.xsep, c.ysep}, nullptr);
    }
    line({double(c.ldty), c.dz}, "Defect Type and Centre Depth (LDTY, DZ)");
    // The code picks the size line, then may add a backwall line and a roughness line, in that
    // order. Code 37 with the defaults gives 5 , 0 , 0, then 45, then 0.1 , 2; code 1 gives only
    // the 5.
    const int d = c.ldty;
    if (d == 1 || d == 11) line({c.da}, "Defect Diameter (DA)");
    if (d == 2 || d == 12)
        line({c.da, 2.5, 2.8, 1.5},
             "Defect Diameter, Relative Density, Inclusion Longitudinal and Inclusion Transversal Wavespeed (DA, DRR, CPI, CSI)");
    if (d == 3 || d == 13) {
        line({c.da, 0, 0}, "Defect Diameter, Euler Angles Phi and Theta (DA, ETHA, PHI)");
        line({1}, "Circular variant (LDC)");
    }
    if (d == 4 || d == 14) line({c.da, c.db, 0, 0}, "Defect Diameter, Defect Height, Euler Angles Phi and Theta (DA, DB, ETHA, PHI)");
    if (d == 5 || d == 25) line({c.a, c.b, c.ps}, "Defect Length, Defect Height, Tilt of Crack (A, B, PS)");
    if (d == 7 || d == 27) line({c.da, c.ps}, "Defect Diameter, Tilt of Crack (DA, PS)");
    if (d == 8) line({c.da}, "Defect Diameter (DA)");
    if (d == 15 || d == 35) line({c.a, c.b, c.ps, c.et}, "Defect Length, Defect Height, Tilt of Crack, Tilt from Horizontal (A, B, PS, ET)");
    if (d == 17 || d == 19 || d == 37) line({c.da, c.ps, c.et}, "Defect Diameter, Tilt of Crack, Tilt from Horizontal (DA, PS, ET)");
    // Code 19 shares its size line with 17 and 37 but gets no backwall line.
    if ((d >= 11 && d <= 17) || d == 37) line({c.bz}, "Backwall Depth (BZ)");
    if (d >= 27) line({0.1, 2}, "RMS Height, Roughness Corr Length (PSI, LZ)");
    line({double(c.lcty)}, "Calibration Type (LCTY)");
    if (c.lcty == 1 || c.lcty == 2) line({2.4, 30}, "Calibration Diameter and Depth (CA, CZ)");
    line({2}, "Accuracy Index (IACC)");
    line({c.xdef, c.ydef}, "X/Y Position of the Defect (XDEF, YDEF)");
    t += " No Weld Specified\n";
    return t;
}

}  // namespace veltrano::engine::testing
