#include "app/ui/Ui.h"

#include "app/ui/InputRules.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/Utf8.h"

#include <backends/imgui_impl_opengl3.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <filesystem>

namespace app::ui {

namespace {

// Latin, Latin-1, general punctuation, arrows and enclosed alphanumerics.
const ImWchar kTextRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2460, 0x24FF, 0};
// The same with the Hangul jamo, compatibility jamo and syllables.
const ImWchar kTextAndHangulRanges[] = {0x0020, 0x00FF, 0x1100, 0x11FF, 0x2000,
                                        0x206F, 0x2190, 0x21FF, 0x2460, 0x24FF,
                                        0x3130, 0x318F, 0xAC00, 0xD7A3, 0};
// The Material icons' private-use block.
const ImWchar kIconRanges[] = {0xE000, 0xF8FF, 0};

constexpr double kToastSeconds = 3.5;

bool sharingAtlases = false;

// SDL scancodes of left and right Ctrl, Shift, Alt and GUI.
constexpr int kLeftCtrl = 224;
constexpr int kRightGui = 231;
// The letters a text field reads under Ctrl: select all, copy, paste, cut, redo, undo.
constexpr int kShortcutLetters[] = {4, 6, 25, 27, 28, 29};
constexpr int kSpace = 44;
constexpr int kEscape = 41;

bool isModifier(int key) {
    return key >= kLeftCtrl && key <= kRightGui;
}

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool gui = false;
};

// The modifiers as the key array has them, with `key` changed to `down`.
Modifiers modifiers(const ImGuiIO& io, int key = -1, bool down = false) {
    const auto held = [&](int k) { return k == key ? down : io.KeysDown[k]; };
    return {held(224) || held(228), held(225) || held(229), held(226) || held(230),
            held(227) || held(231)};
}

void setModifiers(ImGuiIO& io) {
    const Modifiers m = modifiers(io);
    io.KeyCtrl = m.ctrl;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = m.gui;
}

// A text field drops the characters of a frame that ends with Ctrl down and Alt up (AltGr, Ctrl
// with Alt, still types).
bool dropsCharacters(const Modifiers& m) {
    return m.ctrl && !m.alt;
}

bool isShortcutLetter(int key) {
    return std::find(std::begin(kShortcutLetters), std::end(kShortcutLetters), key) !=
           std::end(kShortcutLetters);
}

// Whether a text field acts on a press of `key` with the modifiers held now: Escape (its dialog
// answers it), a key of ImGui's map (moving, editing, Enter, Tab) other than Space, which types,
// or a shortcut letter under Ctrl or GUI. Any other key changes nothing the field takes: its
// character comes as text.
bool isAction(const ImGuiIO& io, int key) {
    if (isShortcutLetter(key)) {
        return io.KeyCtrl || io.KeySuper;
    }
    return key == kEscape || (key != kSpace && std::find(std::begin(io.KeyMap), std::end(io.KeyMap),
                                                         key) != std::end(io.KeyMap));
}

// The event's row of the input table, by the event and what the frame holds so far.
input::Kind kindOf(const ImGuiIO& io, const UiInput& e, const Rect& field) {
    switch (e.kind) {
        case UiInput::Kind::key:
            if (io.KeysDown[e.key] == e.down) {
                return input::Kind::otherKey;
            }
            if (isModifier(e.key)) {
                return dropsCharacters(modifiers(io, e.key, e.down)) !=
                                       dropsCharacters(modifiers(io))
                               ? input::Kind::droppingModifier
                               : input::Kind::modifier;
            }
            if (isAction(io, e.key)) {
                return e.down ? input::Kind::actionKey : input::Kind::actionKeyRelease;
            }
            return input::Kind::otherKey;
        case UiInput::Kind::text:
            return input::Kind::text;
        case UiInput::Kind::pointerButton:
            if (field.contains(e.x, e.y)) {
                return e.down ? input::Kind::pressOnField : input::Kind::releaseOnField;
            }
            return e.down ? input::Kind::press : input::Kind::release;
        case UiInput::Kind::pointerMove:
            return io.MouseDown[0] ? input::Kind::drag : input::Kind::move;
        case UiInput::Kind::wheel:
            return input::Kind::wheel;
    }
    return input::Kind::move;
}

