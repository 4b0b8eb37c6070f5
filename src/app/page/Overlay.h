/*
 * Draws the page's heads-up layer afresh on each build and handles its clicks in the same pass,
 * since each button call both places the widget and reports a press. Overlay::build takes the
 * popup, the map, the left side and the right side in that order, then the tips, whose anchors the
 * two sides have just supplied. On the right a y position is passed from block to block, so a
 * hidden block leaves no gap. Toolbar clicks are matched by item name in act(), which changes the
 * page or engine state or calls an operation of the state. Changes made late in a build show in
 * the next one.
 */
#pragma once
// The game page's overlay over the 3D view: the info popup, the map with the player's marker, the
// place-name banner, the toolbar, the online panel, the status line, the flying controls, the chat
// panel and the anchors of the first-run tips; and the toolbar's flying actions. Everything shown
// is read from the page state at build time.
//
// Written over the state's type (its fields and operations by name), so the page uses it with its
// heads-up part (page::Hud) and tests with a small stand-in of their own. Every toolbar action is
// an operation the state must have: one missing or renamed does not compile.
#include "app/page/MapView.h"
#include "app/page/Online.h"
#include "app/page/OnlineProtocol.h"
#include "app/page/PageContext.h"
#include "app/ui/Guidance.h"
#include "app/ui/Ui.h"
#include "app/ui/Widgets.h"
#include "engine/Camera.h"
#include "engine/ColorLib.h"
#include "engine/Input.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Trigger.h"
#include "engine/World.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "kit/NumberText.h"
#include "kit/Value.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "platform/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace app::page {

