#pragma once
// The toolbar's dialogs and actions: the settings dialog (sound, music, a reset of the saved game),
// the info dialog, the guide who walks up and tells about the current place, and getting off the
// horse. Written over the state's type, as the overlay is (Overlay.h).
#include "app/page/Overlay.h"
#include "app/page/PageContext.h"
#include "app/page/Rooms.h"
#include "app/ui/Ui.h"
#include "app/ui/Widgets.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Mob.h"
#include "engine/Musics.h"
#include "engine/Persistence.h"
#include "engine/Room.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Weather.h"
#include "engine/World.h"
#include "engine/You.h"
#include "kit/Lifetime.h"
#include "kit/Value.h"
#include "lib3d/cameras/Camera.h"
#include "platform/AudioPlayer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app::page {

namespace dialogs {

inline constexpr const char* kMakerName = "Quillmark Studio";
inline constexpr const char* kRightsNotice = "\u00A9 2026 Quillmark Studio. All rights reserved.";
inline constexpr const char* kLogo = "icons/quillmark.png";
inline constexpr const char* kNoInformation = "Sorry, I don't have much information on this place";
inline constexpr double kGuideDistance = 0.4;
inline constexpr double kGuideRidingOffset = 0.2;
inline constexpr int64_t kGuideSpeechMs = 2000;

// Only a secure web address goes to the system's browser.
inline bool openableAddress(const std::string& address) {
    return address.rfind("https://", 0) == 0 && address.size() > 8;
}

// The guide's lines in a room: its "guide" texts, or the one line that there is nothing to tell.
inline std::vector<std::string> guideLines(const engine::ObjectPtr& room) {
    std::vector<std::string> lines;
    if (room) {
        if (const kit::Value* v = room->extra().find("guide"); v != nullptr && v->isList()) {
            for (const kit::Value& line : v->asList()) {
                if (line.isString()) {
                    lines.push_back(line.asString());
                }
            }
        }
    }
    if (lines.empty()) {
        lines.push_back(kNoInformation);
    }
    return lines;
}

} // namespace dialogs

template <class S>
class Dialogs {
public:
    // The settings dialog: modal, not closed by a tap outside; Ok applies, Cancel changes nothing.
    // Either way the game has its keys back when it closes.
    static kit::Future<void> settings(S& s, ui::Ui& ui) {
        ui::DialogSpec spec;
        spec.title = "Settings";
        spec.checks = {{"Sound On", !engine::Sound::muted()},
                       {"Music On", !engine::Musics::muted()},
                       {"Reset Game", false}};
        spec.buttons = {{"Cancel", {}}, {"Ok", {}}};
        spec.escapeButton = 0;
        spec.dismissible = false;
        ui::Ui* u = &ui;
        // The page may go while the dialog is open: the close is called only while it lives, and
        // the UI (which outlives every page) only once the dialog has answered.
        return applySettings(
                answerOf(ui.showDialog(std::move(spec))), s.alive(), [u] { u->requestFrame(); },
                [&s] { return s.close(); });
    }

