#pragma once
// Where a frameless window takes a press as the start of a resize: a band along every edge,
// longer and deeper at the corners. Kept apart from the toolkit so it can be tested alone.

#include <optional>

namespace veltrano::platform {

enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// Depth of the band along each edge.
inline constexpr int kResizeBand = 4;
// At a corner: a square this deep, and the band along either edge this far from the corner.
inline constexpr int kResizeCornerSquare = 8;
inline constexpr int kResizeCornerLength = 16;

// The edge a point (window coordinates) resizes, or none where the page keeps the press.
std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height);

}  // namespace veltrano::platform
