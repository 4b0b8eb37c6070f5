// Where the game's window opens on displays of several sizes: as asked where it fits, else the
// largest area of its shape that fits with its frame, centred in the usable part of the display.
#include "app/platform/Window.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(WindowFitTest, AsAskedWhereItFitsElseTheLargestOfItsShapeCentredInTheUsableArea) {
    struct Row {
        const char* what;
        DesktopArea usable;
        FrameBorders frame;
        std::optional<DesktopArea> fitted;
    };
    const std::vector<Row> rows = {
            {"a large screen", {0, 0, 1920, 1080}, {}, std::nullopt},
            {"a screen of exactly the size", {0, 0, 1440, 900}, {}, std::nullopt},
            {"a large screen with a frame", {0, 0, 1920, 1080}, {37, 2, 2, 2}, std::nullopt},
            // 768 / 900 of 1440 is 1228.8: rounded down, never overhanging.
            {"a laptop screen, height bound", {0, 0, 1366, 768}, {}, DesktopArea{69, 0, 1228, 768}},
            {"a panel on top and a title bar",
             {0, 28, 1366, 740},
             {37, 0, 0, 0},
             DesktopArea{121, 65, 1124, 703}},
            {"a 4:3 screen right of another, width bound",
             {1920, 0, 1024, 768},
             {},
             DesktopArea{1920, 64, 1024, 640}},
            {"the exact size, less a frame",
             {0, 0, 1440, 900},
             {30, 0, 0, 0},
             DesktopArea{24, 30, 1392, 870}},
            {"side borders", {0, 0, 1280, 1024}, {20, 4, 4, 4}, DesktopArea{4, 122, 1272, 795}},
            {"an unknown usable area", {0, 0, 0, 0}, {}, std::nullopt},
            {"a frame filling the area", {0, 0, 100, 100}, {60, 0, 40, 0}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<DesktopArea> fitted = fittedWindow(1440, 900, row.usable, row.frame);
        ASSERT_EQ(fitted.has_value(), row.fitted.has_value());
        if (!fitted) {
            continue;
        }
        EXPECT_EQ(fitted->x, row.fitted->x);
        EXPECT_EQ(fitted->y, row.fitted->y);
        EXPECT_EQ(fitted->width, row.fitted->width);
        EXPECT_EQ(fitted->height, row.fitted->height);
        // The framed window lies inside the usable area.
        EXPECT_GE(fitted->x - row.frame.left, row.usable.x);
        EXPECT_GE(fitted->y - row.frame.top, row.usable.y);
        EXPECT_LE(fitted->x + fitted->width + row.frame.right, row.usable.x + row.usable.width);
        EXPECT_LE(fitted->y + fitted->height + row.frame.bottom, row.usable.y + row.usable.height);
    }
}

} // namespace
} // namespace app
