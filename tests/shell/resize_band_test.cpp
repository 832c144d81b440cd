/*
 * Checks resize_edge_at, which turns a point and a window size into the edge or corner to resize
 * there, or nullopt for none. A table covers a 1200 by 800 window, and a second test one only 10
 * wide, where both sides compete.
 */
#include "platform/resize_band.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace veltrano::platform {
namespace {

struct Case {
    int x, y;
    std::optional<ResizeEdge> edge;
};

TEST(ResizeBand, EdgesCornersAndThePageBetween) {
    constexpr int W = 1200, H = 800;
    using E = ResizeEdge;
    // Columns run from 0 to W - 1, so the east band is 1196 to 1199 and x = W is already outside.
    const Case cases[] = {
        // the band along each edge, 4 deep
        {W - 1, 400, E::East}, {W - 4, 400, E::East}, {W - 5, 400, std::nullopt},
        {0, 400, E::West}, {3, 400, E::West}, {4, 400, std::nullopt},
        {600, 0, E::North}, {600, 3, E::North}, {600, 4, std::nullopt},
        {600, H - 1, E::South}, {600, H - 4, E::South}, {600, H - 5, std::nullopt},
        // a corner: an 8 by 8 square, and the band 16 along either edge
        {W - 1, H - 1, E::SouthEast}, {W - 8, H - 8, E::SouthEast}, {W - 9, H - 8, std::nullopt},
        {W - 2, H - 16, E::SouthEast}, {W - 2, H - 17, E::East}, {W - 16, H - 2, E::SouthEast}, {W - 17, H - 2, E::South},
        {0, 0, E::NorthWest}, {7, 7, E::NorthWest}, {15, 1, E::NorthWest}, {1, 15, E::NorthWest}, {16, 1, E::North},
        {W - 1, 0, E::NorthEast}, {W - 6, 6, E::NorthEast}, {W - 6, 9, std::nullopt},
        {0, H - 1, E::SouthWest}, {2, H - 12, E::SouthWest},
        // inside, and outside the window
        {600, 400, std::nullopt}, {-1, 400, std::nullopt}, {W, 400, std::nullopt}, {600, H, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resize_edge_at(c.x, c.y, W, H), c.edge) << c.x << "," << c.y;
}

TEST(ResizeBand, ATinyWindowTakesTheNearerSide) {
    EXPECT_EQ(resize_edge_at(1, 100, 10, 200), ResizeEdge::West);
    EXPECT_EQ(resize_edge_at(8, 100, 10, 200), ResizeEdge::East);
    // At y = 2 the corner reach of 16 spans the whole width from either side, so distance decides.
    // Column 5 is 4 from the last column and 5 from the first, hence NorthEast; column 4 mirrors
    // it.
    EXPECT_EQ(resize_edge_at(5, 2, 10, 200), ResizeEdge::NorthEast);
    EXPECT_EQ(resize_edge_at(4, 2, 10, 200), ResizeEdge::NorthWest);
}

}  // namespace
}  // namespace veltrano::platform
