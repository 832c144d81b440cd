#include <gtest/gtest.h>

#include <cstdlib>

#include "config/icon.hpp"

namespace veltrano::config {
namespace {

struct Rgba {
    int r, g, b, a;
};

Rgba at(const WindowIcon& icon, int x, int y) {
    const std::uint8_t* p = icon.rgba + (static_cast<std::size_t>(y) * icon.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Pixels of the drawing whose colours are known: they fix the channel order and that rows run
// from the top (the cable is near the top edge, the block near the bottom).
TEST(WindowIcon, DecodedAtBuildTimeAsRgbaRowsFromTheTop) {
    const WindowIcon& icon = window_icon();
    ASSERT_EQ(icon.width, 256u);
    ASSERT_EQ(icon.height, 256u);
    ASSERT_NE(icon.rgba, nullptr);

    const struct {
        const char* what;
        int x, y;
        Rgba colour;
    } cases[] = {
        {"corner outside the rounded square", 0, 0, {0, 0, 0, 0}},
        {"corner bottom right", 255, 255, {0, 0, 0, 0}},
        {"background", 40, 40, {0x16, 0x22, 0x2f, 255}},
        {"probe cable", 128, 40, {0xe8, 0xee, 0xf3, 255}},
        {"probe body", 128, 100, {0xe8, 0xee, 0xf3, 255}},
        {"test block", 50, 200, {0x7d, 0x93, 0xa8, 255}},
        {"defect", 128, 205, {0x16, 0x22, 0x2f, 255}},
    };
    for (const auto& c : cases) {
        const Rgba p = at(icon, c.x, c.y);
        if (c.colour.a == 0) {
            EXPECT_EQ(p.a, 0) << c.what;
            continue;
        }
        EXPECT_LE(std::abs(p.r - c.colour.r) + std::abs(p.g - c.colour.g) + std::abs(p.b - c.colour.b), 6) << c.what;
        EXPECT_EQ(p.a, 255) << c.what;
    }
    EXPECT_EQ(&window_icon(), &icon);  // used where it lies, never rebuilt
}

}  // namespace
}  // namespace veltrano::config
