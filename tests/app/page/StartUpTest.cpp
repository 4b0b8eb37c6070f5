// The game page's start-up on fake time: the console sequence from the view's measure to the start
// position, the loading screen until the world is ready, then the 3D view.
#include "PageFixture.h"
#include "engine/Camera.h"
#include "engine/Math.h"
#include "engine/Weather.h"
#include "engine/You.h"
#include "gl/plugin/GlBackend.h"
#include "kit/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace app::test {
namespace {

using ui::InventoryItem;

// Whether `wanted` appears in `lines` in this order (other lines may come between).
::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) {
            return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order";
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(PageTest, StartUpPrintsItsStepsInOrderAndShowsTheLoadingScreenUntilReady) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    for (const char* text : {"Zarvane", "  is", "Loading"}) {
        EXPECT_NE(find(InventoryItem::Kind::text, text), nullptr) << text;
    }
    EXPECT_FALSE(p->state().ready);
    ASSERT_TRUE(stepUntil([p] { return p->state().ready; }, 20000));
    EXPECT_TRUE(inOrder(lines(),
                        {"screen1440.0 dpr1.0", "begin initialize", "begin prepare context",
                         "done prepare context", "create scene", "create sky", "create maps",
                         "create music", "init time", "load terrain", "loading terrain materials",
                         "loaded terrain materials", "load terrain detail", "create cloud",
                         "init weather", "Using default position"}));
    // The view is measured once.
    EXPECT_EQ(linesStartingWith("screen").size(), 1u);
    frame();
    EXPECT_EQ(find(InventoryItem::Kind::text, "Loading"), nullptr);
}

TEST_F(PageTest, TheLoadingWordGrowsToAFifthMoreAndBackEachSecond) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(find(ui::InventoryItem::Kind::picture, "icons/ark2.jpg"), nullptr);
    const float base = app->ui().measure("Loading", ui::FontKey{20, true}).y;
    // The bring-up holds the loading screen for more than a second; a sample every 200 ms.
    for (int i = 0; i < 5; ++i) {
        clock->advance(200);
        app->drawFrameNow();
        ASSERT_FALSE(p->state().ready);
        const ui::InventoryItem* loading = find(ui::InventoryItem::Kind::text, "Loading");
        ASSERT_NE(loading, nullptr);
        const double phase = static_cast<double>(clock->nowMs() % 1000) / 1000;
        const double scale = 1 + 0.2 * (1 - std::cos(phase * 2 * std::numbers::pi)) / 2;
        EXPECT_NEAR(loading->rect.h / base, scale, 1e-3) << "at " << clock->nowMs() << " ms";
    }
}

// The loading screen is drawn on the thread that builds the world: it redraws itself at its
// animation rate (about 30 frames a second), not at every turn of the loop.
TEST_F(PageTest, TheLoadingScreenRedrawsItselfAboutThirtyTimesASecond) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    step(100);
    const std::int64_t before = app->ui().framesDrawn();
    step(900, 1);
    ASSERT_FALSE(p->state().ready);
    const std::int64_t drawn = app->ui().framesDrawn() - before;
    EXPECT_GE(drawn, 20);
    EXPECT_LE(drawn, 35);
}

TEST_F(PageTest, AFirstRunStartsAtTheDefaultPlaceFacingWestWithCalmWeather) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(stepUntil([p] { return p->state().ready; }, 20000));
    EXPECT_TRUE(printed("Using default position"));
    // Without "posx" nothing more of the position is read.
    EXPECT_EQ(linesStartingWith("not foundposx").size(), 1u);
    for (const char* line : {"not foundposy", "not foundturn", "foundposy", "foundturn"}) {
        EXPECT_FALSE(printed(line)) << line;
    }
    const lib3d::Vector3 you = engine::You::getWorldPos();
    EXPECT_NEAR(you.x, 8.59, 1e-6);
    EXPECT_NEAR(you.y, 1.31, 1e-6);
    EXPECT_EQ(engine::Camera::turn(), -90);
    for (const auto* q : {&engine::Weather::state().cloud, &engine::Weather::state().wind,
                          &engine::Weather::state().rain, &engine::Weather::state().fog}) {
        EXPECT_EQ(q->level, 0);
    }
}

