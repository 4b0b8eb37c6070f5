#pragma once
// The UI layer over Dear ImGui: one immediate-mode UI drawn last in each UI frame into the window's
// framebuffer. It holds the fonts (NanumMyeongjo regular and bold at the sizes used, with the
// Material icons merged into the text size), the theme, the pictures (decoded once per path into GL
// textures it owns), modal dialogs (awaitables completed by their buttons) and toasts, the
// after-frame callbacks and, for tests, the UI inventory: every text, button, picture and dialog
// drawn in the last frame with its rectangle in logical pixels.
//
// Input comes in as events given to it (never read from the window system), so pushed events work
// without the window's focus and the UI runs without SDL in tests. After each draw the hook set
// with setAfterDraw runs (the live renderer's GL state reset).
//
// Owns the ImGui context, its GL objects and the picture textures; dispose() (or the destructor,
// with the context current) releases them.
#include "app/platform/Clipboard.h"
#include "kit/Future.h"
#include "kit/Lifetime.h"
#include "platform/ImageDecoder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <imgui.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app::ui {

struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    ImVec2 min() const { return {x, y}; }
    ImVec2 max() const { return {x + w, y + h}; }
    ImVec2 centre() const { return {x + w / 2, y + h / 2}; }
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

struct InventoryItem {
    enum class Kind { text, button, picture, dialog, toast, textField, box, checkbox };
    Kind kind = Kind::text;
    std::string text; // the text, label, picture path or dialog title
    std::string tooltip;
    Rect rect;
    // Texts: their colour, size and weight; boxes: their colour; checkboxes: ticked.
    ImU32 colour = 0;
    float size = 0;
    bool bold = false;
    bool checked = false;
    // Pictures: turned by this many degrees clockwise about the rectangle's top-left corner.
    float angle = 0;
};

// One input event for the UI, in window logical pixels.
struct UiInput {
    enum class Kind { pointerMove, pointerButton, wheel, key, text };
    Kind kind = Kind::pointerMove;
    float x = 0;
    float y = 0;
    int button = 0; // 0 left, 1 right, 2 middle
    bool down = false;
    // A press's count of quick presses in one place, as the window system counts them (2 for a
    // double click's second press).
    int clicks = 1;
    int key = 0; // an index into ImGui's key array (SDL scancode)
    std::string text;
};

// The app-wide theme: a dark scheme, white on black, text sizes of the toolkit's defaults x 1.1
// + 2.
namespace theme {
inline constexpr ImU32 kPrimary = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 kOnPrimary = IM_COL32(0, 0, 0, 255);
inline constexpr ImU32 kSecondary = IM_COL32(0x03, 0xDA, 0xC6, 255);
inline constexpr ImU32 kError = IM_COL32(0xCF, 0x66, 0x79, 255);
inline constexpr ImU32 kSurface = IM_COL32(0x12, 0x12, 0x12, 255);
inline constexpr ImU32 kOnSurface = IM_COL32(255, 255, 255, 255);
// Text without a size (popups, dialog text, buttons, tooltips) and a dialog title without a size.
inline constexpr float kBodySize = 14 * 1.1f + 2;
inline constexpr float kTitleSize = 22 * 1.1f + 2;
} // namespace theme

struct FontKey {
    float size = theme::kBodySize;
    bool bold = false;
    auto operator<=>(const FontKey&) const = default;
};

struct DialogButton {
    std::string label;
    std::string tooltip;
    // A Material icon (its glyph as UTF-8): the button is a round icon button, white on black at
    // 20 %, on the text field's row; `label` names it in the inventory.
    std::string icon{};
};

// A checkbox row of a dialog: the box, then its label. The dialog edits its own copy of the value.
struct DialogCheck {
    std::string label;
    bool value = false;
};

struct DialogSpec {
    std::string title;
    std::string text;
    // A single-line text field with this hint (none when absent); it takes the keyboard at once.
    // Its text as offered: bytes that are not UTF-8 and characters past U+FFFF show as U+FFFD.
    std::optional<std::string> fieldHint;
    std::string fieldText;
    // Enter in the field answers as this button does (none: Enter does nothing).
    std::optional<int> enterButton;
    // Escape answers as this button (Cancel) does; with none, a dismissible dialog answers it as a
    // tap outside, and another one does nothing.
    std::optional<int> escapeButton;
    std::vector<DialogCheck> checks;
    // The dialog's own content, drawn with ImGui under the text and before the checkboxes.
    std::function<void()> content;
    std::vector<DialogButton> buttons;
    // A tap outside the dialog closes it with the answer index -1.
    bool dismissible = false;
    // The title's and the text's sizes (the theme's when absent); the field's width.
    std::optional<float> titleSize;
    std::optional<float> textSize;
    float fieldWidth = 360;
    // At the bottom right of the window (else in the middle), with this content size when given.
    bool bottomRight = false;
    std::optional<ImVec2> contentSize;
};