namespace hud {

// The most the toolbar's start is set back from the right edge; a shorter row is set back by its
// own width.
inline constexpr float kRowWidth = 500;
inline constexpr float kPanelWidth = 300;
inline constexpr float kIconSize = 20;
inline constexpr float kMarkerHeight = 80;
inline constexpr float kFlyButton = 50;
inline constexpr float kDividerWidth = 16;
inline constexpr float kDividerHeight = 30;
inline constexpr float kPadding = 8;
// The lower bound is a hard floor, as flydown clamps to it. The upper one is only tested before a
// step: from 2.95 a fly-up is still allowed and ends at 3.05.
inline constexpr double kLowest = 0.15;
inline constexpr double kHighest = 3;
inline constexpr double kFlyStep = 0.1;
// Heights are sums of tenths: the comparisons allow their rounding.
inline constexpr double kHeightTolerance = 1e-9;

inline constexpr const char* kMarker = "assets/maps/marker.png";
inline constexpr const char* kArrow = "icons/arrow.png";
inline constexpr const char* kWings = "icons/wings.png";

// The first-run tips: anchor, lines.
inline const std::vector<std::string>& tipLines(int anchor) {
    // Static, so that the reference returned stays valid after the call and the lists are built
    // only once.
    static const std::vector<std::string> map{"Display map of where you are"};
    static const std::vector<std::string> online{"Play online"};
    static const std::vector<std::string> guide{"Guide to tell you about this place"};
    static const std::vector<std::string> keys{
            "\u2190  \u2192 Key to slide left & right", "\u2191 Key forward  \u2193 back  ",
            "\u2191 Swipe up to look up ", "\u2193 Swipe down to look down "};
    static const std::vector<std::string> none;
    switch (anchor) {
        case 3:
            return map;
        case 4:
            return online;
        case 5:
            return guide;
        case 7:
            return keys;
        // An anchor without a tip gets a real empty list, as the function returns a reference and
        // needs something lasting to refer to.
        default:
            return none;
    }
}

// A name's colour, the same wherever it shows.
inline ImU32 nameColour(const std::string& name) {
    // Callers pass the name as received, not its shortened form, so two long names that look alike
    // once cut can still differ in colour.
    return ui::argb(engine::ColorLib::colorFromText(name));
}

// The page's lists hold maps as values or as maps; lines of text as texts or records.
inline const kit::Map* asMap(const kit::Map& m) {
    // The overloads let the same loops run over either kind of list. The pointer returned refers
    // into the entry passed in, so it must not outlive that entry.
    return &m;
}
inline const kit::Map* asMap(const kit::Value& v) {
    return v.isMap() ? &v.asMap() : nullptr;
}
// A plain text has no fields: the null sends chatText to the whole text and gives chatName an
// empty sender.
inline const kit::Map* asMap(const std::string&) {
    return nullptr;
}
// A null map, a missing key and an absent value all read as an empty string, so callers need no
// checks of their own; a value that is not a string is turned into text.
inline std::string field(const kit::Map* m, const char* key) {
    if (m == nullptr) {
        return {};
    }
    const kit::Value* v = m->find(key);
    if (v == nullptr || v->isAbsent()) {
        return {};
    }
    return v->isString() ? v->asString() : kit::valueText(*v);
}
// Tests presence, not content: an empty string under the key counts as present, while a key
// holding an absent value does not.
inline bool has(const kit::Map* m, const char* key) {
    if (m == nullptr) {
        return false;
    }
    const kit::Value* v = m->find(key);
    return v != nullptr && !v->isAbsent();
}
inline std::string text(const std::string& s) {
    return s;
}
inline std::string text(const kit::Value& v) {
    return v.isString() ? v.asString() : kit::valueText(v);
}
// A chat line's sender and text, whichever form the page keeps them in.
inline std::string chatName(const ChatLine& line) {
    // For a ChatLine this plain overload wins over the template below, which would look for map
    // fields the struct does not have.
    return line.usename;
}
inline std::string chatText(const ChatLine& line) {
    return line.msg;
}
template <class Entry>
std::string chatName(const Entry& entry) {
    return field(asMap(entry), "usename");
}
template <class Entry>
std::string chatText(const Entry& entry) {
    // A map entry gives its "msg" field, empty if it has none; an entry that is not a map is
    // itself the text.
    const kit::Map* m = asMap(entry);
    return m != nullptr ? field(m, "msg") : text(entry);
}
// Names and texts from the game server as the screen shows them (plain, bounded).
inline std::string shownName(const std::string& name) {
    // A name of 40 characters shows as its first 32 and an ellipsis; one of exactly 32 shows
    // whole.
    return online::displayText(name, online::kNameChars);
}
inline std::string shownChat(const std::string& msg) {
    return online::displayText(msg, online::kChatChars);
}
// Brings either form of popup entry to a Value, so that the click handler can log it with
// valueText.
inline kit::Value entryValue(const kit::Map& m) {
    return kit::Value(m);
}
inline kit::Value entryValue(const kit::Value& v) {
    return v;
}

// A popup entry's icon: a code point, or a glyph as text.
inline std::string iconGlyph(const kit::Map* m) {
    // Whatever gives no usable glyph falls back to the "add" icon: no map, no icon, a value of
    // another type, or a number outside the accepted block.
    const kit::Value* v = m == nullptr ? nullptr : m->find("icon");
    if (v == nullptr || v->isAbsent()) {
        return ui::icons::kAdd;
    }
    if (v->isString()) {
        return v->asString();
    }
    if (v->isInt()) {
        // UTF-8 of one code point of the icon font's private-use block.
        const auto c = static_cast<std::uint32_t>(v->asInt());
        // Code points in this range take exactly three UTF-8 bytes, the only length built here.
        // For 0xE145 the top four bits give 0xEE, the middle six 0x85 and the low six 0x85.
        if (c >= 0xE000 && c <= 0xF8FF) {
            return {static_cast<char>(0xE0 | (c >> 12)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return ui::icons::kAdd;
}

// The marker's top-left corner on a map drawn `mapHeight` high from (0, 0).
inline ImVec2 markerCorner(double markerx, double markery, double mapwidth, double mapheight,
                           double viewHeight) {
    // markerx and markery are fractions of the map's width and height, and 40 is half the marker's
    // height. With a 1000 by 500 map in a view 600 high the map is drawn 1200 wide, so (0.5, 0.25)
    // falls on (600, 150) and the corner on (560, 110).
    return ImVec2(static_cast<float>(markerx * (mapwidth * viewHeight / mapheight) - 40),
                  static_cast<float>(markery * viewHeight - 40));
}

} // namespace hud

// Keeps no data of its own: what must last between builds, such as the map's zoom and pan, lives
// in S. Flying actions are called through the state (s.flyup, s.wingflap) and not directly, so S
// decides what they run.
template <class S>
class Overlay {
public:
    // The overlay above the base layer; the tips' mask last.
    static void build(S& s, ui::Ui& ui, ImDrawList* list) {
        popup(s, ui, list);
        map(s, ui, list);
        left(s, ui, list);
        right(s, ui, list);
        // Must follow left() and right(), which hand the guidance this build's anchor rectangles.
        s.guidance.draw(ui);
    }

    // Fly-up: up a tenth while below 3, then a flap in every case.
    static void flyup(S& s) {
        // A reference to the engine's own offset, so the addition below changes the camera state
        // itself, and objUpSurface then gets the new value.
        double& offset = engine::Camera::cameraoffset();
        // Without the tolerance, a sum of tenths that came out a hair under 3 would pass as below
        // the limit and gain one more step.
        if (offset < hud::kHighest - hud::kHeightTolerance) {
            offset += hud::kFlyStep;
            engine::Space::objUpSurface(engine::ObjectPtr(s.context().camera), offset);
        }
        s.wingflap();
    }

    // Fly-down: down a tenth while above the lowest height, with a flap; at the bottom nothing.
    static void flydown(S& s) {
        double& offset = engine::Camera::cameraoffset();
        if (offset > hud::kLowest + hud::kHeightTolerance) {
            // The last step may be shorter than a tenth: from 0.2 the offset goes to 0.15, not
            // 0.1.
            offset = std::max(hud::kLowest, offset - hud::kFlyStep);
            engine::Space::objUpSurface(engine::ObjectPtr(s.context().camera), offset);
            s.wingflap();
        }
    }

    static void wingflap(S&) {
        // Picks one of three sounds: a random value of 0.5 gives 1 + 1 = 2. The min keeps the
        // number at 3 or less even for a random value of exactly 1.
        const int n = 1 + std::min(2, static_cast<int>(engine::World::current().random() * 3));
        engine::PlayOptions options;
        options.volume = 0.1;
        engine::Sound::play("sounds/flap" + std::to_string(n) + ".mp3", options);
    }

private:
    // Asks for another frame, so that a state change made after its part was drawn becomes
    // visible.
    static void rebuild(ui::Ui& ui) { ui.requestFrame(); }

    // --- the info popup ---
    static void popup(S& s, ui::Ui& ui, ImDrawList* list) {
        // A negative menux means that no popup is open.
        if (s.menux < 0) {
            return;
        }
        float x = static_cast<float>(s.menux);
        float y = static_cast<float>(s.menuy);
        int index = 0;
        for (const auto& entry : s.menuitems) {
            const kit::Map* m = hud::asMap(entry);
            // The id comes from the entry's position, so two entries with the same label still
            // have separate ids. It counts plain rows too.
            const std::string id = "popup" + std::to_string(index++);
            const bool hasText = hud::has(m, "text");
            const bool hasCommand = hud::has(m, "command");
            const bool hasIcon = hud::has(m, "iconpath");
            // The fields present choose the form: text with a command is a button, text or a
            // picture without that pair is a plain row, and the rest are round icon buttons. An
            // entry with text and a command is a button even if it also has a picture, which is
            // then not drawn.
            if (hasText && hasCommand) {
                const std::string label = hud::field(m, "text");
                const ImVec2 size = ui.measure(label, {});
                const ui::Rect rect{x, y, size.x + 2 * hud::kPadding, size.y + 2 * hud::kPadding};
                const bool pressed = ui.button("##" + id, label, rect);
                ui::box(ui, list, rect, IM_COL32(0, 0, 0, 128), 4);
                ui.text(list, label, {x + hud::kPadding, y + hud::kPadding}, {}, ui::kWhite);
                if (pressed) {
                    triggermenu(s, m->find("command") ? *m->find("command") : kit::Value());
                }
                y += rect.h + 4;
            } else if (hasText || hasIcon) {
                float rowx = x;
                float rowh = 0;
                if (hasText) {
                    const std::string line = hud::field(m, "text");
                    ui.text(list, line, {rowx, y}, {}, ui::kWhite);
                    const ImVec2 size = ui.measure(line, {});
                    rowx += size.x;
                    rowh = size.y;
                }
                if (hasIcon) {
                    const std::string path = hud::field(m, "iconpath");
                    int w = 0;
                    int h = 0;
                    ui.pictureTexture(path, &w, &h);
                    // The picture is 50 wide and its height keeps its proportions: 100 by 60 gives
                    // 30. With no size known it takes a 50 by 50 square, which also avoids
                    // dividing by zero.
                    const float ph = w > 0 && h > 0 ? 50.0f * h / w : 50.0f;
                    ui.picture(list, path, {rowx, y, 50, ph}, false);
                    // Text and picture share the row, so the next entry starts below the taller of
                    // the two.
                    rowh = std::max(rowh, ph);
                }
                y += rowh + 4;
            } else {
                const bool pressed = ui::roundIconButton(
                        ui, list, id, hud::iconGlyph(m).c_str(), hud::kIconSize, {x, y},
                        ui::withAlpha(ui::kGreen, 102), hud::field(m, "tooltip"));
                if (pressed) {
                    kit::console::log("get it" + kit::valueText(hud::entryValue(entry)));
                    // An icon entry may have no command; the trigger is then called with an empty
                    // Value.
                    triggermenu(s, hasCommand ? *m->find("command") : kit::Value());
                }
                y += ui::roundButtonDiameter(hud::kIconSize) + 4;
            }
        }
    }

    // Passes the choice to the touch trigger kept in the extra data of the object the menu belongs
    // to. With no object, no "touchtrigger" entry or one of another type, the click has no effect.
    static void triggermenu(S& s, const kit::Value& command) {
        if (!s.menuobj) {
            return;
        }
        const kit::Value* t = s.menuobj->extra().find("touchtrigger");
        if (t == nullptr) {
            return;
        }
        if (auto trigger = t->template get<engine::TouchTrigger>()) {
            trigger->triggermenu(command);
        }
    }

    // --- the map ---
    static void map(S& s, ui::Ui& ui, ImDrawList* list) {
        // A markerx of -1 stands for no position, and then the map is hidden as well as the
        // marker. The test of mapheight must come before the divisions by it below.
        if (!s.flags().ready || !s.flags().showmap || s.markerx == -1 || s.mapheight <= 0 ||
            s.mapfile.empty()) {
            return;
        }
        MapView& view = s.mapview;
        const float H = ui.height();
        // The map's width once its height is scaled to the window's: an 800 by 400 map in a window
        // 600 high is 1200 wide.
        const float mapw = static_cast<float>(s.mapwidth) * H / static_cast<float>(s.mapheight);
        // In place: the map at the window's height at the top left; full screen: the whole
        // window, the map centred at the same scale.
        const ui::Rect area =
                view.fullscreen ? ui::Rect{0, 0, ui.width(), H} : ui::Rect{0, 0, mapw, H};
        // Negative when the map is wider than the window: 1200 in 1000 gives -100, cutting both
        // sides equally at zoom 1.
        const float originx = view.fullscreen ? (ui.width() - mapw) / 2 : 0;
        if (view.fullscreen) {
            ui::box(ui, list, area, IM_COL32(0, 0, 0, 255));
        }
        // The view takes the wheel, drags and double clicks over its area.
        const bool clicked = ui.button("##mapview", "map view", area);
        const ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsItemHovered()) {
            if (io.MouseWheel != 0) {
                const float old = view.zoom;
                // A wheel notch scales by 1.25, so two notches from 1 give 1.5625. Zoom never goes
                // below 1, which the pan clamp further down relies on.
                view.zoom = std::clamp(view.zoom * std::pow(1.25f, io.MouseWheel), 1.0f, 4.0f);
                // About the pointer: the map point under it stays under it.
                const float px = io.MousePos.x - area.x;
                const float py = io.MousePos.y - area.y;
                // Pointer at 300, pan 0, zoom from 1 to 1.25: the pan becomes 300 - 300 * 1.25 =
                // -75, and the map point at 300 is drawn at -75 + 375 = 300 again. At a zoom limit
                // the ratio is 1 and the pan stays put.
                view.panx = px - (px - view.panx) * view.zoom / old;
                view.pany = py - (py - view.pany) * view.zoom / old;
            }
            if (ImGui::IsMouseDoubleClicked(0)) {
                // The area and origin above were computed for the old mode, so the new layout
                // starts with the next build. Zoom and pan are reset because they were set for an
                // area of another size.
                view.fullscreen = !view.fullscreen;
                view.zoom = 1;
                view.panx = view.pany = 0;
            }
        }
        // At zoom 1 there is nothing to drag, as the clamp below leaves 0 as the only pan.
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0) && view.zoom > 1) {
            view.panx += io.MouseDelta.x;
            view.pany += io.MouseDelta.y;
        }
        (void)clicked;
        // Keep the zoomed map over the whole area.
        const float zw = area.w * view.zoom;
        const float zh = area.h * view.zoom;
        // In an area 800 wide at zoom 2 the pan may run from -800 to 0, so neither edge of the
        // zoomed area comes inside the view. Zoom being at least 1 keeps the lower bound at or
        // below 0, as std::clamp requires.
        view.panx = std::clamp(view.panx, area.w - zw, 0.0f);
        view.pany = std::clamp(view.pany, area.h - zh, 0.0f);
        // Takes a point of the map at window height to the screen. The picture and the marker both
        // go through it, so they stay aligned at any zoom and pan.
        const auto toView = [&](ImVec2 p) {
            return ImVec2(area.x + view.panx + (originx + p.x) * view.zoom,
                          area.y + view.pany + p.y * view.zoom);
        };
        // A zoomed map is larger than its area and would cover the rest of the window without this
        // clip. The matching pop is at the end, so a return added in between would leave the clip
        // on the list.
        list->PushClipRect(area.min(), area.max(), true);
        const ImVec2 m0 = toView({0, 0});
        const ImVec2 m1 = toView({mapw, H});
        ui.picture(list, s.mapfile, {m0.x, m0.y, m1.x - m0.x, m1.y - m0.y}, false);

        // The marker, 80 high, turned about its top-left corner.
        int w = 0;
        int h = 0;
        const std::uint32_t texture = ui.pictureTexture(hud::kMarker, &w, &h);
        // The width follows the picture's proportions; while its size is unknown the marker counts
        // as square.
        const float markerw = w > 0 && h > 0 ? hud::kMarkerHeight * w / h : hud::kMarkerHeight;
        const ImVec2 corner =
                hud::markerCorner(s.markerx, s.markery, static_cast<double>(s.mapwidth),
                                  static_cast<double>(s.mapheight), H);
        const double a = engine::Camera::turn() * std::numbers::pi / 180;
        const auto c = static_cast<float>(std::cos(a));
        const auto sn = static_cast<float>(std::sin(a));
        // Clockwise on the screen for a growing turn (y points down).
        const auto turned = [&](float dx, float dy) {
            // Rotates the offset in map units and only then applies zoom and pan, so the marker
            // scales with the map. At a turn of 90 the cosine is 0 and the sine 1: the offset (10,
            // 0) becomes (0, 10), so the top edge points down.
            return toView({corner.x + dx * c - dy * sn, corner.y + dx * sn + dy * c});
        };
        const ImVec2 tl = toView(corner);
        // The marker is drawn straight into the list, so it is recorded by hand. The record holds
        // the unturned rectangle with the angle beside it, and is made even when there is no
        // texture to draw.
        ui::InventoryItem marker{ui::InventoryItem::Kind::picture,
                                 hud::kMarker,
                                 {},
                                 {tl.x, tl.y, markerw * view.zoom, hud::kMarkerHeight * view.zoom}};
        marker.angle = static_cast<float>(engine::Camera::turn());
        ui.record(std::move(marker));
        if (texture != 0) {
            list->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                               turned(0, 0), turned(markerw, 0),
                               turned(markerw, hud::kMarkerHeight), turned(0, hud::kMarkerHeight));
        }
        list->PopClipRect();
    }