class LaterRunTest : public PageTest {
protected:
    void SetUp() override {
        PageOptions o = smallView();
        o.preferences = R"({"posx": 6.25, "posy": 2.5, "turn": 45.5, "cloud": 0.5, "rain": 0.25})";
        start(o);
    }
};

TEST_F(LaterRunTest, ALaterRunStartsAtTheSavedPlaceTurnAndWeather) {
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(printed("Using default position"));
    // "posx", then with it "posx" again, "posy" and "turn".
    EXPECT_TRUE(inOrder(lines(), {"foundposx", "foundposx", "foundposy", "foundturn"}));
    const lib3d::Vector3 you = engine::You::getWorldPos();
    EXPECT_NEAR(you.x, 6.25, 1e-6);
    EXPECT_NEAR(you.y, 2.5, 1e-6);
    EXPECT_EQ(engine::Camera::turn(), 45.5);
    // The stored levels are where the weather is going.
    EXPECT_EQ(engine::Weather::state().cloud.target, 0.5);
    EXPECT_EQ(engine::Weather::state().rain.target, 0.25);
    EXPECT_EQ(engine::Weather::state().fog.target, 0);
}

// Each case starts its own application with its own preferences file.
class UnusableSavedPositionTest : public PageTest {
protected:
    void SetUp() override {}
};

// A position is used only when both coordinates are stored as numbers that lie within the world.
// Otherwise the start is a first run's, and the first heartbeat saves the place the player is at.
TEST_F(UnusableSavedPositionTest, StartsLikeAFirstRunAndIsNotSavedAgain) {
    struct Row {
        const char* preferences;
        const char* ignored; // the console line that names it, or none
    };
    const Row rows[] = {
            {R"({"posx": 6.25, "posy": "north", "turn": 45.5})", nullptr},
            {R"({"posx": 1e308, "posy": -1e308, "turn": 45.5})",
             "The saved position (1e+308, -1e+308) is outside the world; ignored"},
            {R"({"posx": 500, "posy": -500, "turn": 45.5})",
             "The saved position (500.0, -500.0) is outside the world; ignored"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preferences);
        PageTest::TearDown();
        PageOptions o = smallView();
        o.preferences = row.preferences;
        start(o);
        if (IsSkipped()) {
            return;
        }
        ZarvanePage* p = startUp();
        ASSERT_NE(p, nullptr);
        if (row.ignored != nullptr) {
            EXPECT_EQ(console->count(row.ignored), 1);
        }
        EXPECT_TRUE(printed("Using default position"));
        EXPECT_NEAR(engine::You::getWorldPos().x, 8.59, 1e-6);
        EXPECT_NEAR(engine::You::getWorldPos().y, 1.31, 1e-6);
        EXPECT_EQ(engine::Camera::turn(), -90);
        step(1100, 100);
        const auto saved = app->preferences().get("posx");
        ASSERT_TRUE(saved.has_value());
        EXPECT_NEAR(std::get<double>(*saved), 8.59, 1e-6);
    }
}

// Each case starts its own application with its own stored turn.
class StoredTurnTest : public PageTest {
protected:
    void SetUp() override {}
};