struct DialogAnswer {
    // The index of the button pressed; -1 for a tap outside, Escape as one, or the UI going away
    // with the dialog open.
    int button = -1;
    std::string fieldText;
    std::vector<bool> checks; // the checkboxes' values when it closed
};

class Ui {
public:
    struct Options {
        float width = 1440; // logical pixels
        float height = 900;
        float devicePixelRatio = 1;
        // Where the fonts are ("<fontDir>/NanumMyeongjo.ttf", "...Bold.ttf"); the built-in
        // font when they are missing (one console line).
        std::string fontDir;
        std::string iconFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/"
                               "MaterialIcons-Regular.ttf";
        // Font sizes baked at start-up besides the theme's.
        std::vector<FontKey> fonts;
        // The one size that shows player names and chat also has the Hangul syllables and jamo
        // (players name themselves in the font's own script).
        FontKey hangul{theme::kBodySize, false};
        // Loads a picture by path (the asset bundle) and decodes it to RGBA.
        std::function<kit::Future<std::shared_ptr<platform::DecodedImage>>(const std::string&)>
                loadPicture;
        // Where text fields paste from and copy to (the UI's own, within the app, when null).
        std::shared_ptr<Clipboard> clipboard;
    };

    // Needs a current GL 3.3+ core context. kit::StateError when ImGui's GL back end cannot start.
    explicit Ui(Options options);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Releases every GL object (the context must be current). Safe to call twice.
    void dispose();
    // Test support: while on, a UI whose fonts (folder, icon font, sizes, pixel ratio) match an
    // earlier one's, no longer in use, takes that one's baked atlas (kept for the rest of the
    // process), so a program that starts many UIs rasterises the fonts once.
    static void shareFontAtlases(bool on);

    float width() const { return options_.width; }
    float height() const { return options_.height; }
    float devicePixelRatio() const { return options_.devicePixelRatio; }

    // --- input ---
    void input(const UiInput& event);
    // True while given events wait for a frame.
    bool inputPending() const { return !inputs_.empty(); }
    std::size_t inputsWaiting() const { return inputs_.size(); }
    // True when the frame being drawn took a button or key press given after frame number
    // `frame` (framesDrawn() while that one was built) was drawn: a press given before something
    // showed, and held back behind other input, was not meant for it.
    bool pressedAfterFrame(std::int64_t frame) const { return pressGiven_ > frame; }
    float pointerX() const { return pointerX_; }
    float pointerY() const { return pointerY_; }

    // --- frames ---
    // Asks for a UI frame (a rebuild, an animation); the main loop draws one.
    void requestFrame() { frameRequested_ = true; }
    bool frameRequested() const { return frameRequested_ || !inputs_.empty(); }
    // How many of the queued events a frame took: the first ones given, whatever their kind.
    struct FrameInput {
        int events = 0;
    };
    // Starts a frame: applies the queued input in the order it was given, up to the first event
    // the input table (InputRules.h) says waits, given what the frame already took: one ImGui,
    // which samples its input once a frame, could not tell apart from it (a second key a text
    // field acts on, a move after a press), or one after an event that may show or answer a
    // dialog. That one and everything after it wait for the next frame, so nothing is lost and no
    // kind of input overtakes another.
    FrameInput beginFrame(double seconds);
    // Draws dialogs and toasts, ends the frame and draws it into the bound draw framebuffer, then
    // runs the after-draw hook.
    void endFrame();
    // Runs and forgets the callbacks queued for after the frame just drawn.
    void runAfterFrame();
    void afterFrame(std::function<void()> callback) { afterFrame_.push_back(std::move(callback)); }
    void setAfterDraw(std::function<void()> hook) { afterDraw_ = std::move(hook); }
    std::int64_t framesDrawn() const { return framesDrawn_; }
    double time() const { return time_; }

    // --- state the main loop reads ---
    bool dialogOpen() const { return !dialogs_.empty(); }
    bool textFieldActive() const { return textFieldActive_; }
    // True when the pointer is over something of the UI that takes it (a dialog's barrier).
    bool pointerTaken() const { return dialogOpen(); }

