/*
 * Turns a float axis description into an integer walk whose length is found by arithmetic alone.
 * axis_walk saturates the three floats and computes the count; at and contains then map between
 * index and position from those fields, and axis_positions lists them. Upward walks step from the
 * start, downward ones step through magnitudes and negate the result, and the counting, at and
 * contains must agree on that rule.
 */
#include "src/results/grid.hpp"

#include <cmath>
#include <limits>

namespace veltrano::results {

std::int32_t saturate_i32(float value) {
    if (std::isnan(value)) return 0;
    // INT32_MAX has no exact float, so the bound is 2^31; casting a value at or above it would be
    // undefined.
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::uint64_t saturate_u64(float value) {
    if (std::isnan(value) || value <= 0.0f) return 0;
    if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::int32_t AxisWalk::at(std::uint64_t k) const {
    const auto step = static_cast<std::int64_t>(increment);
    const auto kk = static_cast<std::int64_t>(k);
    if (increment > 0) return static_cast<std::int32_t>(static_cast<std::int64_t>(start) + kk * step);
    // A negative increment walks the magnitudes and negates them.
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(start)) + kk * -step;
    // With start -2 and increment -4, k = 2 gives magnitude 2 + 2 * 4 = 10 and so position -10.
    return static_cast<std::int32_t>(-magnitude);
}

bool AxisWalk::contains(std::int32_t position) const {
    if (count == 0 || increment == 0) return false;
    std::int64_t offset = 0;
    std::int64_t step = increment;
    if (increment > 0) {
        offset = static_cast<std::int64_t>(position) - start;
    } else {
        // Negated magnitudes: position -(|start| + k |increment|).
        offset = -static_cast<std::int64_t>(position) - std::llabs(static_cast<std::int64_t>(start));
        step = -step;
    }
    // Start 0, increment 3 and count 4 accept 9 (k = 3) but refuse 7 (remainder 1) and 12 (k = 4).
    if (offset < 0 || offset % step != 0) return false;
    return static_cast<std::uint64_t>(offset / step) < count;
}

AxisWalk axis_walk(const SteppedRange& range) {
    AxisWalk walk;
    walk.start = saturate_i32(range.start);
    walk.end = saturate_i32(range.end);
    walk.increment = saturate_i32(range.increment);
    // Widened to 64 bits because end minus start can overflow 32.
    const auto s = static_cast<std::int64_t>(walk.start);
    const auto e = static_cast<std::int64_t>(walk.end);
    const auto d = static_cast<std::int64_t>(walk.increment);
    // Every position lies between start and end (or their magnitudes), so it stays in range.
    if (d > 0) {
        // The + 1 counts the start itself: 0 to 10 by 3 gives 10 / 3 + 1 = 4 positions.
        walk.count = s > e ? 0 : static_cast<std::uint64_t>((e - s) / d) + 1;
    } else if (d < 0) {
        const std::int64_t ms = std::llabs(s);
        const std::int64_t me = std::llabs(e);
        walk.count = ms > me ? 0 : static_cast<std::uint64_t>((me - ms) / -d) + 1;
    }
    return walk;
}

std::vector<std::int32_t> axis_positions(float start, float end, float increment) {
    const AxisWalk walk = axis_walk({start, end, increment});
    std::vector<std::int32_t> positions;
    positions.reserve(walk.count);
    for (std::uint64_t k = 0; k < walk.count; ++k) positions.push_back(walk.at(k));
    return positions;
}

}  // namespace veltrano::results