// What a field is offered, made text the UI library can hold: it stores characters up to U+FFFF
// and counts on well-formed input, so each byte that is not part of well-formed UTF-8, and each
// character past U+FFFF, becomes U+FFFD.
std::string holdableText(const std::string& text) {
    constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const std::optional<size_t> bad = kit::firstInvalidUtf8({bytes + i, text.size() - i});
        const size_t end = bad ? i + *bad : text.size();
        while (i < end) {
            const size_t length = bytes[i] < 0x80   ? 1
                                  : bytes[i] < 0xE0 ? 2
                                  : bytes[i] < 0xF0 ? 3
                                                    : 4;
            if (length == 4) {
                out += kReplacement;
            } else {
                out.append(text, i, length);
            }
            i += length;
        }
        if (bad) {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

// A shortcut letter pressed in this frame and still down: a modifier pressed now would make the
// field see the two together.
bool shortcutLetterPressed(const ImGuiIO& io, const bool* changed, const bool* downAtStart) {
    return std::any_of(std::begin(kShortcutLetters), std::end(kShortcutLetters),
                       [&](int k) { return changed[k] && io.KeysDown[k] && !downAtStart[k]; });
}

bool samePlace(const ImGuiIO& io, const UiInput& e) {
    return io.MousePos.x == e.x && io.MousePos.y == e.y;
}

} // namespace

struct Ui::SharedAtlas {
    ImFontAtlas atlas;
    std::map<FontKey, ImFont*> fonts;
    // Live UIs on it: the GL back end keeps its own texture's name in the atlas, so only one at a
    // time.
    int users = 0;
};

void Ui::shareFontAtlases(bool on) {
    sharingAtlases = on;
}

Ui::Ui(Options options) : options_(std::move(options)) {
    IMGUI_CHECKVERSION();
    if (sharingAtlases) {
        static std::map<std::string, std::unique_ptr<SharedAtlas>> atlases;
        // The files themselves: test folders link the same fonts from different places.
        std::error_code ec;
        std::string key;
        for (const std::string& file :
             {options_.fontDir + "/NanumMyeongjo.ttf", options_.fontDir + "/NanumMyeongjoBold.ttf",
              options_.iconFont}) {
            key += std::filesystem::weakly_canonical(file, ec).string() + "\n";
        }
        key += std::to_string(options_.devicePixelRatio);
        for (const FontKey& font : options_.fonts) {
            key += " " + std::to_string(font.size) + (font.bold ? "b" : "");
        }
        key += " h" + std::to_string(options_.hangul.size) + (options_.hangul.bold ? "b" : "");
        std::unique_ptr<SharedAtlas>& atlas = atlases[key];
        if (!atlas) {
            atlas = std::make_unique<SharedAtlas>();
        }
        if (atlas->users == 0) {
            sharedAtlas_ = atlas.get();
            ++sharedAtlas_->users;
        }
    }
    context_ = ImGui::CreateContext(sharedAtlas_ != nullptr ? &sharedAtlas_->atlas : nullptr);
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(options_.width, options_.height);
    io.DisplayFramebufferScale = ImVec2(options_.devicePixelRatio, options_.devicePixelRatio);
    io.FontGlobalScale = 1.0f / options_.devicePixelRatio;
    io.ConfigInputTextCursorBlink = false;
    // Key indices are SDL scancodes, as SDL's own back end would use. Escape is not the
    // library's: its field would give up the keyboard on it and leave the dialog open; the dialog
    // answers it instead.
    const int keys[][2] = {
            {ImGuiKey_Tab, 43},      {ImGuiKey_LeftArrow, 80}, {ImGuiKey_RightArrow, 79},
            {ImGuiKey_UpArrow, 82},  {ImGuiKey_DownArrow, 81}, {ImGuiKey_PageUp, 75},
            {ImGuiKey_PageDown, 78}, {ImGuiKey_Home, 74},      {ImGuiKey_End, 77},
            {ImGuiKey_Insert, 73},   {ImGuiKey_Delete, 76},    {ImGuiKey_Backspace, 42},
            {ImGuiKey_Space, 44},    {ImGuiKey_Enter, 40},     {ImGuiKey_KeyPadEnter, 88},
            {ImGuiKey_A, 4},         {ImGuiKey_C, 6},          {ImGuiKey_V, 25},
            {ImGuiKey_X, 27},        {ImGuiKey_Y, 28},         {ImGuiKey_Z, 29}};
    for (const auto& k : keys) {
        io.KeyMap[k[0]] = k[1];
    }
    if (options_.clipboard) {
        io.ClipboardUserData = this;
        io.GetClipboardTextFn = [](void* user) -> const char* {
            Ui& ui = *static_cast<Ui*>(user);
            // Pasted text enters the field as any other text it is offered does.
            ui.clipboardText_ = holdableText(ui.options_.clipboard->text());
            return ui.clipboardText_.c_str();
        };
        io.SetClipboardTextFn = [](void* user, const char* text) {
            static_cast<Ui*>(user)->options_.clipboard->setText(text);
        };
    }
    applyTheme();
    loadFonts(sharedAtlas_);
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui::DestroyContext(context_);
        context_ = nullptr;
        if (sharedAtlas_ != nullptr) {
            --sharedAtlas_->users;
        }
        throw kit::StateError("the UI's GL back end could not start");
    }
    backendStarted_ = true;
}

