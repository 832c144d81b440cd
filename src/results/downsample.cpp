/*
 * Thins a trace by keeping, from each run of neighbouring samples, the one that forms the largest
 * triangle with the sample kept before it and the mean of the next run. reduce_into picks between
 * a plain copy, the first sample alone and the triangle search; downsample_trace wraps it with an
 * allocated result. Callers of reduce_into provide the output storage themselves, with
 * kept_samples giving its length.
 */
#include "src/results/downsample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrano::results {
namespace {

// Index arithmetic of the buckets: the f64 product truncated toward zero.
std::size_t floor_index(double value) { return static_cast<std::size_t>(value); }

// 2 <= t < n.
void lttb(std::span<const float> y, std::size_t t, float* out) {
    const std::size_t n = y.size();
    std::size_t kept = 0;
    out[kept++] = y[0];
    std::size_t a = 0;
    // Bucket width over the inner samples; t < n makes it exceed 1, so no bucket is empty. With n
    // = 10 and t = 4 it is 4: bucket 0 offers samples 1 to 4 against the mean of 5 to 8, bucket 1
    // offers 5 to 8 against sample 9. For t = 2 the division gives infinity, but the loop does not
    // run.
    const double every = static_cast<double>(n - 2) / static_cast<double>(t - 2);
    for (std::size_t b = 0; b + 2 < t; ++b) {
        const std::size_t avg_begin = floor_index(static_cast<double>(b + 1) * every) + 1;
        const std::size_t avg_end = std::min(floor_index(static_cast<double>(b + 2) * every) + 1, n);
        double sum_x = 0;
        double sum_y = 0;
        for (std::size_t k = avg_begin; k < avg_end; ++k) {
            sum_x += static_cast<double>(k);
            sum_y += static_cast<double>(y[k]);
        }
        const double count = static_cast<double>(avg_end > avg_begin ? avg_end - avg_begin : 0);
        const double avg_x = sum_x / count;
        const double avg_y = sum_y / count;

        const std::size_t cand_begin = floor_index(static_cast<double>(b) * every) + 1;
        const std::size_t cand_end = std::min(floor_index(static_cast<double>(b + 1) * every) + 1, n - 1);
        const double xa = static_cast<double>(a);
        const double ya = static_cast<double>(y[a]);
        std::size_t best = cand_begin;
        // Below any real area, so a flat bucket still takes its first candidate.
        double best_area = -1.0;
        for (std::size_t k = cand_begin; k < cand_end; ++k) {
            const double xk = static_cast<double>(k);
            const double yk = static_cast<double>(y[k]);
            const double area = std::fabs((xa - avg_x) * (yk - ya) - (xa - xk) * (avg_y - ya)) * 0.5;
            if (area > best_area) {  // strict: the lowest index wins ties, NaN never wins
                best_area = area;
                best = k;
            }
        }
        out[kept++] = y[best];
        a = best;
    }
    out[kept] = y[n - 1];
}

}  // namespace

std::uint64_t kept_samples(std::uint64_t n, std::uint64_t factor) {
    // A factor above n divides to 0, which like factor 0 keeps the whole trace.
    const std::uint64_t t = factor == 0 ? 0 : n / factor;
    if (t == 0 || t >= n) return n;
    return t;
}

void reduce_into(std::span<const float> amplitudes, std::uint64_t kept, float* out) {
    const std::size_t n = amplitudes.size();
    if (kept == 0) return;
    if (kept >= n) {
        std::memcpy(out, amplitudes.data(), n * sizeof(float));
    } else if (kept == 1) {
        out[0] = amplitudes[0];  // no bucket layout for one sample: keep the first
    } else {
        lttb(amplitudes, static_cast<std::size_t>(kept), out);
    }
}

std::vector<float> downsample_trace(std::span<const float> amplitudes, std::uint64_t threshold) {
    const std::size_t n = amplitudes.size();
    // Zero means everything here but nothing to reduce_into, so it must be caught first.
    if (threshold == 0 || threshold >= n) return {amplitudes.begin(), amplitudes.end()};
    std::vector<float> out(static_cast<std::size_t>(threshold));
    reduce_into(amplitudes, threshold, out.data());
    return out;
}

}  // namespace veltrano::results
