/*
 * Turns a window point into the edge or corner that a press there resizes, by pure integer
 * arithmetic. Distances to the sides decide first whether the point counts at all, then whether a
 * side hit becomes a corner.
 */
#include "platform/resize_band.hpp"

namespace veltrano::platform {

std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height) {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    // Distances to each side; on a window too small for both corners the nearer side wins.
    const int left = x, right = width - 1 - x, top = y, bottom = height - 1 - y;
    const bool west = left < kResizeBand, east = !west && right < kResizeBand;
    const bool north = top < kResizeBand, south = !north && bottom < kResizeBand;
    const int dx = left <= right ? left : right, dy = top <= bottom ? top : bottom;
    const bool square = dx < kResizeCornerSquare && dy < kResizeCornerSquare;
    if (!west && !east && !north && !south && !square) return std::nullopt;

    bool w = west, e = east, n = north, s = south;
    // In a 100 by 100 window, (10, 2) hits just the top band, but dx 10 is under 16, so west joins
    // and the answer is NorthWest.
    if (square || ((north || south) && dx < kResizeCornerLength)) (left <= right ? w : e) = true;
    if (square || ((west || east) && dy < kResizeCornerLength)) (top <= bottom ? n : s) = true;
    if (n) return w ? ResizeEdge::NorthWest : e ? ResizeEdge::NorthEast : ResizeEdge::North;
    if (s) return w ? ResizeEdge::SouthWest : e ? ResizeEdge::SouthEast : ResizeEdge::South;
    return w ? ResizeEdge::West : ResizeEdge::East;
}

}  // namespace veltrano::platform