Ui::~Ui() {
    dispose();
}

void Ui::dispose() {
    if (context_ == nullptr) {
        return;
    }
    // A picture that finishes loading after this finds nothing to upload into.
    alive_.end();
    ImGui::SetCurrentContext(context_);
    for (auto& [path, picture] : pictures_) {
        if (picture->texture != 0) {
            glDeleteTextures(1, &picture->texture);
        }
    }
    pictures_.clear();
    // An unanswered dialog ends its caller's wait as a tap outside would: nothing waits for ever,
    // and the caller's own errors still show.
    while (!dialogs_.empty()) {
        closeDialog(-1);
    }
    if (backendStarted_) {
        ImGui_ImplOpenGL3_Shutdown();
        backendStarted_ = false;
    }
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    if (sharedAtlas_ != nullptr) {
        --sharedAtlas_->users;
        sharedAtlas_ = nullptr;
    }
}

void Ui::applyTheme() {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsDark(&style);
    const ImVec4 surface = ImGui::ColorConvertU32ToFloat4(theme::kSurface);
    const ImVec4 white(1, 1, 1, 1);
    style.Colors[ImGuiCol_Text] = white;
    style.Colors[ImGuiCol_WindowBg] = surface;
    style.Colors[ImGuiCol_PopupBg] = surface;
    style.Colors[ImGuiCol_ChildBg] = surface;
    style.Colors[ImGuiCol_Border] = ImVec4(1, 1, 1, 0.3f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(0.2f, 0.2f, 0.2f, 1);
    style.Colors[ImGuiCol_Button] = ImVec4(0.2f, 0.2f, 0.2f, 1);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.3f, 0.3f, 0.3f, 1);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.4f, 0.4f, 0.4f, 1);
    style.Colors[ImGuiCol_CheckMark] = ImGui::ColorConvertU32ToFloat4(theme::kSecondary);
    style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.5f);
    style.WindowRounding = 12;
    style.FrameRounding = 6;
    style.WindowBorderSize = 0;
}

void Ui::loadFonts(SharedAtlas* shared) {
    ImGuiIO& io = ImGui::GetIO();
    const std::string regular = options_.fontDir + "/NanumMyeongjo.ttf";
    const std::string bold = options_.fontDir + "/NanumMyeongjoBold.ttf";
    std::error_code ec;
    const bool haveFonts = !options_.fontDir.empty() && std::filesystem::exists(regular, ec) &&
                           std::filesystem::exists(bold, ec);
    const bool haveIcons = std::filesystem::exists(options_.iconFont, ec);
    if (!haveFonts) {
        kit::console::log("fonts not found in " + options_.fontDir + ": using the built-in font");
    }
    if (shared != nullptr && !shared->fonts.empty()) {
        fonts_ = shared->fonts;
        io.FontDefault = fonts_[FontKey{theme::kBodySize, false}];
        return;
    }
    std::vector<FontKey> keys = {{theme::kBodySize, false},
                                 {theme::kBodySize, true},
                                 {theme::kTitleSize, false},
                                 {theme::kTitleSize, true}};
    keys.insert(keys.end(), options_.fonts.begin(), options_.fonts.end());
    keys.push_back(options_.hangul);
    for (const FontKey& key : keys) {
        if (fonts_.count(key) != 0) {
            continue;
        }
        const float pixels = key.size * options_.devicePixelRatio;
        ImFont* font = nullptr;
        if (haveFonts) {
            const bool hangul = key == options_.hangul;
            ImFontConfig config;
            // Eleven thousand syllables at twice the width would quadruple the atlas.
            config.OversampleH = hangul ? 1 : 2;
            config.OversampleV = 1;
            font = io.Fonts->AddFontFromFileTTF((key.bold ? bold : regular).c_str(), pixels,
                                                &config,
                                                hangul ? kTextAndHangulRanges : kTextRanges);
        } else {
            ImFontConfig config;
            config.SizePixels = pixels;
            font = io.Fonts->AddFontDefault(&config);
        }
        if (haveIcons && key.size == theme::kBodySize && !key.bold) {
            ImFontConfig merge;
            merge.MergeMode = true;
            merge.GlyphMinAdvanceX = pixels;
            merge.GlyphOffset = ImVec2(0, pixels * 0.2f);
            io.Fonts->AddFontFromFileTTF(options_.iconFont.c_str(), pixels, &merge, kIconRanges);
        }
        fonts_[key] = font;
    }
    io.FontDefault = fonts_[FontKey{theme::kBodySize, false}];
    if (shared != nullptr) {
        shared->fonts = fonts_;
    }
}

