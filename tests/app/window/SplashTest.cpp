// The splash page in a real window: what it shows, where, in which colours, and "Begin".
#include "WindowFixture.h"
#include "app/ZarvaneSplashPage.h"
#include "app/ui/Ui.h"
#include "engine/Input.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app::test {
namespace {

using ui::InventoryItem;

// A stand-in for the game page: a text, a UI button and an input surface, logging what happens.
class TestGamePage : public Page {
public:
    // Listens for six event names and logs each arrival, so a test can compare the whole sequence.
    // A key event is logged with its id, as in "keydown 119" for the W key, and a pointer event by
    // its name alone.
    explicit TestGamePage(std::vector<std::string>& log) : log_(log) {
        for (const char* name :
             {"pointerdown", "pointerup", "pointermove", "pointercancel", "keydown", "keyup"}) {
            std::string n = name;
            // The listener keeps its own copy of the name, because it runs long after this turn of
            // the loop has ended.
            surface_.addEventListener(n, engine::InputListener([this, n](engine::InputEvent& e) {
                                          if (const auto* k = std::get_if<engine::KeyRecord>(&e)) {
                                              log_.push_back(n + " " + std::to_string(k->keyId));
                                          } else {
                                              log_.push_back(n);
                                          }
                                      }));
        }
    }
    // The button reports its press from inside the build, so "button" enters the log while a frame
    // is being built. Its centre is (200, 130), the point the tests click.
    void build(ui::Ui& ui, ImDrawList* list) override {
        ui.text(list, "test page", {20, 20}, {}, IM_COL32(255, 255, 255, 255));
        if (ui.button("##act", "Act", {100, 100, 200, 60})) {
            log_.push_back("button");
        }
    }
    engine::DomLikeListenableState* surface() override { return &surface_; }
    bool isGamePage() const override { return true; }
    // The future returned is already complete, so whoever waits for this exit is not held up.
    kit::Future<void> exit() override {
        log_.push_back("exit");
        return kit::readyFuture();
    }

private:
    // The list belongs to the test, so several pages pushed in one test write into one sequence.
    std::vector<std::string>& log_;
    engine::DomLikeListenableState surface_;
};

// The hue in degrees from 0 up to 360, or -1 for a grey, which has none; the alpha is ignored. For
// example {255, 165, 0} gives 60 * 165 / 255, about 38.8, an orange.
double hue(const std::array<int, 4>& p) {
    const double r = p[0];
    const double g = p[1];
    const double b = p[2];
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    // Equal channels would make the divisions below divide by zero.
    if (mx == mn) {
        return -1;
    }
    double h = 0;
    if (mx == r) {
        // fmod keeps the sign of its first argument, so a red with more blue than green comes out
        // negative: {255, 0, 51} gives -12, which the return turns into 348.
        h = 60 * std::fmod((g - b) / (mx - mn), 6.0);
    } else if (mx == g) {
        h = 60 * ((b - r) / (mx - mn) + 2);
    } else {
        h = 60 * ((r - g) / (mx - mn) + 4);
    }
    return h < 0 ? h + 360 : h;
}

// Begin opens the logging page here instead of the real game, so these tests need only the splash
// and the navigator.
class SplashTest : public WindowTest {
protected:
    // The base set-up runs first, since the splash and the app are used right after it. The wait
    // for the picture's texture, and the frame after it, ensure that the pixel checks read a page
    // with its picture drawn.
    void SetUp() override {
        WindowTest::SetUp();
        splash->gamePage = [this] {
            ++pagesMade;
            return std::make_shared<TestGamePage>(log);
        };
        ASSERT_TRUE(WAIT_FOR(app->ui().pictureTexture(ZarvaneSplashPage::kPicture) != 0));
        frame();
    }
    // The pointers lead into the inventory of the last drawn frame, so read them before drawing
    // another.
    std::vector<const InventoryItem*> texts() const {
        std::vector<const InventoryItem*> out;
        for (const InventoryItem& item : app->ui().inventory()) {
            if (item.kind == InventoryItem::Kind::text) {
                out.push_back(&item);
            }
        }
        return out;
    }
    // Throws when the item is absent, which fails the test with the item's name and lets callers
    // use the reference unchecked.
    const InventoryItem& item(InventoryItem::Kind kind, const std::string& text) {
        const InventoryItem* found = app->ui().find(kind, text);
        if (found == nullptr) {
            throw std::runtime_error("no " + text + " in the inventory");
        }
        return *found;
    }

