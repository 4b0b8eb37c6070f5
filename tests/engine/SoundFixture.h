#pragma once
// Engine tests that play sounds: the engine fixture with the fake audio device installed, players
// on the fake clock, and a few known sounds.
#include "EngineFixture.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

#include <optional>

namespace engine::testing {

class SoundTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        audio = std::make_shared<platform::FakeAudioDevice>(*loop);
        platform::Services s;
        s.loop = loop.get();
        s.audio = audio;
        services.emplace(std::move(s));
        audio->setDuration("sounds/meow.mp3", 1500);
        audio->setDuration("sounds/horse.mp3", 2000);
        audio->setDuration("sounds/courtyard.mp3", 8000);
        audio->setDuration("sounds/temple.mp3", 6000);
        audio->setDuration("sounds/groan.mp3", 1000);
        audio->setDuration("sounds/silent.mp3", std::nullopt);
    }
    void TearDown() override {
        EngineTest::TearDown();
        loop->runUntilIdle();
        services.reset();
    }

    std::shared_ptr<platform::FakeAudioDevice> audio;
    std::optional<platform::ScopedServices> services;
};

inline const char* stateName(const platform::AudioPlayer& p) {
    return platform::playerStateName(p.state()).data();
}

} // namespace engine::testing
