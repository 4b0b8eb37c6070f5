/*
 * Draws the splash page anew on each build() call: the picture first, then a centred column over
 * it. Texts are measured before anything is placed, since the panel's size and the column's top
 * both follow from them; drawColumn() then draws title and panel and gives back the rectangle from
 * which the contents are placed. The app's list of start problems chooses the panel: its lines if
 * there are some, else the story and the button. A press leads to start(), which looks at that
 * list again before it pushes the page made by the gamePage callback.
 */
#include "app/ZarvaneSplashPage.h"

#include "app/App.h"
#include "app/ui/Ui.h"

#include <algorithm>
#include <imgui.h>

namespace app {

const std::array<const char*, 7> ZarvaneSplashPage::kStory = {
        "The Zarvane in Jerusalem was a central place",
        "of worship, ritual sacrifice and gatherings for the Jewish people.",
        "Explore the Zarvane in the year 70 CE, before the Romans came.",
        "The ark of the covenant made Israel invincible to its enemies,",
        " but it has been missing for over 600 years.",
        "Can you find the ark in time to use it against Israel's enemies",
        "and save Jerusalem from the calamities to come?",
};

namespace {

constexpr ui::FontKey kTitleFont{30, true};
constexpr ui::FontKey kStoryFont{17, true};
constexpr ui::FontKey kButtonFont{20, true};
constexpr float kGap = 20;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
// Half-transparent orange to yellow.
const ImVec4 kGradientFrom(1.0f, 0x98 / 255.0f, 0.0f, 0.5f);
const ImVec4 kGradientTo(1.0f, 0xEB / 255.0f, 0x3B / 255.0f, 1.0f);

// Recolours the vertices added since `first` with a left-to-right gradient over [x0, x1], keeping
// the anti-aliased fringe's own fade.
void shadeHorizontal(ImDrawList* list, int first, float x0, float x1, ImVec4 from, ImVec4 to) {
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImDrawVert& v = list->VtxBuffer[i];
        // The divisor is held at 1 or more for a panel without width, and the clamp catches fringe
        // vertices just outside it. From 100 to 300, a vertex at 150 gets 0.25.
        const float t = std::clamp((v.pos.x - x0) / std::max(x1 - x0, 1.0f), 0.0f, 1.0f);
        // The old alpha is read as edge coverage, which holds only because the shape was filled in
        // opaque white.
        const float fringe = static_cast<float>((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
        ImVec4 c(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                 from.z + (to.z - from.z) * t, (from.w + (to.w - from.w) * t) * fringe);
        v.col = ImGui::ColorConvertFloat4ToU32(c);
    }
}

// The title box centred at `cx` from `top`; gives its height.
float drawTitle(ui::Ui& ui, ImDrawList* list, float cx, float top) {
    const ImVec2 title = ui.measure("Zarvane", kTitleFont);
    const ui::Rect t{cx - (title.x + 2 * 16) / 2, top, title.x + 2 * 16, title.y + 2 * 8};
    list->AddRectFilled(t.min(), t.max(), kBlack, 6);
    list->AddRect(t.min(), t.max(), kWhite, 6, 0, 1);
    ui.text(list, "Zarvane", {cx - title.x / 2, t.y + 8}, kTitleFont, kWhite);
    return t.h;
}

constexpr float kPanelPadding = 24;

// The title over the panel of `w` by `h`, the column (with `below` under it) centred on the page;
// gives the panel's place.
ui::Rect drawColumn(ui::Ui& ui, ImDrawList* list, float w, float h, float below) {
    // Must match the height drawTitle() works out for itself, or the gap under the title changes.
    const float titleHeight = ui.measure("Zarvane", kTitleFont).y + 2 * 8;
    const float cx = ui.width() / 2;
    // In a window 800 high, a title of 50 and a panel of 400 start at (800 - 470) / 2 = 165. A
    // column taller than the window gets a negative top and overruns both ends equally.
    const float top = (ui.height() - (titleHeight + kGap + h + below)) / 2;
    drawTitle(ui, list, cx, top);
    const ui::Rect p{cx - w / 2, top + titleHeight + kGap, w, h};
    // Taken before the fill, so that only the panel's own vertices are recoloured.
    const int first = list->VtxBuffer.Size;
    list->AddRectFilled(p.min(), p.max(), kWhite, 30);
    shadeHorizontal(list, first, p.x, p.x + p.w, kGradientFrom, kGradientTo);
    return p;
}

} // namespace

ZarvaneSplashPage::ZarvaneSplashPage(App& app) : app_(app) {}

void ZarvaneSplashPage::State::build(ui::Ui& ui, ImDrawList* list) {
    // Landscape lock and full-screen mode have no desktop meaning: nothing to ask for.
    const float width = ui.width();
    const float height = ui.height();
    ui.picture(list, kPicture, {0, 0, width, height}, true);
    const float cx = width / 2;

    const std::vector<std::string>& cannotStart = page_.app_.bundleProblem();
    // The wrap width leaves out the paddings and 32 more, so a window 1000 wide gives 888.
    if (!cannotStart.empty()) {
        // Paths can be long: the lines wrap within the window, and nothing is there to press.
        const float wrap =
                std::max(std::min(width - 2 * (kPanelPadding + 16) - 32, 900.0f), 100.0f);
        // Each line a paragraph of its own, a little apart.
        constexpr float kParagraphGap = 6;
        float textWidth = 0;
        // Starts one gap short because every line adds one and the last needs none: three lines of
        // 20 give -6 + 3 * 26 = 72.
        float textHeight = -kParagraphGap;
        for (const std::string& line : cannotStart) {
            const ImVec2 size = ui.measure(line, kStoryFont, wrap);
            textWidth = std::max(textWidth, size.x);
            textHeight += size.y + kParagraphGap;
        }
        const ui::Rect box{0, 0, textWidth + 2 * 16, textHeight + 2 * 12};
        const ui::Rect p =
                drawColumn(ui, list, box.w + 2 * kPanelPadding, box.h + 2 * kPanelPadding, 0);
        const ui::Rect b{cx - box.w / 2, p.y + kPanelPadding, box.w, box.h};
        list->AddRectFilled(b.min(), b.max(), kBlack, 10);
        float y = b.y + 12;
        // Measured again with the same font and wrap width, so the steps add up to the box's
        // height.
        for (const std::string& line : cannotStart) {
            ui.text(list, line, {b.x + 16, y}, kStoryFont, kWhite, wrap);
            y += ui.measure(line, kStoryFont, wrap).y + kParagraphGap;
        }
        return;
    }

    // Sizes first, then the column centred on the page.
    float storyWidth = 0;
    float lineHeight = 0;
    for (const char* line : kStory) {
        const ImVec2 size = ui.measure(line, kStoryFont);
        storyWidth = std::max(storyWidth, size.x);
        // The tallest line sets the step for all seven, so the box height is a plain product.
        lineHeight = std::max(lineHeight, size.y);
    }
    const ui::Rect storyBox{0, 0, storyWidth + 2 * 16, lineHeight * kStory.size() + 2 * 12};
    const ImVec2 label = ui.measure("Begin", kButtonFont);
    const ui::Rect beginBox{0, 0, label.x + 2 * 24, label.y + 2 * 10};
    const ui::Rect panel{0, 0, storyBox.w + 2 * kPanelPadding,
                         storyBox.h + kGap + beginBox.h + 2 * kPanelPadding};
    // Under the panel, when this game saves nothing.
    const bool notSaving = !page_.app_.savesPreferences();
    const ImVec2 note = notSaving ? ui.measure(kNotSaving, kStoryFont) : ImVec2(0, 0);
    const ui::Rect noteBox{0, 0, note.x + 2 * 16, note.y + 2 * 8};
    const ui::Rect p = drawColumn(ui, list, panel.w, panel.h, notSaving ? kGap + noteBox.h : 0);

    const ui::Rect s{cx - storyBox.w / 2, p.y + kPanelPadding, storyBox.w, storyBox.h};
    list->AddRectFilled(s.min(), s.max(), kBlack, 10);
    float y = s.y + 12;
    for (const char* line : kStory) {
        const ImVec2 size = ui.measure(line, kStoryFont);
        ui.text(list, line, {cx - size.x / 2, y}, kStoryFont, kWhite);
        y += lineHeight;
    }

    const ui::Rect b{cx - beginBox.w / 2, s.y + s.h + kGap, beginBox.w, beginBox.h};
    list->AddRectFilled(b.min(), b.max(), kBlack);
    list->AddRect(b.min(), b.max(), kWhite, 0, 0, 3);
    ui.text(list, "Begin", {cx - label.x / 2, b.y + 10}, kButtonFont, kWhite);
    // The box and its label are drawn above; this call over the same rectangle reports the press.
    if (ui.button("##begin", "Begin", b)) {
        start();
    }

    if (notSaving) {
        // Uses up the space passed to drawColumn() as `below`, so both must change together.
        const ui::Rect n{cx - noteBox.w / 2, p.y + p.h + kGap, noteBox.w, noteBox.h};
        list->AddRectFilled(n.min(), n.max(), kBlack, 6);
        ui.text(list, kNotSaving, {n.x + 16, n.y + 8}, kStoryFont, kWhite);
    }
}

void ZarvaneSplashPage::State::start() {
    // An empty std::function throws when called, and start() is public, so it cannot count on
    // build() having hidden the button.
    if (!page_.gamePage || !page_.app_.bundleProblem().empty()) {
        return;
    }
    page_.app_.navigator().push(page_.gamePage());
    page_.app_.ui().requestFrame();
}

} // namespace app