    std::vector<std::string> log;
    int pagesMade = 0;
};

TEST_F(SplashTest, TheWindowIsZarvaneAtFourteenFortyByNineHundred) {
    // These sizes need a display with room for the full window; the next test also accepts a
    // smaller one.
    EXPECT_EQ(app->window().title(), "Zarvane");
    EXPECT_EQ(app->window().width(), 1440);
    EXPECT_EQ(app->window().height(), 900);
}

// Run on the game's own display size and on a laptop's (1366 x 768, a test of its own): the window
// lies wholly in the display's usable area, of its shape and as large as fits, and the page and the
// frames drawn take its size.
TEST_F(SplashTest, TheWindowOpensWhollyOnTheDisplayAtTheLargestSizeOfItsShape) {
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    // The right size depends on the display, so a failure message needs the usable area beside it.
    SCOPED_TRACE("usable area " + std::to_string(usable.w) + "x" + std::to_string(usable.h));
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(app->window().sdlWindow(), &x, &y);
    const int w = app->window().width();
    const int h = app->window().height();
    EXPECT_GE(x, usable.x);
    EXPECT_GE(y, usable.y);
    EXPECT_LE(x + w, usable.x + usable.w);
    EXPECT_LE(y + h, usable.y + usable.h);
    // 16:10 up to the rounding down of one side; as asked, or one side filling the usable area.
    EXPECT_LT(std::abs(w * 10 - h * 16), 16) << w << "x" << h;
    // On a usable area of 1366 x 768 the height is the limit: 768 * 1.6 = 1228.8 is rounded down
    // to 1228, and 12280 - 12288 = -8 stays within the tolerance above.
    EXPECT_TRUE((w == 1440 && h == 900) || w == usable.w || h == usable.h) << w << "x" << h;

    EXPECT_EQ(app->ui().width(), float(w));
    EXPECT_EQ(app->ui().height(), float(h));
    int frameWidth = 0;
    int frameHeight = 0;
    // A frame is measured in drawable pixels, which on a high-density display can outnumber the
    // window's own units, hence the comparison with the drawable size.
    app->lastFramePixels(frameWidth, frameHeight);
    EXPECT_EQ(frameWidth, app->window().drawableWidth());
    EXPECT_EQ(frameHeight, app->window().drawableHeight());
    // The splash picture to the last pixel, and "Begin" inside the window.
    const auto corner = pixel(float(w) - 1, float(h) - 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(corner[c], kPictureColour[c], 2) << "channel " << c;
    }
    const ui::Rect begin = item(InventoryItem::Kind::text, "Begin").rect;
    EXPECT_GT(begin.x, 0);
    EXPECT_GT(begin.y, 0);
    EXPECT_LT(begin.x + begin.w, float(w));
    EXPECT_LT(begin.y + begin.h, float(h));
}

TEST_F(SplashTest, ShowsTheTitleTheStoryAndBeginCentredInTheirColours) {
    // "Zarvane": white strokes in a black box.
    const InventoryItem& title = item(InventoryItem::Kind::text, "Zarvane");
    // Only pixels bright in all three channels count, so the smoothed edges of the letters are
    // mostly left out and the exact glyph shapes don't matter.
    int white = 0;
    for (float y = title.rect.y; y < title.rect.y + title.rect.h; y += 1) {
        for (float x = title.rect.x; x < title.rect.x + title.rect.w; x += 1) {
            const auto p = pixel(x, y);
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    }
    EXPECT_GT(white, 20);
    for (const auto& [x, y] : {std::pair{title.rect.x - 8, title.rect.centre().y},
                               std::pair{title.rect.x + title.rect.w + 8, title.rect.centre().y},
                               std::pair{title.rect.centre().x, title.rect.y - 3}}) {
        const auto p = pixel(x, y);
        EXPECT_LE(std::max({p[0], p[1], p[2]}), 2) << "at " << x << "," << y;
    }

    // Seven story lines, the first two exactly.
    std::vector<std::string> story;
    // Everything that is neither title nor button label counts as story, so any further text on
    // the page would break the count of seven.
    for (const InventoryItem* t : texts()) {
        if (t->text != "Zarvane" && t->text != "Begin") {
            story.push_back(t->text);
        }
    }
    ASSERT_EQ(story.size(), 7u);
    EXPECT_EQ(story[0], "The Zarvane in Jerusalem was a central place");
    EXPECT_EQ(story[1], "of worship, ritual sacrifice and gatherings for the Jewish people.");

    // "Begin" centred in its button, and the button on the page's centre line.
    const InventoryItem& label = item(InventoryItem::Kind::text, "Begin");
    // "Begin" is in the inventory twice, as a label and as a button, so the kind has to be given.
    const InventoryItem& begin = item(InventoryItem::Kind::button, "Begin");
    EXPECT_NEAR(label.rect.centre().x, begin.rect.centre().x, 2);
    EXPECT_NEAR(label.rect.centre().y, begin.rect.centre().y, 2);
    EXPECT_NEAR(begin.rect.centre().x, 720, 2);

    // The panel: orange at its left third, yellow at its right, beside the button.
    const float y = begin.rect.centre().y;
    // The two hue ranges don't overlap, so passing both proves a change of colour across the
    // panel. A grey, with its hue of -1, fails the lower bounds.
    const double left = hue(pixel(720 - 170, y));
    const double right = hue(pixel(720 + 220, y));
    EXPECT_GE(left, 20);
    EXPECT_LE(left, 45);
    EXPECT_GE(right, 48);
    EXPECT_LE(right, 65);

    // The picture covers the page to its corners.
    for (const auto& [x, y2] : {std::pair{1.0f, 1.0f}, std::pair{1438.0f, 1.0f},
                                std::pair{1.0f, 898.0f}, std::pair{1438.0f, 898.0f}}) {
        const auto p = pixel(x, y2);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], kPictureColour[c], 2) << "corner " << x << "," << y2;
        }
    }
}