    // --- fonts and drawing helpers for pages ---
    ImFont* font(FontKey key);
    // With a wrap width above 0 the text breaks into lines no wider.
    ImVec2 measure(const std::string& text, FontKey key, float wrap = 0);
    // Text at a point; recorded.
    void text(ImDrawList* list, const std::string& text, ImVec2 at, FontKey key, ImU32 colour,
              float wrap = 0);
    // A button drawn by `draw` over `rect`; true on the frame it is clicked. Recorded with its
    // tooltip, shown while hovered.
    bool button(const std::string& id, const std::string& label, const Rect& rect,
                const std::string& tooltip = {});
    // A picture by path scaled to cover `rect` (cropped to its aspect); recorded. Draws nothing
    // until loaded; asks for a frame when it arrives. An opaque picture replaces what lies under
    // it instead of blending over it: the same pixels for a picture without transparency, drawn
    // cheaper (a full-window backdrop redrawn every frame on a software rasteriser).
    void picture(ImDrawList* list, const std::string& path, const Rect& rect, bool cover = true,
                 bool opaque = false);
    // A GL texture of the current context by its name, rows flipped (GL's origin is bottom-left).
    void textureView(ImDrawList* list, std::uint32_t texture, const Rect& rect);
    // The picture's GL texture and size, once loaded (0 before).
    std::uint32_t pictureTexture(const std::string& path, int* width = nullptr,
                                 int* height = nullptr);
    // The paths of the pictures held (loaded, loading or failed).
    std::vector<std::string> picturePaths() const;
    // Forgets a picture and deletes its texture (a load still under way is dropped when it ends).
    void releasePicture(const std::string& path);

    // --- dialogs and toasts ---
    kit::Future<DialogAnswer> showDialog(DialogSpec spec);
    // Closes the top dialog as if `button` were pressed.
    void closeDialog(int button);
    // White on black at the bottom centre for 3.5 s.
    void toast(const std::string& text);

    // --- test support ---
    void setRecording(bool on) { recording_ = on; }
    const std::vector<InventoryItem>& inventory() const { return inventory_; }
    const InventoryItem* find(InventoryItem::Kind kind, const std::string& text) const;
    void record(InventoryItem item);

private:
    struct Dialog {
        DialogSpec spec;
        kit::Completer<DialogAnswer> done;
        bool focusField = true;
        // Not drawn yet: Escape given before it showed is not its answer.
        bool appearing = true;
        // Its widgets' id scope: no dialog's field or button inherits another one's state
        // (cursor, selection, undo history, a press).
        std::uint64_t serial = 0;
        // The press whose click showed it (its count among the presses taken; 0 for none) and
        // where: that press's double click is not a tap outside.
        std::uint64_t openerPress = 0;
        ImVec2 openerAt{};
    };
    struct Press {
        ImVec2 at{};
        int clicks = 1;
        std::int64_t frame = -1; // framesDrawn_ when a frame took it
    };
    struct Toast {
        std::string text;
        double until = 0;
    };
    struct Picture {
        std::uint32_t texture = 0;
        int width = 0;
        int height = 0;
        bool loading = false;
        bool failed = false;
    };

    struct SharedAtlas;
    // Bakes the fonts into the context's atlas, or takes them from `shared` when it has them.
    void loadFonts(SharedAtlas* shared);
    void applyTheme();
    // Sets fieldActive when the top dialog's text field has the keyboard.
    void drawDialogs(bool& fieldActive);
    void drawToasts();
    void takePress(const UiInput& e);

    Options options_;
    ImGuiContext* context_ = nullptr;
    bool backendStarted_ = false;
    std::map<FontKey, ImFont*> fonts_;
    SharedAtlas* sharedAtlas_ = nullptr;
    struct Given {
        UiInput event;
        std::int64_t frames = 0; // framesDrawn_ when it was given
    };
    std::deque<Given> inputs_;
    float pointerX_ = -1;
    float pointerY_ = -1;
    // framesDrawn_ when the latest press the frame took was given; -1 for none.
    std::int64_t pressGiven_ = -1;
    bool frameRequested_ = true;
    std::vector<std::function<void()>> afterFrame_;
    std::function<void()> afterDraw_;
    std::int64_t framesDrawn_ = 0;
    double time_ = 0;
    std::deque<Dialog> dialogs_;
    std::vector<Toast> toasts_;
    bool textFieldActive_ = false;
    // The top dialog's field's rectangle in the last frame, and whether that frame asked it to
    // take the keyboard (it does in the next frame, which acts on no key of its own).
    Rect fieldRect_;
    bool fieldFocusing_ = false;
    // Whether the last frame drew a dialog's barrier over the page.
    bool barrierDrawn_ = false;
    // The serial of the dialog the frame's Escape answers (0: none).
    std::uint64_t escapeFor_ = 0;
    std::uint64_t dialogsShown_ = 0;
    // The clipboard's text as last read, made holdable: the library reads it through a pointer.
    std::string clipboardText_;
    // The presses the frames took, and the latest one.
    std::uint64_t pressesTaken_ = 0;
    Press lastPress_;
    std::map<std::string, std::shared_ptr<Picture>> pictures_;
    bool recording_ = false;
    std::vector<InventoryItem> inventory_;
    std::vector<InventoryItem> building_;
    kit::Lifetime alive_;
};

} // namespace app::ui
