// The toolbar's dialogs and actions over the UI inventory on the fake clock: the settings dialog
// (Ok, Cancel, a reset), the info dialog and its maker's block, the guide and dismounting.
#include "HudFixture.h"
#include "engine/Math.h"
#include "engine/Musics.h"
#include "engine/Sound.h"
#include "engine/Space.h"

#include <algorithm>

namespace app::testing {
namespace {

using Kind = ui::InventoryItem::Kind;

// Works on the inventory that the drawn frames leave behind: a helper draws, finds an item by kind
// and label, clicks it and draws again so that the result can be read. An ASSERT in a helper
// returns from that helper and not from the test.
class DialogsTest : public HudTest {
protected:
    // Ticks or unticks a checkbox of the open dialog by clicking it.
    void setCheck(const std::string& label, bool value) {
        settle();
        const ui::InventoryItem* box = ui->find(Kind::checkbox, label);
        ASSERT_NE(box, nullptr) << label;
        // A click toggles, so a box that already has the wanted value must be left alone.
        if (box->checked != value) {
            clickItem(*box);
        }
        frame();
        // The box is looked up again because the click shows in a later frame than the one the
        // first item came from.
        ASSERT_EQ(ui->find(Kind::checkbox, label)->checked, value) << label;
    }
    void press(const std::string& label) {
        settle();
        const ui::InventoryItem* b = ui->find(Kind::button, label);
        ASSERT_NE(b, nullptr) << label;
        clickItem(*b);
        // The loop runs before the frame so that whatever waits on the dialog's answer has gone on
        // by the time the page is drawn and checked.
        loop->runUntilIdle();
        frame();
    }
    // A new dialog takes a few frames to find its size and place.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            frame();
        }
    }
    bool contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(DialogsTest, SettingsShowTheSwitchesAndOkWithBothClearMutesEverything) {
    // A minute of sound on a clock that moves by frames: it cannot run out during the test, so the
    // silence checked after Ok comes from muting.
    audio->setDuration("sounds/courtyard.mp3", 60000);
    engine::Sound::play("sounds/courtyard.mp3");
    loop->runUntilIdle();
    ASSERT_EQ(played().size(), 1u);
    surface->skipFocus = true; // as the toolbar's button leaves it
    kit::ConsoleCapture console;
    kit::Future<void> done = state.settings();
    frame();
    ASSERT_NE(ui->find(Kind::dialog, "Settings"), nullptr);
    // Copied out as pairs and compared as a whole vector, which checks the labels, their order
    // from top to bottom and the absence of a further checkbox.
    std::vector<std::pair<std::string, bool>> rows;
    for (const auto& item : items(Kind::checkbox)) {
        rows.emplace_back(item.text, item.checked);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, bool>>{
                            {"Sound On", true}, {"Music On", true}, {"Reset Game", false}}));
    ASSERT_NE(ui->find(Kind::button, "Cancel"), nullptr);

    // Ticking changes only the dialog's copy.
    setCheck("Sound On", false);
    setCheck("Music On", false);
    EXPECT_FALSE(engine::Sound::muted());
    EXPECT_TRUE(surface->skipFocus);

    press("Ok");
    EXPECT_TRUE(done.isReady());
    EXPECT_EQ(ui->find(Kind::dialog, "Settings"), nullptr);
    EXPECT_FALSE(surface->skipFocus) << "the game has its keys back";
    // The boxes and the stored values are opposites: "Sound On" unticked is stored as mute = true,
    // and "Music On" unticked as musicmute = true.
    EXPECT_EQ(preferences->values.at("mute"), platform::PreferenceValue(true));
    EXPECT_EQ(preferences->values.at("musicmute"), platform::PreferenceValue(true));
    EXPECT_TRUE(engine::Sound::muted());
    EXPECT_TRUE(engine::Musics::muted());
    EXPECT_TRUE(played().empty()) << "the sound stops at once";
    EXPECT_TRUE(contains(console.lines(), "weather mute"))
            << "the weather follows the sound switch";
    EXPECT_TRUE(state.calls.empty());
}