    // --- left: the banner and the keys' tip ---
    static void left(S& s, ui::Ui& ui, ImDrawList* list) {
        const float H = ui.height();
        const std::string& name = s.flags().placename;
        const ImVec2 size = ui.measure(name, {});
        // Measuring "Ag" gives the banner the height of a line of text even when the place name is
        // empty.
        const float bh = std::max(size.y, ui.measure("Ag", {}).y) + 2 * hud::kPadding;
        const ui::Rect banner{0, H - bh, size.x + 2 * hud::kPadding, bh};
        ui::box(ui, list, banner, ui::blackAt(0.1f));
        ui.text(list, name, {banner.x + hud::kPadding, banner.y + hud::kPadding}, {}, ui::kWhite);
        // The keys have no widget to point at, so their tip is tied to a small spot a third of the
        // way across and down the window.
        s.guidance.anchor(7, {ui.width() / 3, H / 3, 10, 10}, hud::tipLines(7));
    }

    // --- right: the toolbar, the panels, the flying controls ---
    struct Item {
        enum class Kind { icon, picture, roundPicture, divider } kind;
        // Serves both as the widget's id and as the key that act() compares, so a renamed item
        // must be renamed there too.
        std::string name;
        std::string icon; // glyph or picture path
        // For a plain picture this is the full width; for the round kinds it is the icon inside,
        // and the button's diameter is derived from it. Dividers ignore it.
        float iconSize;
        // The disc behind a round item, or the colour of a divider's line; plain pictures do not
        // use it.
        ImU32 background;
        std::string tooltip;
        // The number of the first-run tip tied to this item, as in tipLines, or -1 for none.
        int anchor;
    };