// A stored turn is folded into [0, 360) when read, as scripted turns are: a huge one would leave a
// drag no room to change the heading, and the heartbeat would save it again. One that is not
// finite (no file holds one, a store written during the run can) reads as absent.
TEST_F(StoredTurnTest, IsFoldedIntoOneTurnSoThatADragTurnsTheView) {
    constexpr double kHuge = 1.7976931348623157e308;
    struct Row {
        const char* file; // the stored turn in the preferences file, or none
        double store;     // else the turn the store is given before the start
        double expected;  // the heading at the start
    };
    const Row rows[] = {
            {"1.7976931348623157e308", 0, engine::Math::standardAngle(kHuge)},
            {"-450", 0, 270},
            {nullptr, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file ? row.file : "store");
        PageTest::TearDown();
        PageOptions o = smallView();
        o.preferences = std::string(R"({"posx": 6.25, "posy": 2.5)") +
                        (row.file ? std::string(R"(, "turn": )") + row.file : "") + "}";
        start(o);
        if (IsSkipped()) {
            return;
        }
        if (!row.file) {
            app->preferences().set("turn", row.store);
        }
        ZarvanePage* p = startUp();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(engine::Camera::turn(), row.expected);
        step(1100, 100);
        const auto saved = app->preferences().get("turn");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(std::get<double>(*saved), row.expected);
        // A drag across a fifth of the view turns by a fifth of 500 degrees.
        const double before = engine::Camera::turn();
        const float midX = float(o.width) / 2;
        const float midY = float(o.height) / 2;
        drag({midX, midY}, {midX - float(o.width) / 5, midY}, 4);
        EXPECT_NEAR(std::remainder(engine::Camera::turn() - before, 360.0), -100, 1e-6);
    }
}

// A back end over the window's own whose context cannot be made current.
class UnmovableBackend : public zgl::GlBackend {
public:
    explicit UnmovableBackend(std::unique_ptr<zgl::GlBackend> own) : own_(std::move(own)) {}
    bool makeCurrent() override { return false; }
    std::uint32_t texture() const override { return own_->texture(); }
    int width() const override { return own_->width(); }
    int height() const override { return own_->height(); }
    int glMajorVersion() const override { return own_->glMajorVersion(); }
    int glMinorVersion() const override { return own_->glMinorVersion(); }
    void updateTexture(std::uint32_t source) override { own_->updateTexture(source); }

private:
    std::unique_ptr<zgl::GlBackend> own_;
};

// A GL start-up that fails shows its step and cause in place of the loading screen, and "Exit
// game" goes back to the splash page.
TEST_F(PageTest, AFailedGlStartUpShowsTheFailureAndLetsThePlayerLeave) {
    using Wrap = std::function<zgl::GlBackendFactory(zgl::GlBackendFactory)>;
    struct Row {
        const char* line;
        Wrap wrap;
    };
    const Row rows[] = {
            {"GL initialize failed: ",
             [](zgl::GlBackendFactory) -> zgl::GlBackendFactory {
                 return [](int, int) -> std::unique_ptr<zgl::GlBackend> {
                     throw kit::Error("no GL 4.5 core context here");
                 };
             }},
            {"GL prepare context failed: ",
             [](zgl::GlBackendFactory own) -> zgl::GlBackendFactory {
                 return [own](int w, int h) -> std::unique_ptr<zgl::GlBackend> {
                     return std::make_unique<UnmovableBackend>(own(w, h));
                 };
             }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TearDown();
        PageOptions o = smallView();
        o.glBackends = row.wrap;
        start(o);
        ZarvanePage* p = begin();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(stepUntil([this, &row] { return !linesStartingWith(row.line).empty(); }, 5000));
        step(100);
        EXPECT_FALSE(p->state().ready);
        EXPECT_NE(find(InventoryItem::Kind::text, "Zarvane could not start"), nullptr);
        EXPECT_EQ(find(InventoryItem::Kind::text, "Loading"), nullptr);
        const std::string shown = linesStartingWith(row.line)[0];
        EXPECT_NE(find(InventoryItem::Kind::text, shown), nullptr) << shown;
        if (std::string(row.line).starts_with("GL initialize")) {
            EXPECT_NE(shown.find("no GL 4.5 core context here"), std::string::npos) << shown;
        }
        const InventoryItem* exit = find(InventoryItem::Kind::button, "Exit game");
        ASSERT_NE(exit, nullptr);
        clickItem(InventoryItem(*exit));
        ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 2000));
        step(50);
        EXPECT_NE(find(InventoryItem::Kind::button, "Begin"), nullptr);
    }
}

} // namespace
} // namespace app::test