ImFont* Ui::font(FontKey key) {
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        return it->second;
    }
    // Sizes are baked at start-up; the nearest baked one of the same weight serves.
    ImFont* best = nullptr;
    float bestDistance = 1e9f;
    for (const auto& [k, f] : fonts_) {
        const float d = std::abs(k.size - key.size) + (k.bold == key.bold ? 0 : 1000);
        if (d < bestDistance) {
            bestDistance = d;
            best = f;
        }
    }
    return best;
}

ImVec2 Ui::measure(const std::string& text, FontKey key, float wrap) {
    ImFont* f = font(key);
    const float pixels = key.size * options_.devicePixelRatio;
    const ImVec2 size =
            f->CalcTextSizeA(pixels, 1e9f, wrap * options_.devicePixelRatio, text.c_str());
    return ImVec2(size.x / options_.devicePixelRatio, size.y / options_.devicePixelRatio);
}

void Ui::text(ImDrawList* list, const std::string& text, ImVec2 at, FontKey key, ImU32 colour,
              float wrap) {
    // Fonts are baked at device pixels and drawn at logical size: ImGui scales the quads.
    list->AddText(font(key), key.size, at, colour, text.c_str(), nullptr, wrap);
    const ImVec2 size = measure(text, key, wrap);
    InventoryItem item{InventoryItem::Kind::text, text, {}, {at.x, at.y, size.x, size.y}};
    item.colour = colour;
    item.size = key.size;
    item.bold = key.bold;
    record(std::move(item));
}

bool Ui::button(const std::string& id, const std::string& label, const Rect& rect,
                const std::string& tooltip) {
    ImGui::SetCursorScreenPos(rect.min());
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(rect.w, rect.h));
    if (!tooltip.empty() && ImGui::IsItemHovered()) {
        // Beside the button, level with it: left of it where there is room, else right of it.
        // Under the pointer it would cover what lies below the button (the toolbar's status line).
        const ImVec2 size = measure(tooltip, {});
        const ImVec2 padding = ImGui::GetStyle().WindowPadding;
        const ImVec2 box(size.x + 2 * padding.x, size.y + 2 * padding.y);
        constexpr float kGap = 8;
        const float left = rect.x - kGap - box.x;
        const ImVec2 at(left >= 0 ? left : rect.x + rect.w + kGap,
                        std::max(0.0f, rect.centre().y - box.y / 2));
        ImGui::SetNextWindowPos(at);
        ImGui::SetTooltip("%s", tooltip.c_str());
        InventoryItem shown{InventoryItem::Kind::text,
                            tooltip,
                            {},
                            {at.x + padding.x, at.y + padding.y, size.x, size.y}};
        shown.colour = IM_COL32(255, 255, 255, 255);
        shown.size = theme::kBodySize;
        record(std::move(shown));
    }
    record({InventoryItem::Kind::button, label, tooltip, rect});
    return clicked;
}

std::vector<std::string> Ui::picturePaths() const {
    std::vector<std::string> paths;
    for (const auto& [path, picture] : pictures_) {
        paths.push_back(path);
    }
    return paths;
}

void Ui::releasePicture(const std::string& path) {
    auto it = pictures_.find(path);
    if (it == pictures_.end()) {
        return;
    }
    if (it->second->texture != 0) {
        glDeleteTextures(1, &it->second->texture);
    }
    pictures_.erase(it);
}

std::uint32_t Ui::pictureTexture(const std::string& path, int* width, int* height) {
    auto& slot = pictures_[path];
    if (!slot) {
        slot = std::make_shared<Picture>();
    }
    if (slot->texture == 0 && !slot->loading && !slot->failed && options_.loadPicture) {
        slot->loading = true;
        std::weak_ptr<Picture> weak = slot;
        kit::Lifetime::Watch alive = alive_;
        kit::Future<std::shared_ptr<platform::DecodedImage>> f = options_.loadPicture(path);
        f.onComplete([this, f, weak, alive, path] {
            auto picture = weak.lock();
            if (alive.expired() || !picture) {
                try {
                    f.get();
                } catch (...) {
                }
                return;
            }
            picture->loading = false;
            std::shared_ptr<platform::DecodedImage> image;
            try {
                image = f.get();
            } catch (const std::exception& e) {
                picture->failed = true;
                kit::console::log("picture " + path + " failed: " + e.what());
                return;
            }
            if (!image || image->channels != 4 || !image->pixels) {
                picture->failed = true;
                kit::console::log("picture " + path + " failed: not an RGBA image");
                return;
            }
            // The upload leaves the GL state as it found it: the renderer caches bindings.
            GLint previous = 0;
            GLint alignment = 0;
            GLint rowLength = 0;
            GLint unpackBuffer = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
            glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
            glGenTextures(1, &picture->texture);
            glBindTexture(GL_TEXTURE_2D, picture->texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image->pixels.get());
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
            picture->width = image->width;
            picture->height = image->height;
            requestFrame();
        });
    }
    if (width != nullptr) {
        *width = slot->width;
    }
    if (height != nullptr) {
        *height = slot->height;
    }
    return slot->texture;
}