TEST_F(SplashTest, BeginPushesTheGamePageAndPoppingShowsTheSplashAgain) {
    // The rectangle is copied, so it can be clicked again after the splash has left the screen and
    // come back.
    const ui::Rect begin = item(InventoryItem::Kind::button, "Begin").rect;
    click(begin.centre().x, begin.centre().y);
    ASSERT_TRUE(WAIT_FOR(app->navigator().size() == 2));
    frame();
    EXPECT_NE(app->ui().find(InventoryItem::Kind::text, "test page"), nullptr);
    EXPECT_EQ(app->ui().find(InventoryItem::Kind::text, "Zarvane"), nullptr);

    app->navigator().pop();
    frame();
    EXPECT_NE(app->ui().find(InventoryItem::Kind::text, "Zarvane"), nullptr);
    click(begin.centre().x, begin.centre().y);
    ASSERT_TRUE(WAIT_FOR(app->navigator().size() == 2));
    // A second page was made: each press of "Begin" calls the factory again instead of reusing the
    // popped page.
    EXPECT_EQ(pagesMade, 2);
}

TEST_F(SplashTest, AUiButtonActsBeforeTheSurfacesPointerUp) {
    app->navigator().push(std::make_shared<TestGamePage>(log));
    frame();
    click(200, 130);
    ASSERT_TRUE(WAIT_FOR(std::find(log.begin(), log.end(), "pointerup") != log.end()));
    // The surface still gets both pointer events though a button lies under the pointer; the
    // button's action comes between them, on the release.
    EXPECT_EQ(log, (std::vector<std::string>{"pointerdown", "button", "pointerup"}));
}

