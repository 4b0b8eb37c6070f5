// The main loop paces UI frames on the loop's clock: on a fake clock, a page that asks for a frame
// after every frame gets one each frame interval of fake time, with that interval as its delta.
#include "app/App.h"
#include "app/Page.h"
#include "kit/Clock.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <imgui.h>
#include <vector>

namespace app {
namespace {

// Asks for the next frame from each frame, as an animating page does, and notes each delta.
class AnimatingPage : public Page {
public:
    void build(ui::Ui& ui, ImDrawList*) override {
        deltas.push_back(ImGui::GetIO().DeltaTime);
        ui.requestFrame();
    }
    std::vector<float> deltas;
};

TEST(FramePacing, FramesFollowTheFakeClock) {
    char pattern[] = "/tmp/zarvane-pacing-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    auto clock = std::make_shared<kit::FakeClock>();
    App::Options o;
    o.settings.engine.assetRoot = dir;
    o.settings.engine.preferencesPath = dir + "/preferences.json";
    o.headless = HeadlessScreen::Options{64, 48, 1};
    o.clock = clock;
    o.frameIntervalMs = 16;
    o.services = [&dir](kit::EventLoop& loop) {
        platform::Services s = platform::makeRealServices(loop, dir);
        s.worker = std::make_shared<platform::InlineWorker>(loop);
        return s;
    };
    o.audio = [](const platform::Services& s) {
        return std::make_shared<platform::FakeAudioDevice>(s.requireLoop());
    };
    {
        App app(std::move(o));
        auto page = std::make_shared<AnimatingPage>();
        app.setHome(page);

        app.turn(0);
        ASSERT_EQ(page->deltas.size(), 1u) << "the first frame is drawn at once";
        // Turns within the interval draw nothing, however many there are.
        for (int i = 0; i < 3; ++i) {
            app.turn(0);
        }
        clock->advance(15);
        app.turn(0);
        EXPECT_EQ(page->deltas.size(), 1u);
        clock->advance(1);
        app.turn(0);
        ASSERT_EQ(page->deltas.size(), 2u);
        EXPECT_FLOAT_EQ(page->deltas[1], 0.016f) << "the delta is the fake time that passed";
        clock->advance(40);
        app.turn(0);
        ASSERT_EQ(page->deltas.size(), 3u) << "a late frame is one frame, not several";
        EXPECT_FLOAT_EQ(page->deltas[2], 0.040f);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace app