void Ui::picture(ImDrawList* list, const std::string& path, const Rect& rect, bool cover,
                 bool opaque) {
    int w = 0;
    int h = 0;
    const std::uint32_t texture = pictureTexture(path, &w, &h);
    record({InventoryItem::Kind::picture, path, {}, rect});
    if (texture == 0 || w <= 0 || h <= 0 || rect.w <= 0 || rect.h <= 0) {
        return;
    }
    ImVec2 uv0(0, 0);
    ImVec2 uv1(1, 1);
    if (cover) {
        // Crop the picture to the rectangle's aspect, centred.
        const float pictureAspect = static_cast<float>(w) / h;
        const float rectAspect = rect.w / rect.h;
        if (pictureAspect > rectAspect) {
            const float keep = rectAspect / pictureAspect;
            uv0.x = (1 - keep) / 2;
            uv1.x = 1 - uv0.x;
        } else {
            const float keep = pictureAspect / rectAspect;
            uv0.y = (1 - keep) / 2;
            uv1.y = 1 - uv0.y;
        }
    }
    if (opaque) {
        list->AddCallback([](const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); },
                          nullptr);
    }
    list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), rect.min(),
                   rect.max(), uv0, uv1);
    if (opaque) {
        // The back end's own state again, blending with it.
        list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
}

void Ui::textureView(ImDrawList* list, std::uint32_t texture, const Rect& rect) {
    if (texture == 0) {
        return;
    }
    list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), rect.min(),
                   rect.max(), ImVec2(0, 1), ImVec2(1, 0));
}

void Ui::input(const UiInput& event) {
    inputs_.push_back(Given{event, framesDrawn_});
}

Ui::FrameInput Ui::beginFrame(double seconds) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = static_cast<float>(std::max(seconds, 1e-4));
    time_ += io.DeltaTime;
    io.MouseWheel = 0;
    io.MouseWheelH = 0;
    // ImGui samples the keys, the buttons and the pointer once per frame, and a text field takes
    // a frame's characters before it acts on one key pressed in that frame. So the given events
    // are taken in their order, whatever their kind, up to the first one the input table says
    // waits, given what the frame has gathered; that one and everything after it wait for the
    // next frame.
    using input::Fact;
    const input::Field field = textFieldActive_ ? input::Field::active : input::Field::none;
    bool keyChanged[512] = {};
    bool downAtStart[512];
    std::copy(std::begin(io.KeysDown), std::end(io.KeysDown), std::begin(downAtStart));
    input::Gathered gathered;
    if (fieldFocusing_) {
        gathered.add(Fact::focusing);
    }
    if (barrierDrawn_ == dialogs_.empty()) {
        gathered.add(Fact::dialogCameOrWent);
    }
    bool wheelTaken = false;
    // The facts as they stand for `e`: those of the frame and those of the event's own key or
    // place.
    const auto factsFor = [&](const UiInput& e) {
        input::Gathered facts = gathered;
        if (e.kind == UiInput::Kind::key && keyChanged[e.key]) {
            facts.add(Fact::sameKey);
        }
        if ((e.kind == UiInput::Kind::pointerButton || e.kind == UiInput::Kind::pointerMove) &&
            wheelTaken && !samePlace(io, e)) {
            facts.add(Fact::wheelElsewhere);
        }
        if (shortcutLetterPressed(io, keyChanged, downAtStart)) {
            facts.add(Fact::shortcutLetter);
        }
        return facts;
    };
    FrameInput taken;
    pressGiven_ = -1;
    escapeFor_ = 0;
    // Escape answers the dialog the player saw, not one its frame shows.
    const std::uint64_t shownDialog =
            !dialogs_.empty() && !dialogs_.back().appearing ? dialogs_.back().serial : 0;
    const int kEnter = io.KeyMap[ImGuiKey_Enter];
    const int kKeypadEnter = io.KeyMap[ImGuiKey_KeyPadEnter];
    std::deque<Given> waiting;
    for (Given& given : inputs_) {
        UiInput& e = given.event;
        const bool known =
                (e.kind != UiInput::Kind::key || (e.key >= 0 && e.key < 512)) &&
                (e.kind != UiInput::Kind::pointerButton || (e.button >= 0 && e.button < 5));
        if (!waiting.empty() ||
            (known && input::waits(kindOf(io, e, fieldRect_), field, factsFor(e)))) {
            waiting.push_back(std::move(given));
            continue;
        }
        ++taken.events;
        if (!known) {
            continue; // not a key or button the UI knows: taken as nothing
        }
        if (e.down && (e.kind == UiInput::Kind::key || e.kind == UiInput::Kind::pointerButton)) {
            pressGiven_ = std::max(pressGiven_, given.frames);
        }
        switch (e.kind) {
            case UiInput::Kind::key:
                if (e.down && !dialogs_.empty() &&
                    (e.key == kEscape || e.key == kEnter || e.key == kKeypadEnter)) {
                    gathered.add(Fact::answerKey);
                }
                if (e.key == kEscape && e.down && !io.KeysDown[e.key]) {
                    escapeFor_ = shownDialog;
                }
                if (io.KeysDown[e.key] != e.down) {
                    if (field == input::Field::active && e.down && isAction(io, e.key)) {
                        gathered.add(Fact::action);
                    }
                    keyChanged[e.key] = true;
                    io.KeysDown[e.key] = e.down;
                    setModifiers(io);
                }
                break;
            case UiInput::Kind::text:
                gathered.add(Fact::text);
                io.AddInputCharactersUTF8(e.text.c_str());
                break;
            case UiInput::Kind::pointerButton:
                gathered.add(Fact::button);
                io.MousePos = ImVec2(e.x, e.y);
                io.MouseDown[e.button] = e.down;
                if (e.down) {
                    takePress(e);
                }
                break;
            case UiInput::Kind::pointerMove:
                io.MousePos = ImVec2(e.x, e.y);
                break;
            case UiInput::Kind::wheel:
                wheelTaken = true;
                io.MouseWheel += e.y;
                io.MouseWheelH += e.x;
                break;
        }
        if (e.kind == UiInput::Kind::pointerButton || e.kind == UiInput::Kind::pointerMove) {
            pointerX_ = io.MousePos.x;
            pointerY_ = io.MousePos.y;
        }
    }
    inputs_.swap(waiting);
    frameRequested_ = false;
    building_.clear();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // The page's canvas: a window over the whole display, transparent, without decoration.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    ImGui::Begin("##page", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                         ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    return taken;
}

