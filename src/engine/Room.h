#pragma once
// Room: named boxes of the world with a looping background sound, an occasional random sound,
// objects shown only while you are inside, and indoor flags. A room is a plain scene node placed on
// the ground at its centre; its state lives in its extra ("x", "y", "backgroundsound", ...). Its
// distance trigger runs the enter/exit handler, which cross-fades the background sound between two
// pairs of looping players: each entry into a room with a sound starts it on the quiet pair (the
// pair's second player half a loop later) and fades both in; each exit fades the playing pair out.
//
// Class-level operations; the four players and the flags live in the engine context, the current
// room in You.room. The handler holds its room weakly and re-reads it after each wait; "exitroom"
// is held weakly too.
#include "engine/World.h"
#include "kit/Future.h"
#include "kit/Value.h"

#include <array>
#include <optional>
#include <string>

namespace engine {

struct RoomOptions {
    std::optional<std::string> soundpath{};
    double volume = 1;
    std::optional<std::string> randomsoundpath{};
    std::optional<double> randomsoundgap{};
};

class Room {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;
    using Pair = std::array<PlayerPtr, 2>;

    // Makes the four background players once.
    static void init();
    // A new room node on the ground at world (x, y) (numbers kept in the caller's form), not added
    // to the scene. A random sound without a background sound is dropped.
    static Obj createRoom(const kit::Value& x, const kit::Value& y,
                          const RoomOptions& options = {});
    // Stores the box, gives the room a distance trigger over it and registers the handler as the
    // trigger's first listener.
    static void setDistanceTrigger(const Obj& room, const kit::Value& maxx, const kit::Value& maxy,
                                   const kit::Value& minx, const kit::Value& miny);
    // Hides the object and lists it under "roomobjects" once.
    static void addRoomObject(const Obj& room, const Obj& object);
    // Whether world (x, y) lies in the room's box, every edge included; false without a box.
    static bool pointInRoom(const lib3d::Object3D& room, double x, double y);
    static double getX(const lib3d::Object3D& room);
    static double getY(const lib3d::Object3D& room);
    static void setIndoors(const Obj& room);
    static void setAutoIndoors(const Obj& room);
    static std::optional<double> getBackgroundVolume(const lib3d::Object3D& room);
    static std::optional<std::string> getBackgroundSoundPath(const lib3d::Object3D& room);
    static std::string getRoomName(const lib3d::Object3D& room);
    // The pair to start a new sound on, then the pair that plays (by backgroundsound11 alone).
    // kit::StateError before init.
    static std::array<Pair, 2> getPlaying();
    // The handler of the room's trigger: entering (true) or leaving (false). Completes when its
    // last wait is over.
    static kit::Future<void> handle(std::weak_ptr<lib3d::Object3D> room, bool action);

    // Plays the current room's random sound when it is due; once a frame.
    static void update();
    static void getNextRandomsSound(const Obj& room);
    static void clearRandomSound(const Obj& room);
    // Stops (true) or resumes (false) the background pairs; nothing before init.
    static kit::Future<void> mute(bool muted);
    // "not initialised", or the state and release mode of the four players.
    static std::string roomSoundStates();

    static RoomState& state();
};

} // namespace engine