    // Also serves as the height of all but dividers, since right() lays the other items out as
    // squares.
    static float width(const Item& item) {
        switch (item.kind) {
            case Item::Kind::picture:
                return item.iconSize;
            case Item::Kind::divider:
                return hud::kDividerWidth;
            default:
                return ui::roundButtonDiameter(item.iconSize);
        }
    }

    // The toolbar's items in order, as the state shows them.
    static std::vector<Item> toolbarItems(S& s) {
        using K = typename Item::Kind;
        const ImU32 black20 = ui::blackAt(0.2f);
        const engine::YouState& you = engine::You::state();
        std::vector<Item> items;
        if (s.flags().hasprayer) {
            items.push_back(
                    {K::picture, "prayer", "assets/textures/torah.png", 40, 0, "Say a prayer", -1});
        }
        if (s.flags().priestblessing) {
            items.push_back({K::roundPicture, "blessing", "icons/blessing.png", 20, black20,
                             "Priest blessing", -1});
        }
        if (s.flags().riding && !you.immobile) {
            items.push_back(
                    {K::roundPicture, "dismount", "icons/horse.png", 40, black20, "Dismount", -1});
        }
        items.push_back(
                {K::roundPicture, "guide", "icons/guide.png", 20, black20, "Call a guide", 5});
        // Shown only while offline. With the name prompt open or a connection under way, neither
        // this button nor the disconnect one is in the row.
        if (you.onlinestate == 0) {
            items.push_back({K::icon, "online", ui::icons::kLink, 20,
                             ui::withAlpha(ui::kGreen, 102), "Connect to a game", 4});
        }
        items.push_back({K::icon, "map", ui::icons::kPlace, 20, black20, "Show a map", 3});
        // The online actions need both a live connection and the showonline flag, and come as one
        // group between two dividers.
        if (you.onlinestate == 3 && s.flags().showonline) {
            items.push_back({K::divider, "divider", {}, 0, ui::blackAt(0.3f), {}, -1});
            items.push_back({K::icon, "who", ui::icons::kPeople, 20, black20, "Whos On", -1});
            items.push_back({K::icon, "speak", ui::icons::kBullhorn, 20, black20, "Speak", -1});
            items.push_back({K::icon, "wave", ui::icons::kWavingHand, 20, black20, "Wave", -1});
            items.push_back({K::icon, "disconnect", ui::icons::kLinkOff, 25,
                             ui::withAlpha(ui::kRed, 102), "Disconnect", -1});
            items.push_back({K::divider, "divider", {}, 0, ui::blackAt(0.3f), {}, -1});
        }
        items.push_back({K::icon, "settings", ui::icons::kSettings, 20, black20, "Settings", -1});
        items.push_back({K::icon, "help", ui::icons::kHelp, 20, black20, "Help", -1});
        items.push_back({K::icon, "exit", ui::icons::kClose, 20, black20, "Exit game", -1});
        return items;
    }