TEST_F(DialogsTest, SettingsCancelChangesNothingEvenWithResetTicked) {
    preferences->values["posx"] = 3.5;
    surface->skipFocus = true;
    kit::Future<void> done = state.settings();
    setCheck("Sound On", false);
    setCheck("Reset Game", true);
    press("Cancel");
    EXPECT_TRUE(done.isReady());
    // The one value put in beforehand is still the only one: a reset would leave 0, and writing
    // the two switches would leave 3.
    EXPECT_EQ(preferences->values.size(), 1u);
    EXPECT_EQ(preferences->values.count("mute"), 0u);
    EXPECT_FALSE(engine::Sound::muted());
    EXPECT_TRUE(state.calls.empty());
    EXPECT_FALSE(surface->skipFocus);
}

TEST_F(DialogsTest, SettingsResetAndOkEmptiesTheStoreAndLeaves) {
    preferences->values["posx"] = 3.5;
    preferences->values["canfly"] = true;
    kit::Future<void> done = state.settings();
    setCheck("Reset Game", true);
    press("Ok");
    loop->runUntilIdle();
    EXPECT_TRUE(done.isReady());
    // Ok writes mute and musicmute as well, so an empty store shows more than the loss of posx and
    // canfly: had the reset run first, those two would remain.
    EXPECT_TRUE(preferences->values.empty()) << "the switches' writes come before the reset";
    EXPECT_EQ(state.calls, std::vector<std::string>{"close"});
}

TEST_F(DialogsTest, SettingsAreNotClosedByATapOutside) {
    kit::Future<void> done = state.settings();
    frame();
    // The same spot closes the info dialog in its own test; here the future must stay pending and
    // the dialog open.
    click(5, 5);
    EXPECT_FALSE(done.isReady());
    EXPECT_NE(ui->find(Kind::dialog, "Settings"), nullptr);
}

TEST_F(DialogsTest, TheInfoDialogOpensOnlyASecureMakersAddress) {
    struct Case {
        const char* address;
        bool opens;
    };
    // The last address has the right scheme but nothing after it, so a check of the prefix alone
    // would let it through. Each pass opens a dialog of its own and closes it at the end.
    for (const Case& c :
         {Case{"https://quillmark.example/zarvane", true}, Case{"http://quillmark.example/", false},
          Case{"file:///etc/passwd", false}, Case{"", false}, Case{"https://", false}}) {
        SCOPED_TRACE(c.address);
        std::vector<std::string> opened;
        // The callback stands where a browser would be opened: it records the address and reports
        // success, so nothing leaves the test.
        kit::Future<void> done =
                page::Dialogs<FakeState>::help(*ui, c.address, [&](const std::string& a) {
                    opened.push_back(a);
                    return true;
                });
        settle();
        ASSERT_NE(ui->find(Kind::dialog, "Info"), nullptr);
        const ui::InventoryItem* title = ui->find(Kind::text, "Info");
        ASSERT_NE(title, nullptr);
        EXPECT_FLOAT_EQ(title->size, 22);
        const std::vector<std::tuple<std::string, float, bool>> texts = {
                {"Zarvane", 22.0f, false},
                {"Find the ark and save Israel!", 15.0f, false},
                {page::dialogs::kMakerName, 17.0f, true},
                {page::dialogs::kRightsNotice, 17.0f, false}};
        // Starts at the title and moves down with each text found, so every text must lie strictly
        // below the one before it.
        float y = title->rect.y;
        for (const auto& [text, size, bold] : texts) {
            const ui::InventoryItem* t = ui->find(Kind::text, text);
            ASSERT_NE(t, nullptr) << text;
            EXPECT_FLOAT_EQ(t->size, size);
            EXPECT_EQ(t->bold, bold);
            EXPECT_GT(t->rect.y, y) << "in order down the dialog";
            y = t->rect.y;
        }
        const ui::InventoryItem* logo = ui->find(Kind::picture, page::dialogs::kLogo);
        ASSERT_NE(logo, nullptr);
        clickItem(*ui->find(Kind::button, "maker"));
        EXPECT_EQ(opened,
                  c.opens ? std::vector<std::string>{c.address} : std::vector<std::string>{});
        // Pressing the maker's button leaves the dialog open, whether or not the address was
        // passed on.
        EXPECT_FALSE(done.isReady());
        // A tap outside closes it.
        click(5, 5);
        loop->runUntilIdle();
        frame();
        EXPECT_TRUE(done.isReady());
        EXPECT_EQ(ui->find(Kind::dialog, "Info"), nullptr);
    }
}

