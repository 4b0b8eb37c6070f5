#include "app/ui/Guidance.h"

#include "app/ui/Widgets.h"

#include <algorithm>

namespace app::ui {

namespace {

constexpr float kPadding = 8;
constexpr float kGap = 4;

} // namespace

void Guidance::show() {
    showing_ = true;
    done_ = -1;
    current_ = -1;
    shownAt_ = -1;
}

void Guidance::anchor(int number, const Rect& rect, std::vector<std::string> lines) {
    anchors_[number] = Anchor{rect, std::move(lines)};
}

void Guidance::draw(Ui& ui) {
    std::map<int, Anchor> anchors;
    anchors.swap(anchors_);
    if (!showing_) {
        return;
    }
    // A press given once the tip was on the screen dismisses it; one given before (held back
    // behind other input on a slow frame) was not meant for it.
    if (current_ >= 0 && ui.pressedAfterFrame(shownFrame_)) {
        done_ = current_;
        current_ = -1;
    }
    auto next = anchors.upper_bound(done_);
    if (next == anchors.end()) {
        if (done_ >= 0) {
            // The last tip is gone: the page is the user's again.
            showing_ = false;
            ui.requestFrame();
            return;
        }
        // No anchor named yet (the page before its overlay): the mask waits for one.
    } else if (next->first != current_) {
        current_ = next->first;
        shownAt_ = ui.time();
        shownFrame_ = ui.framesDrawn();
    }

    // The mask: a window over everything that takes the pointer from the controls under it.
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    ImGui::Begin("##guidance", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                         ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImDrawList* list = ImGui::GetWindowDrawList();
    box(ui, list, {0, 0, io.DisplaySize.x, io.DisplaySize.y}, blackAt(0.5f));
    if (current_ >= 0) {
        const Anchor& a = anchors.at(current_);
        const float alpha = fadeIn(ui.time(), shownAt_, kFadeSeconds);
        const auto a8 = static_cast<int>(alpha * 255 + 0.5f);
        const FontKey key{};
        float textWidth = 0;
        float textHeight = 0;
        const float wrap = kMaxWidth - 2 * kPadding;
        for (const std::string& line : a.lines) {
            const ImVec2 s = ui.measure(line, key, wrap);
            textWidth = std::max(textWidth, s.x);
            textHeight += s.y;
        }
        const float w = std::min(kMaxWidth, textWidth + 2 * kPadding);
        const float h = textHeight + 2 * kPadding;
        // Below the anchor when it fits, else above; centred on it and kept on the screen.
        const bool below = a.rect.y + a.rect.h + kPointer + h + kGap <= io.DisplaySize.y;
        const float cx = a.rect.centre().x;
        const float x = std::clamp(cx - w / 2, kGap, std::max(kGap, io.DisplaySize.x - w - kGap));
        const float y = below ? a.rect.y + a.rect.h + kPointer : a.rect.y - kPointer - h;
        const ImU32 white = IM_COL32(255, 255, 255, a8);
        box(ui, list, {x, y, w, h}, white, 4);
        const float px = std::clamp(cx, x + 4 + kPointer / 2, x + w - 4 - kPointer / 2);
        if (below) {
            list->AddTriangleFilled(ImVec2(px, y - kPointer), ImVec2(px + kPointer / 2, y),
                                    ImVec2(px - kPointer / 2, y), white);
        } else {
            list->AddTriangleFilled(ImVec2(px - kPointer / 2, y + h),
                                    ImVec2(px + kPointer / 2, y + h), ImVec2(px, y + h + kPointer),
                                    white);
        }
        float ly = y + kPadding;
        for (const std::string& line : a.lines) {
            ui.text(list, line, {x + kPadding, ly}, key, IM_COL32(0, 0, 0, a8), wrap);
            ly += ui.measure(line, key, wrap).y;
        }
        if (alpha < 1) {
            ui.requestFrame();
        }
    }
    ImGui::End();
}

} // namespace app::ui
