// The UI layer without a window: on the headless GL back end, input given by the test, drawn into a
// framebuffer object; the inventory, a click, the after-draw hook and the after-frame callbacks,
// typing into a dialog's field on slow frames.
#include "UiTarget.h"
#include "app/support/Typing.h"
#include "app/ui/Ui.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "kit/Future.h"
#include "platform/ImageDecoder.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <optional>

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace app::ui {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

class HeadlessUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = eglGetCurrentContext();
        ASSERT_TRUE(backend.makeCurrent());
        target = std::make_unique<testing::UiTarget>(kWidth, kHeight);
        ASSERT_TRUE(target->complete());
        Ui::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.fontDir = "/usr/share/fonts/truetype/nanum";
        ui = std::make_unique<Ui>(options);
        ui->setRecording(true);
        ui->setAfterDraw([this] { ++afterDraws; });
    }
    void TearDown() override {
        ui.reset();
        target.reset();
        (void)previous_;
    }

    // One frame of a page with a label and a button; whether the button was clicked.
    bool frame() {
        target->begin(0, 0, 0);
        ui->beginFrame(1 / 60.0);
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(ImVec2(200, 100), ImVec2(300, 180), IM_COL32(255, 0, 0, 255));
        ui->text(list, "Shalom", {20, 120}, {}, IM_COL32(255, 255, 255, 255));
        const bool clicked = ui->button("##go", "Go", {10, 10, 100, 40}, "Start");
        ui->endFrame();
        return clicked;
    }
    std::array<int, 4> pixel(int x, int y) { return target->pixel(x, y); }
    void press(bool down) {
        UiInput e;
        e.kind = UiInput::Kind::pointerButton;
        e.x = 50;
        e.y = 30;
        e.down = down;
        ui->input(e);
    }

    zgl::HeadlessGlBackend backend{16, 16};
    std::unique_ptr<testing::UiTarget> target;
    std::unique_ptr<Ui> ui;
    int afterDraws = 0;

private:
    void* previous_ = nullptr;
};

TEST_F(HeadlessUiTest, DrawsIntoTheBoundFramebufferAndRecordsWhatItDrew) {
    frame();
    const InventoryItem* label = ui->find(InventoryItem::Kind::text, "Shalom");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rect.x, 20);
    EXPECT_GT(label->rect.w, 20);
    const InventoryItem* go = ui->find(InventoryItem::Kind::button, "Go");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->tooltip, "Start");
    // Upright: the red box drawn at y 100 to 180 is read back there.
    EXPECT_EQ(pixel(250, 140), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(250, 60), (std::array<int, 4>{0, 0, 0, 255}));
    int white = 0;
    for (int y = 120; y < 120 + static_cast<int>(label->rect.h); ++y) {
        for (int x = 20; x < 20 + static_cast<int>(label->rect.w); ++x) {
            const auto p = pixel(x, y);
            white += p[0] > 150 && p[1] > 150 && p[2] > 150;
        }
    }
    EXPECT_GT(white, 10);
}

TEST_F(HeadlessUiTest, AClickGivenAsEventsActsOnItsReleaseFrameAndHooksRunOncePerFrame) {
    frame(); // the page exists from its first frame on; a press lands on what was there
    int afterFrames = 0;
    ui->afterFrame([&] { ++afterFrames; });
    press(true);
    press(false);
    EXPECT_FALSE(frame()) << "the press frame";
    ui->runAfterFrame();
    EXPECT_TRUE(ui->inputPending()) << "the release waits for the next frame";
    EXPECT_TRUE(frame()) << "the release frame";
    ui->runAfterFrame();
    EXPECT_FALSE(frame());
    EXPECT_EQ(afterDraws, 4);
    EXPECT_EQ(afterFrames, 1);
}

// A full-window backdrop redrawn every frame is drawn opaque: it replaces what lies under it
// (here even its half-transparent pixels), while a plain picture and whatever is drawn after the
// opaque one still blend.
TEST_F(HeadlessUiTest, AnOpaquePictureReplacesWhatLiesUnderItAndBlendingGoesOnAfterIt) {
    ui.reset();
    Ui::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.fontDir = "/usr/share/fonts/truetype/nanum";
    options.loadPicture = [](const std::string&) {
        auto image =
                std::make_shared<platform::DecodedImage>(platform::DecodedImage::make(2, 2, 4));
        for (int i = 0; i < 4; ++i) {
            image->pixels[i * 4 + 1] = 255;
            image->pixels[i * 4 + 3] = 128;
        }
        kit::Completer<std::shared_ptr<platform::DecodedImage>> done;
        done.complete(image);
        return done.future();
    };
    ui = std::make_unique<Ui>(options);
    for (int frame = 0; frame < 2; ++frame) {
        target->begin(1, 0, 0);
        ui->beginFrame(1 / 60.0);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ui->picture(list, "half-green", {0, 0, 100, 200}, true, true);
        list->AddRectFilled(ImVec2(0, 150), ImVec2(100, 200), IM_COL32(0, 0, 255, 128));
        ui->picture(list, "half-green", {200, 0, 120, 200});
        ui->endFrame();
    }
    EXPECT_EQ(pixel(50, 50), (std::array<int, 4>{0, 255, 0, 128}));
    const auto near = [](int value, int expected) { return std::abs(value - expected) <= 3; };
    const auto overOpaque = pixel(50, 175);
    EXPECT_TRUE(near(overOpaque[1], 127) && near(overOpaque[2], 128) && overOpaque[0] == 0)
            << overOpaque[0] << " " << overOpaque[1] << " " << overOpaque[2];
    const auto blended = pixel(260, 50);
    EXPECT_TRUE(near(blended[0], 127) && near(blended[1], 128) && blended[2] == 0)
            << blended[0] << " " << blended[1] << " " << blended[2];
}

