// The render scale's rule, fed frame costs on a fake clock: it steps down while frames cost more
// than the loop's rest, back up once the scale above fits, never moves on a steady cost once
// settled, and stays where a setting fixes it.
#include "app/page/RenderScale.h"

#include "kit/Clock.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace app::page {
namespace {

// A frame's rasteriser time at a scale and a time (ms since the start).
using CostModel = std::function<double(double scale, std::int64_t atMs)>;

// Part of a frame's work is per draw, the rest per pixel: the rule's estimate by pixels alone
// errs high, as on the real rasteriser.
CostModel steady(double perDraw, double perPixelAtOne) {
    return [=](double scale, std::int64_t) { return perDraw + perPixelAtOne * scale * scale; };
}

// As the page draws: multisampled at scale 1, where a pixel costs twice what it does below.
CostModel sampled(double perDraw, double perPixelAtOne) {
    return [=](double scale, std::int64_t) {
        return perDraw + perPixelAtOne * scale * scale * (scale == 1 ? 2 : 1);
    };
}

struct Change {
    std::int64_t atMs;
    double scale;
};

// Frames every frameMs for seconds, each costing what the model says at the scale of the moment.
std::vector<Change> run(RenderScale& rule, const CostModel& cost, std::int64_t frameMs,
                        std::int64_t seconds) {
    kit::FakeClock clock;
    std::vector<Change> changes;
    while (clock.nowMs() < seconds * 1000) {
        clock.advance(frameMs);
        if (rule.frame(clock.nowMs(), cost(rule.scale(), clock.nowMs()))) {
            changes.push_back({clock.nowMs(), rule.scale()});
        }
    }
    return changes;
}

std::vector<double> scales(const std::vector<Change>& changes) {
    std::vector<double> out;
    for (const Change& c : changes) {
        out.push_back(c.scale);
    }
    return out;
}

TEST(RenderScaleTest, StepsDownWhileSlowAndUpWhenThereIsRoomWithoutFlicker) {
    struct Row {
        const char* what;
        CostModel cost;
        std::int64_t frameMs;
        std::vector<double> expected;
        // The rule told what a pixel costs at each scale (the page's samples).
        std::array<double, RenderScale::kScales.size()> pixelCost{1, 1, 1};
    };
    const RenderScale::Options defaults;
    const std::array<double, RenderScale::kScales.size()> samplesAtOne{2, 1, 1};
    const std::vector<Row> rows = {
            {"a machine with a GPU keeps the window's size", steady(2, 3), 40, {}},
            {"just within the rest stays", steady(10, 29), 60, {}},
            {"slow: one step down is enough", steady(10, 50), 100, {0.75}},
            {"slower: down twice, never below a half", steady(20, 400), 400, {0.75, 0.5}},
            // Cheap enough at 0.75 to be within the rest, not cheap enough at 1 to go back.
            {"just over the rest settles a step down", steady(12, 29.5), 60, {0.75}},
            // A frame a second, as a machine without a GPU may draw at the start.
            {"a frame a second still decides", steady(50, 900), 1000, {0.75, 0.5}},
            {"one long frame among quick ones moves nothing",
             [](double, std::int64_t at) { return at % 2000 == 0 ? 900.0 : 20.0; },
             50,
             {}},
            {"a cost that swings about the edge frame by frame stays put once down",
             [](double scale, std::int64_t at) {
                 return (at / 60 % 2 == 0 ? 0.8 : 1.2) * (12 + 32 * scale * scale);
             },
             60,
             {0.75}},
            // The costly place is left after 20 s: the scale climbs back, a step per hold.
            {"steps back up once the cost falls",
             [](double scale, std::int64_t at) {
                 return at < 20000 ? 20 + 400 * scale * scale : 2 + 20 * scale * scale;
             },
             100,
             {0.75, 0.5, 0.75, 1}},
            {"multisampled within the rest stays", sampled(4, 17), 60, {}, samplesAtOne},
            // By pixels alone 0.75 would look cheap enough to go back to 1; the samples make 1
            // too dear again.
            {"multisampled just over the rest settles single-sampled a step down",
             sampled(4, 20),
             60,
             {0.75},
             samplesAtOne},
            {"the samples' cost swinging about the edge stays put once down",
             [](double scale, std::int64_t at) {
                 return (at / 60 % 2 == 0 ? 0.8 : 1.2) * sampled(4, 20)(scale, at);
             },
             60,
             {0.75},
             samplesAtOne},
            {"steps back up to the samples once the cost falls",
             [](double scale, std::int64_t at) {
                 return at < 20000 ? sampled(20, 400)(scale, at) : sampled(2, 10)(scale, at);
             },
             100,
             {0.75, 0.5, 0.75, 1},
             samplesAtOne},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RenderScale::Options options;
        options.pixelCost = row.pixelCost;
        RenderScale rule(std::nullopt, options);
        const std::vector<Change> changes = run(rule, row.cost, row.frameMs, 120);
        // Settled within the first minute: a second minute of the same costs changes nothing.
        std::vector<Change> settled;
        for (const Change& c : changes) {
            if (c.atMs <= 60000) {
                settled.push_back(c);
            }
        }
        EXPECT_EQ(scales(settled), row.expected);
        EXPECT_EQ(changes.size(), settled.size());
        // Nothing within the hold after the first frame, and at most one change per hold.
        std::int64_t last = row.frameMs;
        for (const Change& c : changes) {
            EXPECT_GE(c.atMs - last, defaults.holdMs) << "at " << c.atMs;
            last = c.atMs;
        }
    }
}

TEST(RenderScaleTest, AFixedScaleNeverMoves) {
    for (const double fixed : RenderScale::kScales) {
        SCOPED_TRACE(fixed);
        RenderScale rule(fixed);
        EXPECT_FALSE(rule.automatic());
        EXPECT_TRUE(run(rule, steady(500, 500), 100, 30).empty());
        EXPECT_TRUE(run(rule, steady(0, 1), 100, 30).empty());
        EXPECT_EQ(rule.scale(), fixed);
    }
}

TEST(RenderScaleTest, WrittenScales) {
    using Written = std::optional<std::optional<double>>;
    EXPECT_EQ(RenderScale::parse("auto"), Written(std::optional<double>()));
    EXPECT_EQ(RenderScale::parse("1"), Written(1.0));
    EXPECT_EQ(RenderScale::parse("0.75"), Written(0.75));
    EXPECT_EQ(RenderScale::parse("0.5"), Written(0.5));
    for (const char* bad : {"", "0.25", "2", "1.0", "Auto", "0.5x"}) {
        EXPECT_EQ(RenderScale::parse(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(RenderScale::known(0.75), 0.75);
    EXPECT_EQ(RenderScale::known(0.6), std::nullopt);
}

} // namespace
} // namespace app::page
