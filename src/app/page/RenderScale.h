#pragma once
// The scale of the window's size at which the game page draws its world. Fixed (a setting or the
// player's preference), or automatic: fed the rasteriser's time of each frame, it steps down (to
// 0.75, then 0.5) while frames take longer than the loop's rest between two steps, and back up
// once the scale above would fit within the rest with room to spare. Costs are judged by their
// median over a span of time, and two changes are at least a hold apart, so a steady cost never
// moves the scale back and forth. A pure rule over the times it is given (no clock of its own).
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace app::page {

class RenderScale {
public:
    // The scales it takes, largest first; 1 draws the world at the window's own size.
    static constexpr std::array<double, 3> kScales{1.0, 0.75, 0.5};

    struct Options {
        // The loop's rest between the end of a step and the next: a frame whose rasteriser time
        // fits in it keeps the loop's rhythm.
        double restMs = 40;
        // Costs are judged over this span once it is covered since the last change...
        std::int64_t spanMs = 3000;
        // ...by at least this many frames (a slow machine may draw one a second).
        int minFrames = 3;
        // The least time between two changes, and before the first one (the start's frames link
        // programs and upload textures: not their usual cost).
        std::int64_t holdMs = 6000;
        // A step up when the cost scaled by the pixels of the scale above stays within this share
        // of the rest. Below 1, so a cost on the edge stays where it is; the estimate by pixels
        // errs high (part of a frame's work does not grow with its pixels).
        double upShare = 0.75;
        // What a pixel costs at each of kScales relative to the others (where scales are drawn
        // with different samples per pixel). A step up counts it, so a dearer pixel above never
        // makes a step up that the next frames undo. It must not be lower than the true ratio.
        std::array<double, kScales.size()> pixelCost{1, 1, 1};
    };

    // Automatic unless `fixed` is given (one of kScales).
    explicit RenderScale(std::optional<double> fixed = std::nullopt) : RenderScale(fixed, {}) {}
    RenderScale(std::optional<double> fixed, Options options);

    // A frame's rasteriser time in milliseconds, known at `nowMs`. True when the scale changed.
    bool frame(std::int64_t nowMs, double rasterMs);

    double scale() const { return kScales[index_]; }
    bool automatic() const { return automatic_; }

    // "auto" (automatic: nullopt inside) or one of kScales written as "1", "0.75" or "0.5"; the
    // outer nullopt for anything else.
    static std::optional<std::optional<double>> parse(const std::string& text);
    // One of kScales, else nullopt.
    static std::optional<double> known(double scale);

private:
    struct Sample {
        std::int64_t atMs;
        double ms;
    };

    Options options_;
    bool automatic_;
    std::size_t index_ = 0;
    std::deque<Sample> samples_;
    // When the costs began to count: the first frame, then each change.
    std::optional<std::int64_t> sinceMs_;
};

} // namespace app::page