// A window-system event as the application gives it to the UI (key events by scancode).
UiInput uiInput(const SDL_Event& e) {
    UiInput in;
    if (e.type == SDL_TEXTINPUT) {
        in.kind = UiInput::Kind::text;
        in.text = e.text.text;
    } else {
        in.kind = UiInput::Kind::key;
        in.key = e.key.keysym.scancode;
        in.down = e.type == SDL_KEYDOWN;
    }
    return in;
}

// On frames a second apart, typing given all within one frame into a name field (its default
// name shown selected), then Enter: the field acts on keys and text in the order they were typed,
// whatever the frames they take.
TEST_F(HeadlessUiTest, TypingGivenWithinOneSlowFrameActsInTheOrderItWasTyped) {
    using testsupport::Typing;
    struct Case {
        const char* name;
        Typing typing;
        const char* answered;
    };
    const Case cases[] = {
            {"Ctrl+A then a name", Typing().selectAll().letters("Term"), "Term"},
            {"Ctrl+A, a slip erased",
             Typing().selectAll()
                     .letters("Txy")
                     .tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)
                     .letters("z"),
             "Txz"},
            {"a shifted letter at the end", Typing().tap(SDLK_END, SDL_SCANCODE_END).letters("T"),
             "NoahT"},
            {"quick taps",
             Typing().tap(SDLK_END, SDL_SCANCODE_END)
                     .tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)
                     .tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)
                     .letters("aaa"),
             "Noaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSpec spec;
        spec.fieldHint = "Name";
        spec.fieldText = "Noah";
        spec.enterButton = 0;
        spec.buttons = {DialogButton{"Ok", {}}};
        kit::Future<DialogAnswer> answer = ui->showDialog(spec);
        const auto slowFrame = [this] {
            target->begin(0, 0, 0);
            ui->beginFrame(1);
            ui->endFrame();
        };
        slowFrame();
        slowFrame();
        ASSERT_TRUE(ui->textFieldActive());
        Typing typing = c.typing;
        for (const SDL_Event& e : typing.tap(SDLK_RETURN, SDL_SCANCODE_RETURN).events) {
            ui->input(uiInput(e));
        }
        for (int i = 0; i < 60 && ui->inputPending(); ++i) {
            slowFrame();
        }
        EXPECT_FALSE(ui->inputPending());
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(answer.get().button, 0);
        EXPECT_EQ(answer.get().fieldText, c.answered);
    }
}

// One UI frame a second after the last one: a slow machine's frame.
class SlowFieldTest : public HeadlessUiTest {
protected:
    void slowFrame() {
        target->begin(0, 0, 0);
        ui->beginFrame(1);
        ui->endFrame();
    }
    // A dialog with a name field holding `text`, laid out and given the keyboard.
    kit::Future<DialogAnswer> nameDialog(const std::string& text) {
        DialogSpec spec;
        spec.fieldHint = "Name";
        spec.fieldText = text;
        spec.enterButton = 0;
        spec.buttons = {DialogButton{"Ok", {}}};
        kit::Future<DialogAnswer> answer = ui->showDialog(spec);
        slowFrame();
        slowFrame();
        EXPECT_TRUE(ui->textFieldActive());
        return answer;
    }
    void give(const testsupport::Typing& typing) {
        for (const SDL_Event& e : typing.events) {
            ui->input(uiInput(e));
        }
    }
    std::string fieldText() const {
        const auto& items = ui->inventory();
        const auto field = std::find_if(items.begin(), items.end(), [](const InventoryItem& i) {
            return i.kind == InventoryItem::Kind::textField;
        });
        return field != items.end() ? field->text : "(no field)";
    }
};

// A word typed within one slow frame, with no key the field acts on (capitals shifted, a space,
// letters that are shortcuts only under Ctrl), goes in with that one frame.
TEST_F(SlowFieldTest, AWordTypedWithinOneSlowFrameGoesInWithIt) {
    for (const char* word : {"Maximilian", "Quick note", "Clicked", "Zacharias Vex"}) {
        SCOPED_TRACE(word);
        nameDialog("");
        give(testsupport::Typing().letters(word));
        int frames = 0;
        while (fieldText() != word && frames < 60) {
            slowFrame();
            ++frames;
        }
        EXPECT_EQ(frames, 1) << "frames taken";
        EXPECT_FALSE(ui->inputPending());
        ui->closeDialog(0);
        slowFrame();
    }
}

