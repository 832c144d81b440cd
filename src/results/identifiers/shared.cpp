// Group `shared`: the values every report holds; always applied, its setters always write.

#include <cmath>

#include "src/results/identifiers/setters.hpp"

namespace veltrano::results {
namespace {

void set_wavespeeds(ResultMetadata& m, ValueTexts v) { m.wavespeeds = {num(v, 0), num(v, 1)}; }
// The values keep the order of the phrase: start, end, increment. The loader later builds its grid
// walk from these three.
void set_scan_x(ResultMetadata& m, ValueTexts v) { m.coordinates.x = {num(v, 0), num(v, 1), num(v, 2)}; }
void set_scan_y(ResultMetadata& m, ValueTexts v) { m.coordinates.y = {num(v, 0), num(v, 1), num(v, 2)}; }
void set_frequency_bandwidth(ResultMetadata& m, ValueTexts v) {
    m.probe.frequency = num(v, 0);
    m.probe.bandwidth = num(v, 1);
}
void set_couplant(ResultMetadata& m, ValueTexts v) { m.probe.couplant = num(v, 0); }
void set_calibration(ResultMetadata& m, ValueTexts v) { m.calibration = {num(v, 0), num(v, 1)}; }
// The row's window of 4 bytes leaves room for at most four digits, which a float holds exactly.
void set_frequencies(ResultMetadata& m, ValueTexts v) { m.frequencies = num(v, 0); }
void set_timegate(ResultMetadata& m, ValueTexts v) { m.timegate = {num(v, 0), num(v, 1), num(v, 2)}; }
void set_accuracy(ResultMetadata& m, ValueTexts v) { m.accuracy = num(v, 0); }
void set_true_angle(ResultMetadata& m, ValueTexts v) { m.probe.trueAngle = num(v, 0); }

// The engine prints this value in exponent form (0.1234E+02), which the pattern reads as the
// mantissa and the exponent.
void set_max_output(ResultMetadata& m, ValueTexts v) {
    // For 0.1234E+02 the values are "0.1234" and "02", so scale is 100 and the result about 12.34.
    // The pattern takes in a minus but not a plus, so E-02 gives -2 and a scale of 0.01.
    const float scale = std::pow(10.0f, num(v, 1));
    m.maxOutput = scale * num(v, 0);
}

// Counts must cover the highest index each setter reads, since num does not check it. The two scan
// phrases run over two lines and need a CRLF between them; a bare line feed does not match. Rows
// marked optional may be skipped, and their fields then keep what the metadata already held.
constexpr IdentifierRecord kShared[] = {
    // identifier, setter, pattern, count, window, optional
    {"The component's compressional and shear wavespeeds are:", set_wavespeeds, kDecimal, 2, 17, false},
    {R"(Scan along x axis, start, end and increment\r\n.+\(0 is above the defect\):)", set_scan_x, kDecimal, 3, 25, false},
    {R"(Scan along y axis, start, end and increment\r\n.+\(0 is above the defect\):)", set_scan_y, kDecimal, 3, 25, false},
    {"Frequency and bandwidth:", set_frequency_bandwidth, kDecimal, 2, 15, false},
    {R"(Couplant \(0=fluid, 1=glued\):)", set_couplant, kDecimal, 1, 6, true},
    {"Calibration by.+with diameter and depth:", set_calibration, kDecimal, 2, 16, true},
    {"The number of frequencies used are:", set_frequencies, R"(\d+{1,4})", 1, 4, false},
    {"The time start, end, and increment:", set_timegate, kDecimal, 3, 24, false},
    {"The accuracy index is:", set_accuracy, R"(\d+{1})", 1, 2, false},
    {".True. probe angle:", set_true_angle, kDecimal, 1, 8, true},
    {"Uncalibrated maximum output signal in dB:", set_max_output, R"(-?\d?\.?\d+)", 2, 12, true},
};

}  // namespace

IdentifierGroup shared_records() { return kShared; }

}  // namespace veltrano::results