    // The info dialog: a tap outside closes it; a tap on the maker's block opens its web page
    // (only a secure address).
    static kit::Future<void> help(ui::Ui& ui, std::string address,
                                  std::function<bool(const std::string&)> opener) {
        ui::Ui* u = &ui;
        ui::DialogSpec spec;
        spec.title = "Info";
        spec.titleSize = 22;
        spec.dismissible = true;
        spec.buttons = {{"Ok", {}}};
        spec.content = [u, address, opener] {
            const float width = 360;
            const auto centred = [&](const std::string& line, ui::FontKey key, float gapAfter) {
                const ImVec2 size = u->measure(line, key);
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const ImVec2 pos(at.x + (width - size.x) / 2, at.y);
                u->text(ImGui::GetWindowDrawList(), line, pos, key, ui::kWhite);
                ImGui::Dummy(ImVec2(width, size.y + gapAfter));
            };
            centred("Zarvane", {22, false}, 0);
            centred("Find the ark and save Israel!", {15, false}, 10);
            // The maker's block: the logo, a gap of 25, the name and the rights notice.
            const ImVec2 top = ImGui::GetCursorScreenPos();
            const float logo = 64;
            const float nameh = u->measure(dialogs::kMakerName, {17, true}).y;
            const float noticeh = u->measure(dialogs::kRightsNotice, {17, false}).y;
            const float blockh = logo + 25 + nameh + noticeh;
            if (u->button("##maker", "maker", {top.x, top.y, width, blockh})) {
                if (dialogs::openableAddress(address) && opener) {
                    opener(address);
                }
            }
            ImDrawList* list = ImGui::GetWindowDrawList();
            u->picture(list, dialogs::kLogo, {top.x + (width - logo) / 2, top.y, logo, logo},
                       false);
            ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + logo + 25));
            centred(dialogs::kMakerName, {17, true}, 0);
            centred(dialogs::kRightsNotice, {17, false}, 55);
        };
        return dismissed(answerOf(ui.showDialog(std::move(spec))));
    }

    // Brings the guide before the camera and, 2 s later, lets it tell about the room.
    static void callGuide(S& s) {
        const auto& guide = s.rooms()._guide;
        if (!guide) {
            return;
        }
        guide->visible = true;
        engine::Space::faceObjectAlways(guide, engine::ObjectPtr(s.context().camera));
        engine::Mob::placeBeforeCamera(guide, "idle", 2, dialogs::kGuideDistance,
                                       s.flags().riding
                                               ? std::optional<double>(dialogs::kGuideRidingOffset)
                                               : std::nullopt);
        // A second call starts the speech again from its own call.
        s.guidetimer.cancel();
        kit::Lifetime::Watch alive = s.alive();
        std::weak_ptr<lib3d::Object3D> weak = guide;
        s.guidetimer = engine::World::current().runAfter(dialogs::kGuideSpeechMs, [alive, weak] {
            auto mob = weak.lock();
            if (alive.expired() || !mob) {
                return;
            }
            engine::SpeechOptions options;
            options.randwait = 0;
            engine::Mob::setSpeech(mob, dialogs::guideLines(engine::You::state().room), 300, 100,
                                   options);
        });
    }

    // Off the horse: the camera glides down before the horse after 1 s; riding ends at once; after
    // 1 s the eye height is the walking one and the horse snorts. With `left`, 0.3 ahead.
    static void dismount(S& s, bool left) {
        if (!s.flags().riding) {
            return;
        }
        const lib3d::Vector3 p = engine::You::getWorldPos();
        const double turn = engine::Camera::turn();
        lib3d::math::Vector2 target =
                engine::Math::vectorMoveFoward(turn, left ? 0.1 : 0.52, p.x, p.y);
        if (left) {
            target = engine::Math::vectorMoveFoward(turn, 0.2, target.x, target.y);
        }
        engine::Space::worldToLocalSurfaceObjLerp(engine::ObjectPtr(s.context().camera), target.x,
                                                  target.y, hud::kLowest, 1, 1);
        s.flags().riding = false;
        engine::You::state().speed = s.page().defaultspeed;
        if (s.page().horseridingclop) {
            s.page().horseridingclop->stop();
        }
        kit::Lifetime::Watch alive = s.alive();
        engine::World::current().runAfter(1000, [alive] {
            if (alive.expired()) {
                return;
            }
            engine::Camera::cameraoffset() = hud::kLowest;
            engine::PlayOptions options;
            options.volume = 0.5;
            engine::Sound::play("sounds/horse.mp3", options);
        });
    }

private:
    // A dialog's answer; none when it failed.
    static kit::Future<std::optional<ui::DialogAnswer>>
    answerOf(kit::Future<ui::DialogAnswer> shown) {
        try {
            co_return co_await shown;
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }

    static kit::Future<void> dismissed(kit::Future<std::optional<ui::DialogAnswer>> shown) {
        co_await shown;
    }

    static kit::Future<void> applySettings(kit::Future<std::optional<ui::DialogAnswer>> shown,
                                           kit::Lifetime::Watch alive,
                                           std::function<void()> rebuild,
                                           std::function<kit::Future<void>()> close) {
        const std::optional<ui::DialogAnswer> answer = co_await shown;
        if (!answer || alive.expired()) {
            co_return;
        }
        if (auto* surface = surfaceKey()->currentState.get()) {
            surface->skipFocus = false;
        }
        rebuild();
        if (answer->button != 1 || answer->checks.size() != 3) {
            co_return;
        }
        const bool mute = !answer->checks[0];
        const bool musicmute = !answer->checks[1];
        engine::Persistence::set(engine::prefs::kMute, mute);
        engine::Sound::setMute(mute);
        engine::Persistence::set(engine::prefs::kMusicMute, musicmute);
        engine::Musics::setMute(musicmute);
        // The rooms' loops and the weather's follow the sound switch.
        engine::Room::mute(mute);
        engine::Weather::mute(mute);
        if (answer->checks[2]) {
            // The reset is ordered before any later write; the exit follows at once.
            engine::Persistence::reset();
            close();
        }
    }
};

} // namespace app::page
