#pragma once
// The in-memory form of the loaded result. Every load keeps its kept samples once, in one block
// (traces in grid order); the signal, side and front entries point into the block of the load
// that last wrote them, so the sections are derived from the kept traces on request. An entry
// that a later load does not replace keeps its block alive: an earlier load's side entry "Y5"
// survives exactly while no later grid holds y = 5, and then no later load has replaced any of
// the traces it is made of either.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "src/results/metadata.hpp"
#include "src/results/results_api.hpp"

namespace veltrano::results {

using TopPoint = std::array<float, 3>;

struct TraceBlock {
    std::vector<float> samples;  // nx * ny traces of `kept` samples, rows in y order
    std::vector<std::int32_t> xs;
    std::vector<std::int32_t> ys;
    std::size_t kept = 0;

    const float* trace(std::size_t ix, std::size_t iy) const { return samples.data() + (iy * xs.size() + ix) * kept; }
};

// A map entry: a trace (index iy * nx + ix), a row (iy) or a column (ix) of one block.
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
