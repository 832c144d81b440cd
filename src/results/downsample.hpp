#pragma once
// Largest-Triangle-Three-Buckets reduction of one A-scan.

#include <cstdint>
#include <span>
#include <vector>

namespace veltrano::results {

// The kept amplitudes in sample order. A threshold of 0 or of n and above keeps everything;
// 1 keeps the first sample; otherwise exactly `threshold` samples, the first and last among them.
std::vector<float> downsample_trace(std::span<const float> amplitudes, std::uint64_t threshold);

// How many samples a trace of n keeps at downsampling factor f (f >= 1).
std::uint64_t kept_samples(std::uint64_t n, std::uint64_t factor);

// Writes the `kept` samples that downsample_trace would give (kept as kept_samples answers it)
// to `out`, without allocating.
void reduce_into(std::span<const float> amplitudes, std::uint64_t kept, float* out);

}  // namespace veltrano::results
