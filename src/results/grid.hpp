#pragma once
// Scan-grid arithmetic: float-to-integer conversions that saturate, and the positions of one
// scan axis, counted before any list is built.

#include <cstdint>
#include <vector>

#include "src/results/metadata.hpp"

namespace veltrano::results {

// Truncation toward zero; beyond the range the nearest end, NaN gives 0.
std::int32_t saturate_i32(float value);
// Truncation toward zero; negative values and NaN give 0, values from 2^64 up the largest value.
std::uint64_t saturate_u64(float value);

// The walk along one axis: positions start, start + step, ... (`count` of them).
struct AxisWalk {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t increment = 0;
    std::uint64_t count = 0;

    // s > e with a positive increment, or s < e with a negative one.
    bool inconsistent() const { return (increment > 0 && start > end) || (increment < 0 && start < end); }
    // Position number k (k < count).
    std::int32_t at(std::uint64_t k) const;
    // Whether `position` is one of the walk's positions (counted, not walked).
    bool contains(std::int32_t position) const;
};

// The walk of an axis given as floats. An increment that truncates to 0 gives no positions
// (the loader refuses such an axis before walking it).
AxisWalk axis_walk(const SteppedRange& range);

// The ordered positions of an axis, as the walk gives them.
std::vector<std::int32_t> axis_positions(float start, float end, float increment);

}  // namespace veltrano::results