void Ui::endFrame() {
    ImGui::End();
    barrierDrawn_ = !dialogs_.empty();
    bool fieldActive = false;
    fieldFocusing_ = false;
    fieldRect_ = {};
    drawDialogs(fieldActive);
    drawToasts();
    textFieldActive_ = fieldActive;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ++framesDrawn_;
    if (!toasts_.empty()) {
        requestFrame();
    }
    if (recording_) {
        inventory_.swap(building_);
    }
    building_.clear();
    if (afterDraw_) {
        afterDraw_();
    }
}

void Ui::runAfterFrame() {
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(afterFrame_);
    for (auto& cb : callbacks) {
        cb();
    }
}

void Ui::takePress(const UiInput& e) {
    ++pressesTaken_;
    lastPress_ = {ImVec2(e.x, e.y), e.clicks, framesDrawn_};
}

kit::Future<DialogAnswer> Ui::showDialog(DialogSpec spec) {
    spec.fieldText = holdableText(spec.fieldText);
    Dialog dialog{std::move(spec), {}, true, true, ++dialogsShown_};
    // A click shows a dialog in the frame that takes its release, the one after its press.
    if (lastPress_.frame >= framesDrawn_ - 1) {
        dialog.openerPress = pressesTaken_;
        dialog.openerAt = lastPress_.at;
    }
    dialogs_.push_back(std::move(dialog));
    // A key held as a dialog shows was pressed for what was there before: the dialog takes it
    // (or the library's repeat of it) only once pressed again. The modifiers stay held: they
    // change the keys pressed next.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < 512; ++k) {
        if (!isModifier(k)) {
            io.KeysDown[k] = false;
        }
    }
    requestFrame();
    return dialogs_.back().done.future();
}

void Ui::closeDialog(int button) {
    if (dialogs_.empty()) {
        return;
    }
    Dialog dialog = std::move(dialogs_.back());
    dialogs_.pop_back();
    requestFrame();
    std::vector<bool> checks;
    for (const DialogCheck& c : dialog.spec.checks) {
        checks.push_back(c.value);
    }
    dialog.done.complete(DialogAnswer{button, dialog.spec.fieldText, std::move(checks)});
}