class GuideTest : public DialogsTest {
protected:
    // The base set-up comes first, as the camera, scene and state used here are its work. The
    // player stands at (2, 3) turned by 30, and the hidden guide at (-5, -5), about 10.6 away, so
    // reaching the player takes a real move.
    void SetUp() override {
        DialogsTest::SetUp();
        flatGround();
        engine::Camera::cameraoffset() = 0.15;
        engine::Space::worldToLocalSurfaceObj(engine::ObjectPtr(camera), 2, 3, 0.15);
        engine::Camera::setTurn(30);
        state._guide = std::make_shared<lib3d::Object3D>();
        state._guide->visible = false;
        scene->add(state._guide);
        engine::Space::worldToLocalSurfaceObj(state._guide, -5, -5, 0);
    }
    // The guide's world position.
    lib3d::math::Vector2 guidePos() const {
        const lib3d::Vector3 p = engine::Space::localToWorldObj(*state._guide);
        return {p.x, p.y};
    }
    // Gives no lines both when nothing has been said and when the value is no list, which lets the
    // cases test for silence with empty().
    std::vector<std::string> speech() const {
        std::vector<std::string> lines;
        if (const kit::Value* v = state._guide->extra().find("speech");
            v != nullptr && v->isList()) {
            for (const auto& line : v->asList()) {
                lines.push_back(line.asString());
            }
        }
        return lines;
    }
    // Time passes in whole frames of 100 ms, rounded up: run(250) draws three frames and lasts 300
    // ms.
    void run(std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 100) {
            frame(100);
        }
    }
};

