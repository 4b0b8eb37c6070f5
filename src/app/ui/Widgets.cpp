/*
 * Each button first registers its rectangle with Ui::button, which reports the click, and then
 * paints itself into the caller's draw list from back to front. The functions keep no state of
 * their own, so a control has to be called again in each frame that shows it. The curves at the
 * end turn a time in seconds into a scale or a fade factor.
 */
#include "app/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app::ui {

void box(Ui& ui, ImDrawList* list, const Rect& rect, ImU32 colour, float radius) {
    list->AddRectFilled(rect.min(), rect.max(), colour, radius);
    InventoryItem item{InventoryItem::Kind::box, {}, {}, rect};
    item.colour = colour;
    ui.record(std::move(item));
}

bool roundIconButton(Ui& ui, ImDrawList* list, const std::string& name, const char* icon,
                     float iconSize, ImVec2 at, ImU32 background, const std::string& tooltip,
                     ImU32 iconColour) {
    const float d = roundButtonDiameter(iconSize);
    const Rect rect{at.x, at.y, d, d};
    const bool clicked = ui.button("##" + name, name, rect, tooltip);
    // ImGui answers for the last item submitted, so this has to be read right after the button,
    // before another item is added.
    const bool hovered = ImGui::IsItemHovered();
    list->AddCircleFilled(rect.centre(), d / 2, background, 32);
    if (hovered) {
        list->AddCircleFilled(rect.centre(), d / 2, IM_COL32(255, 255, 255, 30), 32);
    }
    // The icons live in the body font; drawn at the icon's size.
    ImFont* font = ui.font({});
    const ImVec2 size = font->CalcTextSizeA(iconSize, 1e9f, 0, icon);
    // The merged glyphs sit 0.2 of the size lower to align with text; undo it to centre them.
    list->AddText(
            font, iconSize,
            ImVec2(rect.centre().x - size.x / 2, rect.centre().y - size.y / 2 - iconSize * 0.2f),
            iconColour, icon);
    return clicked;
}

bool roundPictureButton(Ui& ui, ImDrawList* list, const std::string& name, const std::string& path,
                        float iconSize, ImVec2 at, ImU32 background, const std::string& tooltip) {
    const float d = roundButtonDiameter(iconSize);
    const Rect rect{at.x, at.y, d, d};
    const bool clicked = ui.button("##" + name, name, rect, tooltip);
    list->AddCircleFilled(rect.centre(), d / 2, background, 32);
    ui.picture(list, path,
               {rect.centre().x - iconSize / 2, rect.centre().y - iconSize / 2, iconSize, iconSize},
               false);
    return clicked;
}

bool pictureButton(Ui& ui, ImDrawList* list, const std::string& id, const std::string& path,
                   const Rect& rect, const std::string& tooltip, bool flip, float scale,
                   ImU32 background) {
    const bool clicked = ui.button("##" + id, path, rect, tooltip);
    // The default background of 0 has alpha 0 and gets no circle. Otherwise the circle reaches 8
    // past half the longer side, whatever the scale: 40 by 30 gives a radius of 28.
    if ((background >> IM_COL32_A_SHIFT) != 0) {
        list->AddCircleFilled(rect.centre(), std::max(rect.w, rect.h) / 2 + 8, background, 32);
    }
    int w = 0;
    int h = 0;
    const std::uint32_t texture = ui.pictureTexture(path, &w, &h);
    const float sw = rect.w * scale;
    const float sh = rect.h * scale;
    const Rect drawn{rect.centre().x - sw / 2, rect.centre().y - sh / 2, sw, sh};
    // Recorded by hand because the image is drawn here and not by Ui::picture, and before the
    // texture test, so the inventory lists it while it still loads.
    ui.record({InventoryItem::Kind::picture, path, {}, drawn});
    if (texture != 0) {
        list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                       drawn.min(), drawn.max(), ImVec2(0, flip ? 1.0f : 0.0f),
                       ImVec2(1, flip ? 0.0f : 1.0f));
    }
    return clicked;
}

float growScale(double seconds) {
    // Up to 1.2 in the first half of each second, back in the second.
    const double t = seconds - std::floor(seconds);
    // The slope is zero at both ends, so the seconds join without a jerk: t 0.25 gives 0.5 and a
    // scale of 1.1, t 0.5 gives 1 and 1.2.
    const double eased = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t);
    return static_cast<float>(1 + 0.2 * eased);
}

float pulseScale(double seconds) {
    return static_cast<float>(1 + 0.05 * std::sin(2 * std::numbers::pi * seconds));
}

float fadeIn(double seconds, double start, double duration) {
    // Avoids dividing by zero; the result is then fully shown, even before start.
    if (duration <= 0) {
        return 1;
    }
    return static_cast<float>(std::clamp((seconds - start) / duration, 0.0, 1.0));
}

} // namespace app::ui
