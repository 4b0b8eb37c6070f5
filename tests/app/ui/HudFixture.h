#pragma once
// The overlay's tests: the UI layer on the headless GL back end (1440 x 900, drawing into a
// framebuffer object), the engine on the fake clock with the fake audio device and preferences in
// memory, and a stand-in page state with the fields and operations the overlay reads and calls.
// Frames are drawn by the test; the fake clock moves with them.
#include "UiTarget.h"
#include "app/page/Dialogs.h"
#include "app/page/Overlay.h"
#include "app/ui/Guidance.h"
#include "app/ui/Ui.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Persistence.h"
#include "engine/Space.h"
#include "engine/World.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "kit/Lifetime.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/objects/Group.h"
#include "lib3d/scenes/Scene.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app::testing {

// The page state as the overlay sees it, standing in for every part the overlay reads (the page's
// flags, online play, the rooms, the context and the page's hooks) with fields of the same names;
// the operations of other parts of the page record their calls.
struct FakeState {
    bool ready = true;
    double width = 1440;
    double height = 900;
    std::string placename;
    double menux = -1;
    double menuy = -1;
    kit::List menuitems;
    std::shared_ptr<lib3d::Object3D> menuobj;
    bool showmap = false;
    std::string mapfile;
    std::int64_t mapwidth = 0;
    std::int64_t mapheight = 0;
    double markerx = -1;
    double markery = -1;
    bool hasprayer = false;
    bool priestblessing = false;
    bool _canfly = false;
    bool riding = false;
    std::string status;
    bool showonline = false;
    std::vector<std::string> wholist;
    std::int64_t numplayers = 0;
    std::vector<ChatLine> chatlines;
    ui::Guidance guidance;
    page::MapView mapview;
    std::shared_ptr<lib3d::Camera> camera;
    std::shared_ptr<lib3d::Object3D> _guide;
    engine::PlayerPtr horseridingclop;
    kit::TimerHandle guidetimer;
    double defaultspeed = 3;
    ui::Ui* ui = nullptr;
    std::vector<std::string> calls;
    kit::Lifetime alive_;

    kit::Lifetime::Watch alive() const { return alive_; }
    FakeState& flags() { return *this; }
    FakeState& online() { return *this; }
    FakeState& rooms() { return *this; }
    FakeState& context() { return *this; }
    FakeState& page() { return *this; }

    void prayer() { calls.push_back("prayer"); }
    void getName() { calls.push_back("getName"); }
    void msg() { calls.push_back("msg"); }
    kit::Future<void> disconnect() {
        calls.push_back("disconnect");
        return kit::readyFuture();
    }
    kit::Future<void> close() {
        calls.push_back("close");
        return kit::readyFuture();
    }
    kit::Future<void> settings() { return page::Dialogs<FakeState>::settings(*this, *ui); }
    kit::Future<void> help() {
        calls.push_back("help");
        return kit::readyFuture();
    }
    void callGuide() {
        calls.push_back("callGuide");
        page::Dialogs<FakeState>::callGuide(*this);
    }
    void dismount(bool left = false) {
        calls.push_back("dismount");
        page::Dialogs<FakeState>::dismount(*this, left);
    }
    void flyup() { page::Overlay<FakeState>::flyup(*this); }
    void flydown() { page::Overlay<FakeState>::flydown(*this); }
    void wingflap() { page::Overlay<FakeState>::wingflap(*this); }
};

class HudTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1440;
    static constexpr int kHeight = 900;
    static constexpr std::int64_t kEpochMs = 1'700'000'000'000;

    void SetUp() override {
        clock = std::make_shared<kit::FakeClock>(kEpochMs);
        loop = std::make_shared<kit::EventLoop>(clock);
        engine::Settings settings;
        settings.randomSeed = 7;
        engine::World::current().start(loop, settings);
        audio = std::make_shared<platform::FakeAudioDevice>(*loop);
        preferences = std::make_shared<platform::FakePreferences>(*loop);
        platform::Services s;
        s.loop = loop.get();
        s.audio = audio;
        s.preferences = preferences;
        services.emplace(std::move(s));

        ASSERT_TRUE(backend.makeCurrent());
        target = std::make_unique<ui::testing::UiTarget>(kWidth, kHeight);
        ui::Ui::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.fontDir = "/usr/share/fonts/truetype/nanum";
        ui = std::make_unique<ui::Ui>(options);
        ui->setRecording(true);
        state.ui = ui.get();

        camera = std::make_shared<lib3d::PerspectiveCamera>();
        camera->position().set(0, 10, 0);
        engine::Camera::init(camera, kWidth, kHeight);
        state.camera = camera;
        scene = std::make_shared<lib3d::Scene>();
        surface = engine::DomLikeListenable(page::surfaceKey(), nullptr).build();
        engine::You::state() = {};
    }

    void TearDown() override {
        state.guidetimer.cancel();
        ui.reset();
        target.reset();
        page::surfaceKey()->currentState.reset();
        engine::World::current().reset();
        loop->runUntilIdle();
        services.reset();
    }

    // A flat ground at height 0 over world x and y -50..50.
    void flatGround() {
        const std::string obj =
                "o surface\nv -50 0 50\nv 50 0 50\nv 50 0 -50\nv -50 0 -50\nf 1 2 3\nf 1 3 4\n";
        lib3d::loaders::OBJLoader loader;
        auto f = loader.parse(obj);
        ASSERT_TRUE(f.isReady());
        engine::Space::init(engine::ObjectPtr(f.get()), scene);
        world = true;
    }

    // Draws one UI frame of the overlay, `ms` after the last one on the fake clock.
    void frame(std::int64_t ms = 16) {
        advance(ms);
        target->begin(0.5f, 0.5f, 0.5f);
        if (world) {
            engine::Space::update();
            engine::BaseObject::update();
        }
        ui->beginFrame(static_cast<double>(ms) / 1000);
        page::Overlay<FakeState>::build(state, *ui, ImGui::GetWindowDrawList());
        ui->endFrame();
        ui->runAfterFrame();
        loop->runUntilIdle();
    }

    void advance(std::int64_t ms) {
        clock->advance(ms);
        loop->runUntilIdle();
    }

    void pointer(float x, float y, std::optional<bool> down = std::nullopt) {
        ui::UiInput e;
        e.kind = down ? ui::UiInput::Kind::pointerButton : ui::UiInput::Kind::pointerMove;
        e.x = x;
        e.y = y;
        e.down = down.value_or(false);
        ui->input(e);
    }

    // A click at the point: a move, the press and the release, each in its own frame.
    void click(float x, float y) {
        pointer(x, y);
        frame();
        pointer(x, y, true);
        frame();
        pointer(x, y, false);
        frame();
    }

    void clickItem(const ui::InventoryItem& item) {
        click(item.rect.centre().x, item.rect.centre().y);
    }

    // The inventory's items of one kind.
    std::vector<ui::InventoryItem> items(ui::InventoryItem::Kind kind) const {
        std::vector<ui::InventoryItem> out;
        for (const auto& item : ui->inventory()) {
            if (item.kind == kind) {
                out.push_back(item);
            }
        }
        return out;
    }

    const ui::InventoryItem* button(const std::string& tooltip) const {
        for (const auto& item : ui->inventory()) {
            if (item.kind == ui::InventoryItem::Kind::button && item.tooltip == tooltip) {
                return &item;
            }
        }
        return nullptr;
    }

    // The pixel at a logical point, RGBA.
    std::array<int, 4> pixel(int x, int y) const { return target->pixel(x, y); }

    // The sounds started on the fake device, with their volumes.
    std::vector<std::pair<std::string, double>> played() const {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& p : audio->players()) {
            if (!p->source().empty() && p->state() == platform::PlayerState::playing) {
                out.emplace_back(p->source(), p->volume());
            }
        }
        return out;
    }

    std::shared_ptr<kit::FakeClock> clock;
    std::shared_ptr<kit::EventLoop> loop;
    std::shared_ptr<platform::FakeAudioDevice> audio;
    std::shared_ptr<platform::FakePreferences> preferences;
    std::optional<platform::ScopedServices> services;
    zgl::HeadlessGlBackend backend{16, 16};
    std::unique_ptr<ui::testing::UiTarget> target;
    std::unique_ptr<ui::Ui> ui;
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::shared_ptr<lib3d::Scene> scene;
    std::shared_ptr<engine::DomLikeListenableState> surface;
    FakeState state;
    bool world = false;
};

} // namespace app::testing