    static void act(S& s, ui::Ui& ui, const std::string& name) {
        engine::YouState& you = engine::You::state();
        if (name == "prayer") {
            s.prayer();
        } else if (name == "blessing") {
            ui.toast("The priest has blessed you");
        } else if (name == "dismount") {
            s.dismount();
        } else if (name == "guide") {
            s.callGuide();
        } else if (name == "online") {
            s.getName();
        } else if (name == "map") {
            // The map was already drawn, or skipped, earlier in this build, so the switch needs a
            // further frame to show.
            s.flags().showmap = !s.flags().showmap;
            rebuild(ui);
        } else if (name == "who") {
            // Nothing is sent here: the request is left in the engine's state for the next poll to
            // carry. The wave below works the same way, so pressing it twice before a poll still
            // leaves one wave.
            you.actions["who"] = true;
        } else if (name == "speak") {
            s.msg();
        } else if (name == "wave") {
            you.action = "wave";
        } else if (name == "disconnect") {
            kit::console::log("disconnect");
            s.disconnect();
        } else if (name == "settings") {
            // currentState may hold nothing, hence the test; the flag is set before the settings
            // are opened.
            if (auto* surface = surfaceKey()->currentState.get()) {
                surface->skipFocus = true;
            }
            rebuild(ui);
            s.settings();
        } else if (name == "help") {
            s.help();
        } else if (name == "exit") {
            s.close();
        }
    }

