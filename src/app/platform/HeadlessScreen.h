#pragma once
// A screen without a window: a GL 4.5 core context on the headless back end with a pbuffer of the
// drawable size (logical size x pixel ratio, rounded) as its default framebuffer. Tests and
// benchmarks run the whole application on it; nothing is shown.
#include "app/platform/Screen.h"
#include "gl/plugin/HeadlessGlBackend.h"

#include <memory>

namespace app {

class HeadlessScreen : public Screen {
public:
    struct Options {
        int width = 1440;
        int height = 900;
        double devicePixelRatio = 1.0;
    };

    // kit::Error when the context or its pbuffer cannot be made.
    explicit HeadlessScreen(const Options& options);

    bool makeCurrent() override { return backend_->makeCurrent(); }
    int drawableWidth() const override { return drawableWidth_; }
    int drawableHeight() const override { return drawableHeight_; }
    int glMajorVersion() const override { return 4; }
    int glMinorVersion() const override { return 5; }
    bool coreProfile() const override { return true; }

    int width() const override { return options_.width; }
    int height() const override { return options_.height; }
    double devicePixelRatio() const override { return options_.devicePixelRatio; }
    std::string title() const override { return "Zarvane"; }
    // Nothing to show: the frame is finished so that a reading of time after it is honest.
    void swap() override;
    std::vector<std::uint8_t> readBackBuffer(int& width, int& height) const override;

private:
    Options options_;
    int drawableWidth_;
    int drawableHeight_;
    std::unique_ptr<zgl::HeadlessGlBackend> backend_;
};

} // namespace app