TEST_F(SplashTest, ADialogTakesTheKeyboardAndThePointerFromTheSurface) {
    app->navigator().push(std::make_shared<TestGamePage>(log));
    frame();
    pushKey(SDLK_w, SDL_SCANCODE_W, true);
    ASSERT_TRUE(WAIT_FOR(!log.empty()));
    EXPECT_EQ(log, (std::vector<std::string>{"keydown 119"}));

    ui::DialogSpec spec;
    spec.title = "Name";
    spec.buttons = {{"Ok", "Accept"}};
    kit::Future<ui::DialogAnswer> answer = app->ui().showDialog(spec);
    frame();
    // The test never releases W. The surface is sent the key-up when the dialog opens, so it isn't
    // left with a key held down.
    EXPECT_EQ(log, (std::vector<std::string>{"keydown 119", "keyup 119"}));

    // Clicks and moves over the page reach the dialog's barrier, not the surface.
    log.clear();
    // This is the centre of "Act", so the empty log below also proves that the page's button
    // stayed untouched.
    click(200, 130);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 300;
    move.motion.y = 300;
    app->pushEvent(move);
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    EXPECT_EQ(log, std::vector<std::string>{});
    // A click outside the dialog doesn't close it either.
    EXPECT_FALSE(answer.isReady());

    const ui::Rect ok = item(InventoryItem::Kind::button, "Ok").rect;
    EXPECT_EQ(item(InventoryItem::Kind::button, "Ok").tooltip, "Accept");
    click(ok.centre().x, ok.centre().y);
    ASSERT_TRUE(WAIT_FOR(answer.isReady()));
    EXPECT_EQ(answer.get().button, 0);
}

TEST_F(SplashTest, ADialogsTextFieldTakesTheKeyboardAtOnceAndAToastShowsAtTheBottom) {
    app->navigator().push(std::make_shared<TestGamePage>(log));
    ui::DialogSpec spec;
    spec.title = "Your name";
    spec.fieldHint = "Name";
    spec.buttons = {{"Ok", ""}, {"Cancel", ""}};
    kit::Future<ui::DialogAnswer> answer = app->ui().showDialog(spec);
    frame();
    frame();
    // Nothing has clicked the field: the dialog gave it the keyboard by itself.
    EXPECT_TRUE(app->ui().textFieldActive());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The literal is split because a hex escape takes in every hex digit after it, and the final
    // "d" is one.
    std::snprintf(text.text.text, sizeof text.text.text, "%s",
                  "Dav\xc3\xad"
                  "d");
    app->pushEvent(text);
    // SDL delivers typed characters as text events, apart from key presses, so this key adds no
    // "a" to the answer checked below.
    pushKey(SDLK_a, SDL_SCANCODE_A, true);
    pushKey(SDLK_a, SDL_SCANCODE_A, false);
    frame();
    frame();
    EXPECT_EQ(log, std::vector<std::string>{}) << "typing reached the surface";
    const ui::Rect ok = item(InventoryItem::Kind::button, "Ok").rect;
    click(ok.centre().x, ok.centre().y);
    ASSERT_TRUE(WAIT_FOR(answer.isReady()));
    EXPECT_EQ(answer.get().button, 0);
    EXPECT_EQ(answer.get().fieldText, "Dav\xc3\xad"
                                      "d");

    app->ui().toast("Saved");
    frame();
    const InventoryItem& toast = item(InventoryItem::Kind::toast, "Saved");
    EXPECT_NEAR(toast.rect.centre().x, 720, 1);
    EXPECT_GT(toast.rect.y, 800);
    // Four pixels in from the left edge, at mid-height, to sample the toast's background.
    const auto p = pixel(toast.rect.x + 4, toast.rect.centre().y);
    EXPECT_LE(std::max({p[0], p[1], p[2]}), 2);
}

} // namespace
} // namespace app::test