    static void right(S& s, ui::Ui& ui, ImDrawList* list) {
        const float W = ui.width();
        float y = 0;
        if (s.flags().ready) {
            // One list serves both passes, so the widths summed first are those of the items drawn
            // afterwards.
            const std::vector<Item> items = toolbarItems(s);
            float rowh = 0;
            float total = 0;
            for (const Item& item : items) {
                total += width(item);
                rowh = std::max(rowh, item.kind == Item::Kind::divider ? hud::kDividerHeight
                                                                       : width(item));
            }
            // The total must be known before the first item is placed, as the row ends at the
            // right edge: 300 of items in a window 1280 wide start at 980.
            float x = W - std::min(total, hud::kRowWidth);
            // The click is only noted here and acted on after the loop, so the whole row is drawn
            // before an action changes the state.
            std::string pressed;
            for (const Item& item : items) {
                const float w = width(item);
                const float h = item.kind == Item::Kind::divider ? hud::kDividerHeight : w;
                // Centres lower items in the row: a divider 30 high in a row 40 high starts 5
                // down.
                const float top = y + (rowh - h) / 2;
                bool clicked = false;
                switch (item.kind) {
                    case Item::Kind::icon:
                        clicked = ui::roundIconButton(ui, list, item.name, item.icon.c_str(),
                                                      item.iconSize, {x, top}, item.background,
                                                      item.tooltip);
                        break;
                    case Item::Kind::roundPicture:
                        clicked = ui::roundPictureButton(ui, list, item.name, item.icon,
                                                         item.iconSize, {x, top}, item.background,
                                                         item.tooltip);
                        break;
                    case Item::Kind::picture:
                        clicked = ui::pictureButton(ui, list, item.name, item.icon, {x, top, w, h},
                                                    item.tooltip);
                        break;
                    case Item::Kind::divider:
                        // A line one pixel wide in the middle of the divider's 16 wide slot.
                        ui::box(ui, list, {x + w / 2 - 0.5f, top, 1, h}, item.background);
                        break;
                }
                if (item.anchor >= 0) {
                    s.guidance.anchor(item.anchor, {x, top, w, h}, hud::tipLines(item.anchor));
                }
                if (clicked) {
                    pressed = item.name;
                }
                x += w;
            }
            y += rowh;
            if (!pressed.empty()) {
                act(s, ui, pressed);
            }
        }
        // Returns y unchanged when it draws nothing. This and the status line do not wait for the
        // ready flag, and without a toolbar they start at the top.
        y = onlinePanel(s, ui, list, y);
        if (!s.online().status.empty()) {
            const ui::FontKey key{17, true};
            const ImVec2 size = ui.measure(s.online().status, key);
            // Starting at the window's width less the measured width makes the text end at the
            // right edge.
            ui.text(list, s.online().status, {W - size.x, y}, key, ui::kWhite);
            y += size.y;
        }
        if (s.flags()._canfly && !s.flags().riding && s.flags().ready) {
            y = flyingControls(s, ui, list, y);
        }
        chatPanel(s, ui, list, y);
    }

