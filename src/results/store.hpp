#pragma once
// The in-memory form of the loaded result. Every load keeps its kept samples once, in one block
// holding one downsampled trace per A-scan of the file that some position reads; the signal,
// side and front entries point into that block, so the sections are derived from the kept traces
// on request. A successful load replaces all entries, so only its own block stays alive; a failed
// one leaves the entries (and the block) of the load before it.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "src/results/metadata.hpp"
#include "src/results/results_api.hpp"

namespace veltrano::results {

using TopPoint = std::array<float, 3>;

// Position (ix, iy) reads A-scan r * iy + ix of the file. With r >= nx the rows' A-scans are
// apart and the block keeps them row after row (stride nx); with r < nx the rows overlap and
// together cover A-scans 0 .. r * (ny - 1) + nx - 1 once each (stride r), so the block never
// holds more traces than the file and positions reading the same A-scan share its trace.
struct TraceBlock {
    // Traces of `kept` samples, trace (ix, iy) at slot iy * stride + ix. A plain vector, cleared when
    // sized: a slot no read reaches holds 0, never stale memory (results_bench shows the cost).
    std::vector<float> samples;
    std::vector<std::int32_t> xs;
    std::vector<std::int32_t> ys;
    std::size_t kept = 0;
    std::size_t stride = 0;  // min(r, nx)

    std::size_t slot(std::size_t ix, std::size_t iy) const { return iy * stride + ix; }
    const float* trace(std::size_t ix, std::size_t iy) const { return samples.data() + slot(ix, iy) * kept; }
};

// A map entry: a trace (its slot), a row (iy) or a column (ix) of one block.
struct BlockRef {
    std::shared_ptr<const TraceBlock> block;
    std::size_t index = 0;
};

// Signal keys "X<x>Y<y>" are one-to-one with the pair (x, y).
inline std::uint64_t signal_key(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

struct LoadedResults::Data {
    ResultMetadata metadata;
    std::vector<TopPoint> top;
    std::unordered_map<std::uint64_t, BlockRef> signals;
    std::unordered_map<std::int32_t, BlockRef> side;   // by y
    std::unordered_map<std::int32_t, BlockRef> front;  // by x
};

}  // namespace veltrano::results
