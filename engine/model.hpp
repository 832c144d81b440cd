#pragma once
// The engine's wave model: a tone burst from the probe at every scan position, reflected by the
// defect (and the backwall, where there is one) and received after its time of flight.

#include "engine/input.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrano::engine {

// Positions of one scan axis, walked on whole millimetres the same way the results reader
// walks them, so that both sides agree on the grid.
std::vector<std::int32_t> axis_positions(double start, double end, double increment);

// The scan positions of one axis in mm. The whole-millimetre walk where it gives positions (an
// increment of at least 1 mm in magnitude); otherwise, as for a finer increment or a descending
// range, start + k * increment for as long as the end is not passed. At most `limit` + 1
// positions are listed, so a caller can tell an axis that is too long.
std::vector<double> scan_positions(double start, double end, double increment, std::size_t limit);

struct TimeAxis {
    double start = 0;
    double increment = 0;
    std::size_t samples = 0;
    double end() const { return start + increment * static_cast<double>(samples ? samples - 1 : 0); }
};

// Everything the simulation derives from the input before any trace is made.
struct Setup {
    std::vector<double> xs, ys;
    double c_tx = 0, c_rx = 0;         // wave speeds of the transmitted and received waves, mm/us
    double frequency = 0, bandwidth = 0;  // MHz
    double sigma_t = 0;                // envelope width of the tone burst, us
    TimeAxis time;
    double reference = 0;              // calibration echo amplitude; 0 without calibration
    double nearfield = 0, wavelength = 0;
    int frequencies = 0;               // number of frequencies of the spectrum's discretisation
};

// Checks the input for what the model can compute and works out the set-up, or answers why not.
struct SetupResult {
    std::optional<Setup> setup;
    std::string error;
};
SetupResult prepare(const EngineInput& in);

struct Results {
    std::vector<float> cscan;  // one value per position, rows in y order
    // Samples per position, positions as in cscan; left uninitialised until the workers fill
    // their own rows, so that the pages are first touched in parallel.
    std::unique_ptr<float[]> ascan;
    std::size_t ascan_size = 0;
    float amplitude = 0;       // the reference amplitude the viewer divides by
    float max_output = 0;      // the largest C-scan value
};

// Computes every trace with `threads` workers. `done` counts finished positions; `step` runs
// after each position (used to slow the run down for tests).
Results simulate(const EngineInput& in, const Setup& s, unsigned threads, std::atomic<std::size_t>& done,
                 const std::function<void()>& step);

}  // namespace veltrano::engine