    // Lines of (text, colour) runs in a box 300 wide at the right edge; the box's bottom. A run
    // wraps within what is left of its line (a word longer than that breaks), and nothing draws
    // outside the box.
    using Run = std::pair<std::string, ImU32>;
    static float panel(ui::Ui& ui, ImDrawList* list, float y,
                       const std::vector<std::vector<Run>>& lines) {
        const float x = ui.width() - hud::kPanelWidth;
        const float right = ui.width() - hud::kPadding;
        // Each run's place and size, laid out first: the box's height comes from them.
        struct Placed {
            // Points into the caller's lines, which outlive the call; the texts are not copied.
            const Run* run;
            ImVec2 at;
            float wrap;
        };
        std::vector<Placed> placed;
        float ly = y + hud::kPadding;
        for (const auto& line : lines) {
            float lx = x + hud::kPadding;
            // The least height of a line, so one whose runs are empty still takes up a row.
            float lh = ui.measure("Ag", {}).y;
            for (const Run& r : line) {
                // A line has 300 - 2 * 8 = 284 to fill; after a first run 60 wide, the second
                // wraps within 224. The floor of 1 keeps the wrap width positive when earlier runs
                // have used up the line.
                const float wrap = std::max(right - lx, 1.0f);
                const ImVec2 size = ui.measure(r.first, {}, wrap);
                placed.push_back({&r, {lx, ly}, wrap});
                lx += size.x;
                lh = std::max(lh, size.y);
            }
            // The tallest run sets the line's height, so a wrapped name pushes the following lines
            // down.
            ly += lh;
        }
        const float h = ly + hud::kPadding - y;
        ui::box(ui, list, {x, y, hud::kPanelWidth, h}, ui::blackAt(0.3f));
        list->PushClipRect(ImVec2(x, y), ImVec2(x + hud::kPanelWidth, y + h), true);
        for (const Placed& p : placed) {
            ui.text(list, p.run->first, p.at, {}, p.run->second, p.wrap);
        }
        list->PopClipRect();
        return y + h;
    }