// A field's edit history (cursor, selection, undo) ends with its dialog: undo and redo in the
// next dialog's field act on that field's own text only.
TEST_F(SlowFieldTest, NoFieldTakesOverAnEarlierDialogsEditHistory) {
    using testsupport::Typing;
    kit::Future<DialogAnswer> first = nameDialog("");
    give(Typing().letters("Jerusalemite").tap(SDLK_RETURN, SDL_SCANCODE_RETURN));
    for (int i = 0; i < 60 && ui->inputPending(); ++i) {
        slowFrame();
    }
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(first.get().fieldText, "Jerusalemite");
    kit::Future<DialogAnswer> second = nameDialog("Ada");
    Typing shortcuts;
    for (const SDL_Keycode letter : {SDLK_z, SDLK_z, SDLK_y, SDLK_z}) {
        shortcuts.key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
        shortcuts.tap(letter, letter == SDLK_z ? SDL_SCANCODE_Z : SDL_SCANCODE_Y);
        shortcuts.key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    }
    give(shortcuts);
    for (int i = 0; i < 20 && ui->inputPending(); ++i) {
        slowFrame();
    }
    EXPECT_FALSE(ui->inputPending());
    EXPECT_EQ(fieldText(), "Ada");
    ui->closeDialog(0);
    slowFrame();
}

// A word typed as soon as the dialog shows, before its field has the keyboard, goes in whole: the
// field takes the keyboard in the next frame, and the word waits for it.
TEST_F(SlowFieldTest, AWordTypedAsTheDialogShowsGoesIn) {
    DialogSpec spec;
    spec.fieldHint = "Name";
    spec.enterButton = 0;
    spec.buttons = {DialogButton{"Ok", {}}};
    kit::Future<DialogAnswer> answer = ui->showDialog(spec);
    slowFrame();
    give(testsupport::Typing().letters("Ada").tap(SDLK_RETURN, SDL_SCANCODE_RETURN));
    for (int i = 0; i < 10 && !answer.isReady(); ++i) {
        slowFrame();
    }
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get().fieldText, "Ada");
}

// Text offered to a field becomes text the library can hold (each byte that is not UTF-8 and each
// character past U+FFFF a U+FFFD), so editing it acts on whole characters and never reaches the
// library's assertions.
TEST_F(SlowFieldTest, OfferedTextBecomesTextTheFieldCanHold) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string offered;
        std::string shown;
        std::string edited; // after End, Backspace and "h"
    };
    const Case cases[] = {
            {"ab\xC3", "ab" + fffd, "abh"},
            {"Ezra\xF0\x9F\x98\x80", "Ezra" + fffd, "Ezrah"},
            {"\xFF\xFE"
             "x\xE2\x82",
             fffd + fffd + "x" + fffd + fffd, fffd + fffd + "x" + fffd + "h"},
            {"\xC5\xA0"
             "alom \xE2\x82\xAC",
             "\xC5\xA0"
             "alom \xE2\x82\xAC",
             "\xC5\xA0"
             "alom h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        nameDialog(c.offered);
        EXPECT_EQ(fieldText(), c.shown);
        give(testsupport::Typing()
                     .tap(SDLK_END, SDL_SCANCODE_END)
                     .tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)
                     .letters("h"));
        for (int i = 0; i < 10 && ui->inputPending(); ++i) {
            slowFrame();
        }
        slowFrame();
        EXPECT_EQ(fieldText(), c.edited);
        ui->closeDialog(0);
        slowFrame();
    }
}

// Escape answers a dialog as its Cancel does, a dismissible one without Cancel as a tap outside;
// in any other it leaves the field with the keyboard, so the dialog can still be answered with
// it.
TEST_F(SlowFieldTest, EscapeAnswersAsCancelAndNeverLeavesADialogWithoutTheKeyboard) {
    struct Case {
        const char* what;
        std::optional<int> escapeButton;
        bool dismissible;
        int answer;
        std::string text;
    };
    const Case cases[] = {
            {"Cancel", 0, false, 0, "Noah"},
            {"dismissible", std::nullopt, true, -1, "Noah"},
            {"neither: Escape, then a letter and Enter", std::nullopt, false, 1, "Noahs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogSpec spec;
        spec.fieldHint = "Name";
        spec.fieldText = "Noah";
        spec.enterButton = 1;
        spec.escapeButton = c.escapeButton;
        spec.dismissible = c.dismissible;
        spec.buttons = {DialogButton{"Cancel", {}}, DialogButton{"Ok", {}}};
        kit::Future<DialogAnswer> answer = ui->showDialog(spec);
        slowFrame();
        slowFrame();
        give(testsupport::Typing()
                     .tap(SDLK_END, SDL_SCANCODE_END)
                     .tap(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)
                     .letters("s")
                     .tap(SDLK_RETURN, SDL_SCANCODE_RETURN));
        for (int i = 0; i < 10 && ui->inputPending(); ++i) {
            slowFrame();
        }
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(answer.get().button, c.answer);
        EXPECT_EQ(answer.get().fieldText, c.text);
        EXPECT_FALSE(ui->dialogOpen());
    }
}

} // namespace
} // namespace app::ui