void Ui::drawDialogs(bool& fieldActive) {
    if (dialogs_.empty()) {
        return;
    }
    // Only the top dialog is drawn and answers; the barrier covers everything beneath.
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList* barrier = ImGui::GetForegroundDrawList();
    (void)barrier;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 128));
    ImGui::Begin("##barrier", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleColor();
    const bool barrierClicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0);
    ImGui::End();

    Dialog& dialog = dialogs_.back();
    dialog.appearing = false;
    constexpr int kNoAnswer = -2;
    int answer = kNoAnswer;
    const ImVec2 padding(24, 20);
    if (dialog.spec.bottomRight) {
        ImGui::SetNextWindowPos(io.DisplaySize, ImGuiCond_Always, ImVec2(1, 1));
    } else {
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    if (dialog.spec.contentSize) {
        const ImVec2 content = *dialog.spec.contentSize;
        ImGui::SetNextWindowSize(ImVec2(content.x + 2 * padding.x, content.y + 2 * padding.y));
    } else {
        ImGui::SetNextWindowSizeConstraints(ImVec2(280, 0), ImVec2(io.DisplaySize.x * 0.8f, 1e9f));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::SetNextWindowFocus();
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove |
                         (dialog.spec.contentSize ? 0 : ImGuiWindowFlags_AlwaysAutoResize));
    ImGui::PushID(static_cast<int>(dialog.serial));
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    record({InventoryItem::Kind::dialog, dialog.spec.title, {}, {pos.x, pos.y, size.x, size.y}});
    if (!dialog.spec.title.empty()) {
        const FontKey titleKey{dialog.spec.titleSize.value_or(theme::kTitleSize), false};
        ImGui::PushFont(font(titleKey));
        // A baked size other than the one asked for is scaled to it.
        ImGui::SetWindowFontScale(titleKey.size * options_.devicePixelRatio /
                                  ImGui::GetFont()->FontSize);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::TextUnformatted(dialog.spec.title.c_str());
        const ImVec2 titleSize = ImGui::GetItemRectSize();
        ImGui::SetWindowFontScale(1);
        ImGui::PopFont();
        InventoryItem item{InventoryItem::Kind::text,
                           dialog.spec.title,
                           {},
                           {at.x, at.y, titleSize.x, titleSize.y}};
        item.size = titleKey.size;
        record(std::move(item));
        ImGui::Spacing();
    }
    if (!dialog.spec.text.empty()) {
        ImGui::PushTextWrapPos(io.DisplaySize.x * 0.7f);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const FontKey textKey{dialog.spec.textSize.value_or(theme::kBodySize), false};
        ImGui::PushFont(font(textKey));
        ImGui::SetWindowFontScale(textKey.size * options_.devicePixelRatio /
                                  ImGui::GetFont()->FontSize);
        ImGui::TextUnformatted(dialog.spec.text.c_str());
        ImGui::SetWindowFontScale(1);
        ImGui::PopFont();
        const ImVec2 textSize = ImGui::GetItemRectSize();
        InventoryItem item{InventoryItem::Kind::text,
                           dialog.spec.text,
                           {},
                           {at.x, at.y, textSize.x, textSize.y}};
        item.size = textKey.size;
        record(std::move(item));
        ImGui::PopTextWrapPos();
    }
    if (dialog.spec.fieldHint) {
        const bool focusAsked = dialog.focusField;
        if (dialog.focusField) {
            ImGui::SetKeyboardFocusHere();
            dialog.focusField = false;
        }
        char buffer[512];
        size_t n = std::min(dialog.spec.fieldText.size(), sizeof buffer - 1);
        // Cut between two characters, never inside one.
        while (n > 0 && n < dialog.spec.fieldText.size() &&
               (static_cast<unsigned char>(dialog.spec.fieldText[n]) & 0xC0) == 0x80) {
            --n;
        }
        std::copy_n(dialog.spec.fieldText.data(), n, buffer);
        buffer[n] = '\0';
        ImGui::SetNextItemWidth(dialog.spec.fieldWidth);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImGuiInputTextFlags flags =
                dialog.spec.enterButton ? ImGuiInputTextFlags_EnterReturnsTrue : 0;
        const bool entered = ImGui::InputTextWithHint("##field", dialog.spec.fieldHint->c_str(),
                                                      buffer, sizeof buffer, flags);
        // The field edits the buffer in place (also when the call reports only Enter).
        dialog.spec.fieldText = buffer;
        if (entered && dialog.spec.enterButton) {
            answer = *dialog.spec.enterButton;
        }
        // The field has the keyboard from the frame that asked for it, not a frame later.
        fieldActive = fieldActive || focusAsked || ImGui::IsItemActive();
        fieldFocusing_ = focusAsked;
        const ImVec2 fieldSize = ImGui::GetItemRectSize();
        fieldRect_ = {at.x, at.y, fieldSize.x, fieldSize.y};
        record({InventoryItem::Kind::textField,
                dialog.spec.fieldText,
                *dialog.spec.fieldHint,
                {at.x, at.y, fieldSize.x, fieldSize.y}});
    }
    // Icon buttons sit on the field's row; the others on a row of their own below.
    for (size_t i = 0; i < dialog.spec.buttons.size(); ++i) {
        const DialogButton& b = dialog.spec.buttons[i];
        if (b.icon.empty()) {
            continue;
        }
        ImGui::SameLine();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushID(static_cast<int>(i));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 20);
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 51));
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
        ImGui::PushFont(font({theme::kBodySize, false}));
        if (ImGui::Button(b.icon.c_str(), ImVec2(36, 36))) {
            answer = static_cast<int>(i);
        }
        ImGui::PopFont();
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
        ImGui::PopID();
        const ImVec2 buttonSize = ImGui::GetItemRectSize();
        record({InventoryItem::Kind::button,
                b.label,
                b.tooltip,
                {at.x, at.y, buttonSize.x, buttonSize.y}});
    }
    if (dialog.spec.content) {
        dialog.spec.content();
    }
    for (size_t i = 0; i < dialog.spec.checks.size(); ++i) {
        DialogCheck& check = dialog.spec.checks[i];
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushID(static_cast<int>(1000 + i));
        ImGui::Checkbox(check.label.c_str(), &check.value);
        ImGui::PopID();
        const ImVec2 checkSize = ImGui::GetItemRectSize();
        InventoryItem item{InventoryItem::Kind::checkbox,
                           check.label,
                           {},
                           {at.x, at.y, checkSize.x, checkSize.y}};
        item.checked = check.value;
        record(std::move(item));
    }
    ImGui::Spacing();
    bool firstOnRow = true;
    for (size_t i = 0; i < dialog.spec.buttons.size(); ++i) {
        const DialogButton& b = dialog.spec.buttons[i];
        if (!b.icon.empty()) {
            continue;
        }
        if (!firstOnRow) {
            ImGui::SameLine();
        }
        firstOnRow = false;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Button(b.label.c_str())) {
            answer = static_cast<int>(i);
        }
        ImGui::PopID();
        const ImVec2 buttonSize = ImGui::GetItemRectSize();
        if (!b.tooltip.empty() && ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", b.tooltip.c_str());
        }
        record({InventoryItem::Kind::button,
                b.label,
                b.tooltip,
                {at.x, at.y, buttonSize.x, buttonSize.y}});
    }
    ImGui::PopID();
    ImGui::End();
    ImGui::PopStyleVar();
    const bool outside = barrierClicked &&
                         !Rect{pos.x, pos.y, size.x, size.y}.contains(io.MousePos.x, io.MousePos.y);
    if (answer < 0 && escapeFor_ == dialog.serial) {
        // Escape answers as Cancel does; where there is none, as a tap outside does.
        answer = dialog.spec.escapeButton.value_or(dialog.spec.dismissible ? -1 : kNoAnswer);
    }
    // The second press of the double click whose first press showed the dialog was not meant
    // for it.
    const ImVec2 d(io.MousePos.x - dialog.openerAt.x, io.MousePos.y - dialog.openerAt.y);
    const bool secondOfOpener =
            dialog.openerPress != 0 && pressesTaken_ == dialog.openerPress + 1 &&
            lastPress_.frame == framesDrawn_ && lastPress_.clicks >= 2 &&
            d.x * d.x + d.y * d.y <= io.MouseDoubleClickMaxDist * io.MouseDoubleClickMaxDist;
    if (answer < 0 && outside && dialog.spec.dismissible && !secondOfOpener) {
        answer = -1;
    }
    if (answer != kNoAnswer) {
        // Its field's keyboard goes with it.
        fieldActive = false;
        fieldFocusing_ = false;
        fieldRect_ = {};
        closeDialog(answer);
    }
}

