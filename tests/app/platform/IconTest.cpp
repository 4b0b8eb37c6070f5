// The icon drawn at any size: transparent outside its round sky, opaque inside, and no dark fringe
// where its edge is smoothed (colours are weighted by their cover, not averaged with transparent
// black).
#include "app/platform/Icon.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(Icon, RoundOpaqueAndWithoutADarkFringeAtEverySize) {
    for (int size : {16, 64, 256}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> pixels = drawIcon(size);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size) * size * 4);
        auto pixel = [&](int x, int y) {
            return &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
        };
        EXPECT_EQ(pixel(0, 0)[3], 0) << "a corner";
        EXPECT_EQ(pixel(size - 1, size - 1)[3], 0) << "a corner";
        EXPECT_EQ(pixel(size / 2, size / 2)[3], 255) << "the middle";
        // Partly covered pixels at the top edge keep the sky's colour, a blue far from black.
        int edges = 0;
        for (int x = 0; x < size; ++x) {
            for (int y = 0; y < size / 4; ++y) {
                const std::uint8_t* p = pixel(x, y);
                if (p[3] > 0 && p[3] < 255) {
                    ++edges;
                    EXPECT_GT(p[2], 100) << x << "," << y;
                }
            }
        }
        EXPECT_GT(edges, 0);
    }
}

} // namespace
} // namespace app
