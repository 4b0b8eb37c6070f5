// The overlay and the toolbar's dialogs on the running page: the first run's tips over the
// toolbar, the settings dialog's Ok against the focus handler, a reset that makes the next start a
// first run, and every toolbar button's action.
#include "PageFixture.h"
#include "app/platform/Lifecycle.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Musics.h"
#include "engine/Sound.h"
#include "engine/You.h"
#include "lib3d/core/Object3D.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace app::test {
namespace {

using Kind = ui::InventoryItem::Kind;

class HudPageTest : public PageTest {
protected:
    // Each test starts its page at the size it needs: the toolbar's layout and the drags over it
    // at the game's own size (in points), the dialogs in a small view. Null when the start was
    // skipped (no bundle) or failed, either already reported.
    void SetUp() override {}
    ZarvanePage* up(const PageOptions& o) {
        start(o);
        return IsSkipped() || HasFatalFailure() ? nullptr : startUp();
    }

    // Clicks an item of the open dialog once it has settled.
    void clickDialog(Kind kind, const std::string& text) {
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        const ui::InventoryItem* item = find(kind, text);
        ASSERT_NE(item, nullptr) << text;
        const ui::InventoryItem copy = *item;
        clickItem(copy);
    }
    // Dismisses the first-run tips: one press per tip, in the middle of the view.
    void dismissTips(ZarvanePage* p) {
        const float x = static_cast<float>(options.width) / 2;
        const float y = static_cast<float>(options.height) / 2;
        for (int i = 0; i < 8 && p->state().hud.guidance.showing(); ++i) {
            move(x, y);
            press(x, y);
            release(x, y);
            step(300);
        }
        ASSERT_FALSE(p->state().hud.guidance.showing());
    }
};

TEST_F(HudPageTest, TheFirstRunShowsTheTipsOverTheToolbar) {
    ZarvanePage* p = up(gameLayout());
    if (p == nullptr) {
        return;
    }
    step(300);
    EXPECT_TRUE(p->state().hud.guidance.showing());
    EXPECT_EQ(p->state().hud.guidance.current(), 3);
    const ui::InventoryItem* tip = find(Kind::text, "Display map of where you are");
    ASSERT_NE(tip, nullptr);
    const ui::InventoryItem* map = find(Kind::button, "map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->tooltip, "Show a map");
    EXPECT_FLOAT_EQ(find(Kind::button, "exit")->rect.x + find(Kind::button, "exit")->rect.w, 1440);
    dismissTips(p);
    EXPECT_FALSE(p->state().showmap) << "the presses only moved through the tips";
}

TEST_F(HudPageTest, SettingsOkWithBothClearMutesAndAFocusRegainResumesNothing) {
    ZarvanePage* p = up(smallView());
    if (p == nullptr) {
        return;
    }
    dismissTips(p);
    clickTool("Settings");
    EXPECT_TRUE(page::surfaceKey()->currentState->skipFocus);
    clickDialog(Kind::checkbox, "Sound On");
    clickDialog(Kind::checkbox, "Music On");
    clickDialog(Kind::button, "Ok");
    step(100);
    EXPECT_EQ(find(Kind::dialog, "Settings"), nullptr);
    EXPECT_FALSE(page::surfaceKey()->currentState->skipFocus);
    EXPECT_TRUE(engine::Sound::muted());
    EXPECT_TRUE(engine::Musics::muted());
    EXPECT_TRUE(printed("weather mute"));

    const size_t before = lines().size();
    app->lifecycle().change(AppLifecycleState::inactive);
    step(100);
    app->lifecycle().change(AppLifecycleState::resumed);
    step(100);
    const std::vector<std::string> all = lines();
    const std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(before),
                                         all.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "change state:resumed"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "weather unmute"), after.end());
    for (const std::string& line : after) {
        EXPECT_NE(line.rfind("mute roomfalse", 0), 0u) << line;
    }
    EXPECT_TRUE(engine::Sound::muted());
    EXPECT_TRUE(engine::Musics::muted());
}

TEST_F(HudPageTest, ResetAndOkLeavesThePageAndTheNextBeginIsAFirstRun) {
    ZarvanePage* p = up(smallView());
    if (p == nullptr) {
        return;
    }
    dismissTips(p);
    // Walk a little so that a position is saved.
    step(2500);
    clickTool("Settings");
    clickDialog(Kind::checkbox, "Reset Game");
    clickDialog(Kind::button, "Ok");
    ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 15000))
            << "back on the splash page";
    ZarvanePage* again = startUp();
    ASSERT_NE(again, nullptr);
    step(300);
    EXPECT_EQ(linesStartingWith("Using default position").size(), 2u);
    EXPECT_TRUE(again->state().hud.guidance.showing());
}