void Ui::toast(const std::string& text) {
    toasts_.push_back(Toast{text, time_ + kToastSeconds});
    requestFrame();
}

void Ui::drawToasts() {
    std::erase_if(toasts_, [this](const Toast& t) { return t.until <= time_; });
    if (toasts_.empty()) {
        return;
    }
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImGuiIO& io = ImGui::GetIO();
    float bottom = io.DisplaySize.y - 48;
    for (auto it = toasts_.rbegin(); it != toasts_.rend(); ++it) {
        const ImVec2 size = measure(it->text, {});
        const Rect box{(io.DisplaySize.x - size.x) / 2 - 16, bottom - size.y - 16, size.x + 32,
                       size.y + 16};
        list->AddRectFilled(box.min(), box.max(), IM_COL32(0, 0, 0, 255), 8);
        list->AddText(font({}), theme::kBodySize, ImVec2(box.x + 16, box.y + 8),
                      IM_COL32(255, 255, 255, 255), it->text.c_str());
        record({InventoryItem::Kind::toast, it->text, {}, box});
        bottom = box.y - 8;
    }
}

const InventoryItem* Ui::find(InventoryItem::Kind kind, const std::string& text) const {
    for (const InventoryItem& item : inventory_) {
        if (item.kind == kind && item.text == text) {
            return &item;
        }
    }
    return nullptr;
}

void Ui::record(InventoryItem item) {
    if (recording_) {
        building_.push_back(std::move(item));
    }
}

} // namespace app::ui
