#pragma once
// An app on a headless screen and a fake clock, with its files in a scratch folder, an inline
// worker and fake audio: the options the shell tests start it with.
#include "app/App.h"
#include "kit/Clock.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <memory>
#include <string>

namespace testsupport {

inline app::App::Options headlessAppOptions(const std::string& dir,
                                            const std::string& preferencesPath,
                                            std::shared_ptr<kit::FakeClock> clock, int width,
                                            int height) {
    app::App::Options o;
    o.settings.engine.assetRoot = dir;
    o.settings.engine.preferencesPath = preferencesPath;
    o.headless = app::HeadlessScreen::Options{width, height, 1};
    o.clock = std::move(clock);
    o.services = [dir](kit::EventLoop& loop) {
        platform::Services s = platform::makeRealServices(loop, dir);
        s.worker = std::make_shared<platform::InlineWorker>(loop);
        return s;
    };
    o.audio = [](const platform::Services& s) {
        return std::make_shared<platform::FakeAudioDevice>(s.requireLoop());
    };
    return o;
}

} // namespace testsupport