    static float onlinePanel(S& s, ui::Ui& ui, ImDrawList* list, float y) {
        const engine::YouState& you = engine::You::state();
        // An empty name hides the panel even while connected.
        if (you.onlinestate != 3 || you.name.empty()) {
            return y;
        }
        std::vector<std::vector<Run>> lines;
        lines.push_back(
                {{"You are: ", ui::kWhite}, {hud::shownName(you.name), hud::nameColour(you.name)}});
        lines.push_back(
                {{"People on:" + kit::numberText(static_cast<std::int64_t>(s.online().numplayers)),
                  ui::kWhite}});
        // The heading appears only with names to put under it; the count above is shown either
        // way.
        if (!s.online().wholist.empty()) {
            lines.push_back({{"Players on:", ui::kWhite}});
            for (const auto& entry : s.online().wholist) {
                const std::string name = hud::text(entry);
                lines.push_back({{hud::shownName(name), hud::nameColour(name)}});
            }
        }
        return panel(ui, list, y, lines);
    }

    static void chatPanel(S& s, ui::Ui& ui, ImDrawList* list, float y) {
        // The connection state is not consulted: lines still in the list stay visible after a
        // disconnect.
        if (s.online().chatlines.empty()) {
            return;
        }
        std::vector<std::vector<Run>> lines;
        for (const auto& entry : s.online().chatlines) {
            const std::string name = hud::chatName(entry);
            // The sender's name is not written out, only its colour tells who spoke, and it
            // matches that name's colour in the list of players. A line without a sender is white.
            lines.push_back({{hud::shownChat(hud::chatText(entry)),
                              name.empty() ? ui::kWhite : hud::nameColour(name)}});
        }
        panel(ui, list, y, lines);
    }

    static float flyingControls(S& s, ui::Ui& ui, ImDrawList* list, float y) {
        // Taken once from the clock and shared, so the three pictures pulse together.
        const float scale = ui::pulseScale(ui.time());
        const float x = ui.width() - hud::kFlyButton - hud::kPadding;
        const float step = hud::kFlyButton + hud::kPadding;
        if (ui::pictureButton(ui, list, "flyup", hud::kArrow,
                              {x, y, hud::kFlyButton, hud::kFlyButton}, {}, false, scale)) {
            s.flyup();
        }
        // The wings are only a picture between the arrows: the result of the call is ignored, so a
        // click on them does nothing.
        ui::pictureButton(ui, list, "wings", hud::kWings,
                          {x, y + step, hud::kFlyButton, hud::kFlyButton}, {}, false, scale);
        if (ui::pictureButton(ui, list, "flydown", hud::kArrow,
                              {x, y + 2 * step, hud::kFlyButton, hud::kFlyButton}, {}, true,
                              scale)) {
            s.flydown();
        }
        // The pulse runs on its own.
        ui.requestFrame();
        // Three rows of 50 + 8 put the chat panel 174 below where the controls began.
        return y + 3 * step;
    }
};

} // namespace app::page
