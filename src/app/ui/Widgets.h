#pragma once
// Controls of the game's overlay over the UI layer: round icon buttons, picture buttons, rounded
// and translucent boxes, and the time curves of its animations (grow, pulse, the tips' fade).
// Every control is recorded in the UI inventory; icons are glyphs of the merged icon font.
#include "app/ui/Ui.h"

#include <string>

namespace app::ui {

// Glyphs of the icon font (UTF-8 of its private-use code points).
namespace icons {
inline constexpr const char* kLink = "\uE157";
inline constexpr const char* kLinkOff = "\uE16F";
inline constexpr const char* kPlace = "\uE55F";
inline constexpr const char* kSettings = "\uE8B8";
inline constexpr const char* kHelp = "\uE887";
inline constexpr const char* kClose = "\uE5CD";
inline constexpr const char* kPeople = "\uE7FB";
// The font has no bullhorn: its "campaign" megaphone is the nearest.
inline constexpr const char* kBullhorn = "\uEF49";
inline constexpr const char* kWavingHand = "\uE766";
inline constexpr const char* kAdd = "\uE145";
} // namespace icons

inline constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
// An ARGB colour (0xAARRGGBB) as the UI's colour.
constexpr ImU32 argb(std::uint32_t c) {
    return IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF);
}
// Black at an opacity of 0 to 1.
constexpr ImU32 blackAt(float opacity) {
    return IM_COL32(0, 0, 0, static_cast<int>(opacity * 255 + 0.5f));
}
// Button colours: green and red of the standard palette.
inline constexpr std::uint32_t kGreen = 0xFF4CAF50;
inline constexpr std::uint32_t kRed = 0xFFF44336;
constexpr ImU32 withAlpha(std::uint32_t rgb, int alpha) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// The diameter of a round icon button for an icon of `iconSize`: the icon and 8 of padding all
// round.
constexpr float roundButtonDiameter(float iconSize) {
    return iconSize + 16;
}

// A filled box with rounded corners (radius 0: square), recorded as a box.
void box(Ui& ui, ImDrawList* list, const Rect& rect, ImU32 colour, float radius = 0);

// A circular button of `background` with the icon glyph centred on it in `iconColour`, its
// top-left corner at `at`. Recorded as a button named `name` with its tooltip; true when clicked.
bool roundIconButton(Ui& ui, ImDrawList* list, const std::string& name, const char* icon,
                     float iconSize, ImVec2 at, ImU32 background, const std::string& tooltip,
                     ImU32 iconColour = kWhite);
// The same with a picture (by path) of iconSize by iconSize instead of a glyph.
bool roundPictureButton(Ui& ui, ImDrawList* list, const std::string& name, const std::string& path,
                        float iconSize, ImVec2 at, ImU32 background, const std::string& tooltip);
// A button showing the picture at `path` over `rect` (turned upside down when `flip`), scaled
// about its centre by `scale`; the tappable area stays `rect`. Recorded as a button named by the
// path; true when clicked.
bool pictureButton(Ui& ui, ImDrawList* list, const std::string& id, const std::string& path,
                   const Rect& rect, const std::string& tooltip = {}, bool flip = false,
                   float scale = 1, ImU32 background = 0);

// The animations' curves, from the UI's time in seconds.
// Grow and shrink: 1 to 1.2 and back each second.
float growScale(double seconds);
// Pulse: between 0.95 and 1.05 each second.
float pulseScale(double seconds);
// A fade in over `duration` seconds from `start`: 0 to 1.
float fadeIn(double seconds, double start, double duration);

} // namespace app::ui