TEST_F(GuideTest, TheGuideWalksUpAndTellsAboutTheRoomOrSaysItKnowsNothing) {
    auto room = std::make_shared<lib3d::Object3D>();
    room->extra().set("guide", kit::Value(kit::List{kit::Value("The Court of Women."),
                                                    kit::Value("Women pray here.")}));
    struct Case {
        const char* name;
        std::shared_ptr<lib3d::Object3D> room;
        bool riding;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> none{"Sorry, I don't have much information on this place"};
    auto unnamed = std::make_shared<lib3d::Object3D>();
    // The fallback line is expected both for a room that has no "guide" entry and for no room at
    // all.
    for (const Case& c :
         {Case{"a room with lines", room, false, {"The Court of Women.", "Women pray here."}},
          Case{"riding", room, true, {"The Court of Women.", "Women pray here."}},
          Case{"a room without lines", unnamed, false, none},
          Case{"no room", nullptr, false, none}}) {
        SCOPED_TRACE(c.name);
        // The guide is shared by the cases, so the lines of the case before must go, or the check
        // for silence before 2 s would find them.
        state._guide->extra().erase("speech");
        engine::You::state().room = c.room;
        state.riding = c.riding;
        // The target is worked out before the call, from the same camera. Riding passes a distance
        // of 0.2 where walking passes none.
        const lib3d::math::Vector2 target = engine::Space::getPlaceBeforeCameraPos(
                c.riding ? std::optional<double>(0.2) : std::nullopt, 0.4);
        state.callGuide();
        EXPECT_TRUE(state._guide->visible);
        run(1900);
        EXPECT_TRUE(speech().empty()) << "not before 2 s";
        // Makes 2.5 s since the call, by which time the guide has arrived and spoken.
        run(600);
        const lib3d::math::Vector2 p = guidePos();
        EXPECT_NEAR(p.x, target.x, 1e-6);
        EXPECT_NEAR(p.y, target.y, 1e-6);
        EXPECT_EQ(speech(), c.lines);
        EXPECT_DOUBLE_EQ(state._guide->extra().find("speechrandwait")->asDouble(), 0);
        EXPECT_DOUBLE_EQ(state._guide->extra().find("speechwidth")->asDouble(), 300);
        EXPECT_DOUBLE_EQ(state._guide->extra().find("speechz")->asDouble(), 100);
    }
}

TEST_F(GuideTest, CalledAgainTheGuideStartsOverFromTheSecondCall) {
    state.callGuide();
    run(1000);
    state.callGuide();
    // Now 2.5 s after the first call but 1.5 s after the second. A timer left over from the first
    // would have spoken at 2 s; the next 700 ms bring the second to 2.2 s.
    run(1500);
    EXPECT_TRUE(speech().empty()) << "the first call's speech is gone";
    run(700);
    EXPECT_EQ(speech(),
              std::vector<std::string>{"Sorry, I don't have much information on this place"});
}

TEST_F(GuideTest, DismountGlidesOffTheHorseWithTheTimingsOfBothForms) {
    audio->setDuration("sounds/horse.mp3", 2000);
    audio->setDuration("sounds/clop.mp3", 60000);
    // Not riding: nothing.
    state.dismount();
    // Longer than the wait and the glide together, so a delayed effect of the call would show up
    // here too.
    run(2500);
    EXPECT_TRUE(audio->players().empty());
    EXPECT_DOUBLE_EQ(engine::Camera::cameraoffset(), 0.15);

    for (const bool left : {false, true}) {
        SCOPED_TRACE(left);
        // Each pass puts the camera back at (2, 3) and at riding height 0.4, since the pass before
        // moved it off and lowered it to 0.15.
        engine::Space::worldToLocalSurfaceObj(engine::ObjectPtr(camera), 2, 3, 0.4);
        engine::Camera::cameraoffset() = 0.4;
        state.horseridingclop = audio->createPlayer();
        state.horseridingclop->setSource("sounds/clop.mp3");
        loop->runUntilIdle();
        state.horseridingclop->resume();
        loop->runUntilIdle();
        // The hooves must really be playing, or the later check that they have stopped would prove
        // nothing. Their minute of length keeps them from ending by themselves.
        ASSERT_EQ(state.horseridingclop->state(), platform::PlayerState::playing);
        state.riding = true;
        engine::You::state().speed = 5;
        // The two forms differ in how far the camera glides along the same heading of 30: 0.3 with
        // left set, 0.52 without.
        const lib3d::math::Vector2 target =
                engine::Math::vectorMoveFoward(30, left ? 0.3 : 0.52, 2, 3);
        state.dismount(left);
        loop->runUntilIdle();
        // At once: no longer riding, walking speed, the hooves stop.
        EXPECT_FALSE(state.riding);
        EXPECT_DOUBLE_EQ(engine::You::state().speed, state.defaultspeed);
        EXPECT_NE(state.horseridingclop->state(), platform::PlayerState::playing);
        run(900);
        EXPECT_DOUBLE_EQ(engine::Camera::cameraoffset(), 0.4);
        EXPECT_NEAR(engine::Space::localToWorldObj(*camera).x, 2, 1e-9) << "the glide waits 1 s";
        // At 1.1 s the wait is over: the camera offset has already dropped to walking height and
        // the horse is heard, while the glide is still to be finished.
        run(200);
        EXPECT_DOUBLE_EQ(engine::Camera::cameraoffset(), 0.15);
        bool snort = false;
        for (const auto& [path, volume] : played()) {
            snort = snort || (path == "sounds/horse.mp3" && volume == 0.5);
        }
        EXPECT_TRUE(snort);
        // At 2.1 s in all, the glide has ended on the target.
        run(1000);
        const lib3d::Vector3 p = engine::Space::localToWorldObj(*camera);
        EXPECT_NEAR(p.x, target.x, 1e-6);
        EXPECT_NEAR(p.y, target.y, 1e-6);
        EXPECT_NEAR(camera->position().y, 0.15, 1e-6) << "0.15 above the ground";
        // Gives the 2 s horse sound time to run out, so that the next pass has to find a snort of
        // its own.
        run(2000);
    }
}

} // namespace
} // namespace app::testing