TEST_F(HudPageTest, ADragOverTheTipsMaskOrTheToolbarTurnsTheViewAndADialogsBarrierStopsIt) {
    ZarvanePage* p = up(gameLayout());
    if (p == nullptr) {
        return;
    }
    step(300);
    ASSERT_TRUE(p->state().hud.guidance.showing());
    const auto turned = [](double from, double to) { return std::remainder(to - from, 360.0); };
    // Over the mask: the input surface still has the pointer.
    double before = engine::Camera::turn();
    drag({700, 450}, {600, 450}, 4);
    EXPECT_NEAR(turned(before, engine::Camera::turn()), -500.0 * 100 / 1440, 1e-6);
    dismissTips(p);
    // Over the toolbar too.
    before = engine::Camera::turn();
    drag({1100, 20}, {1000, 20}, 4);
    EXPECT_NEAR(turned(before, engine::Camera::turn()), -500.0 * 100 / 1440, 1e-6);
    // A modal dialog's barrier takes it.
    clickTool("Settings");
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    before = engine::Camera::turn();
    drag({300, 450}, {200, 450}, 4);
    EXPECT_NEAR(turned(before, engine::Camera::turn()), 0, 1e-9);
    // Leaving with the dialog open lets go of the keyboard, which the next page shares.
    p->state().close();
    ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 15000))
            << "back on the splash page";
    EXPECT_FALSE(page::surfaceKey()->currentState->skipFocus);
}

// Every toolbar button, clicked once on the running page, does what it shows: each one reaches its
// part of the page (a button whose action went missing would show and do nothing).
struct ToolRow {
    const char* tooltip;
    // Puts the page into the state that shows the button.
    std::function<void(ZarvanePage::State&)> prepare;
    // The click's effect, read once it settled from the page then on top (null once left).
    std::function<bool(ZarvanePage*, const ui::Ui&)> acted;
    // The button of the dialog the click opened, which closes it; none for no dialog.
    const char* closeWith;
};

TEST_F(HudPageTest, EveryToolbarButtonActs) {
    // The game's own layout: the info dialog is taller than a small view.
    PageOptions o = gameLayout();
    // A saved place: no first-run tips over the toolbar.
    o.preferences = R"({"posx": 8.59, "posy": 1.31, "turn": -90})";
    ZarvanePage* p = up(o);
    if (p == nullptr) {
        return;
    }
    ASSERT_FALSE(p->state().hud.guidance.showing());
    // Connected, with a poll taken to be in flight: no poll sends or clears what a button set.
    const auto online = [](ZarvanePage::State& s) {
        engine::You::state().name = "Ada";
        engine::You::state().onlinestate = 3;
        s.showonline = true;
        s.pollready = false;
    };
    const auto dialog = [](const char* title) {
        return [title](ZarvanePage*, const ui::Ui& ui) {
            return ui.find(Kind::dialog, title) != nullptr;
        };
    };
    const ToolRow rows[] = {
            {"Say a prayer", [](auto& s) { s.hasprayer = true; },
             [this](auto*, const auto&) { return printed("prayer"); }, nullptr},
            {"Priest blessing", [](auto& s) { s.priestblessing = true; },
             [](auto*, const auto& ui) {
                 return ui.find(Kind::toast, "The priest has blessed you") != nullptr;
             },
             nullptr},
            {"Dismount", [](auto& s) { s.riding = true; },
             [](auto* q, const auto&) { return !q->state().riding; }, nullptr},
            {"Call a guide", [](auto&) {},
             [](auto* q, const auto&) {
                 const auto& guide = q->state().rooms._guide;
                 return guide && guide->visible;
             },
             nullptr},
            {"Connect to a game", [](auto&) { engine::You::state().onlinestate = 0; },
             dialog("Player Name"), "Cancel"},
            {"Show a map", [](auto&) {}, [](auto* q, const auto&) { return q->state().showmap; },
             nullptr},
            {"Whos On", online,
             [](auto*, const auto&) { return engine::You::state().actions["who"]; }, nullptr},
            {"Speak", online,
             [](auto*, const auto& ui) {
                 return ui.dialogOpen() && page::surfaceKey()->currentState->skipFocus;
             },
             "cancel"},
            {"Wave", online,
             [](auto*, const auto&) { return engine::You::state().action == "wave"; }, nullptr},
            {"Disconnect", online,
             [](auto* q, const auto&) {
                 return engine::You::state().onlinestate == 0 && !q->state().showonline;
             },
             nullptr},
            {"Settings", [](auto&) {}, dialog("Settings"), "Cancel"},
            {"Help", [](auto&) {}, dialog("Info"), "Ok"},
            {"Exit game", [](auto&) {}, [](auto* q, const auto&) { return q == nullptr; }, nullptr},
    };
    for (const ToolRow& row : rows) {
        SCOPED_TRACE(row.tooltip);
        ZarvanePage* now = page();
        ASSERT_NE(now, nullptr);
        // The map covers the view's left (a narrow view's toolbar with it).
        now->state().showmap = false;
        row.prepare(now->state());
        clickTool(row.tooltip);
        EXPECT_TRUE(stepUntil([&] { return row.acted(page(), app->ui()); }, 5000)) << "no effect";
        if (row.closeWith != nullptr) {
            clickDialog(Kind::button, row.closeWith);
            step(100);
            EXPECT_FALSE(app->ui().dialogOpen());
        }
    }
}

} // namespace
} // namespace app::test
