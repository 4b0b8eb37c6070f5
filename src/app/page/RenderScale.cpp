/*
 * Picks the entry of kScales at which the world is drawn, either once from a fixed value or
 * repeatedly from the times passed to frame(). Samples gather in a sliding window, their median is
 * weighed against the rest, and a change moves index_ by one entry and starts the window afresh.
 */
#include "app/page/RenderScale.h"

#include <algorithm>
#include <vector>

namespace app::page {

RenderScale::RenderScale(std::optional<double> fixed, Options options)
    : options_(options), automatic_(!fixed) {
    if (fixed) {
        const auto at = std::find(kScales.begin(), kScales.end(), *fixed);
        index_ = at == kScales.end() ? 0 : static_cast<std::size_t>(at - kScales.begin());
    }
}

std::optional<double> RenderScale::known(double scale) {
    if (std::find(kScales.begin(), kScales.end(), scale) == kScales.end()) {
        return std::nullopt;
    }
    return scale;
}

std::optional<std::optional<double>> RenderScale::parse(const std::string& text) {
    if (text == "auto") {
        return std::optional<double>();
    }
    for (const auto& [written, scale] : {std::pair{"1", 1.0}, {"0.75", 0.75}, {"0.5", 0.5}}) {
        if (text == written) {
            return std::optional<double>(scale);
        }
    }
    return std::nullopt;
}

bool RenderScale::frame(std::int64_t nowMs, double rasterMs) {
    if (!automatic_) {
        return false;
    }
    if (!sinceMs_) {
        sinceMs_ = nowMs;
    }
    samples_.push_back({nowMs, rasterMs});
    while (!samples_.empty() && samples_.front().atMs < nowMs - options_.spanMs) {
        samples_.pop_front();
    }
    const std::int64_t since = *sinceMs_;
    if (nowMs - since < std::max(options_.holdMs, options_.spanMs) ||
        static_cast<int>(samples_.size()) < options_.minFrames) {
        return false;
    }
    std::vector<double> costs;
    costs.reserve(samples_.size());
    for (const Sample& s : samples_) {
        costs.push_back(s.ms);
    }
    // With an even count this is the upper of the two middle costs: of 10, 20, 30 and 50 it takes
    // 30.
    const auto middle = costs.begin() + static_cast<std::ptrdiff_t>(costs.size() / 2);
    std::nth_element(costs.begin(), middle, costs.end());
    const double median = *middle;

    std::size_t next = index_;
    if (median > options_.restMs && index_ + 1 < kScales.size()) {
        next = index_ + 1;
    } else if (index_ > 0) {
        // The cost one scale up is estimated from the growth in pixels. With the default options,
        // going from 0.75 to 1 multiplies the median by about 1.78: 16 ms becomes 28.4 and steps
        // up, 18 ms becomes 32 and stays, as the limit is 30.
        const double ratio = kScales[index_ - 1] / kScales[index_];
        const double dearer = options_.pixelCost[index_ - 1] / options_.pixelCost[index_];
        if (median * ratio * ratio * dearer <= options_.upShare * options_.restMs) {
            next = index_ - 1;
        }
    }
    if (next == index_) {
        return false;
    }
    index_ = next;
    // These samples were taken at the former scale and would skew the next median.
    samples_.clear();
    sinceMs_ = nowMs;
    return true;
}

} // namespace app::page
