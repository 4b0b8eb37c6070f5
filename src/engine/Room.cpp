/*
 * Makes room nodes and switches sound and objects as the player walks in and out. A room's trigger
 * event goes to handle, which runs enter or leave; both ask getPlaying which pair of players is in
 * use, and enter records the current room that leave, update and the random sound rely on.
 * Room::init must run before a room is entered or left, and createRoom before setDistanceTrigger,
 * which reads the stored centre.
 */
#include "engine/Room.h"

#include "engine/BaseObject.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/Trigger.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/core/Object3D.h"
#include "platform/AudioPlayer.h"

#include <cmath>

namespace engine {

namespace {

using lib3d::Object3D;
using platform::PlayerState;

// Treats a missing key and a key holding an absent value alike, as null, so callers need one test.
// createRoom stores such an absent value when a random sound has no gap.
const kit::Value* find(const Object3D& room, const char* key) {
    const kit::Value* v = room.extra().find(key);
    return v != nullptr && !v->isAbsent() ? v : nullptr;
}

std::optional<double> number(const Object3D& room, const char* key) {
    const kit::Value* v = find(room, key);
    if (v == nullptr || !v->isNumber()) {
        return std::nullopt;
    }
    return v->asDouble();
}

// The room's "x" or "y"; kit::ArgumentError for a node that createRoom did not make.
const kit::Value& centre(const Object3D& room, const char* key) {
    const kit::Value* v = find(room, key);
    if (v == nullptr || !v->isNumber()) {
        throw kit::ArgumentError(std::string("Room: ") + room.describe() + " has no number \"" +
                                 key + "\"; rooms are made by Room.createRoom");
    }
    return *v;
}

// a - b in the caller's form: integers stay integers unless the difference overflows.
kit::Value minus(const kit::Value& a, const kit::Value& b) {
    if (a.isInt() && b.isInt()) {
        int64_t d = 0;
        if (!__builtin_sub_overflow(a.asInt(), b.asInt(), &d)) {
            return d;
        }
    }
    return a.asDouble() - b.asDouble();
}

// Used for log lines: a missing key gives the text of an absent value instead of failing.
std::string text(const Object3D& room, const char* key) {
    const kit::Value* v = room.extra().find(key);
    return kit::valueText(v != nullptr ? *v : kit::Value());
}

void setRoomObjectsVisible(const Object3D& room, bool visible) {
    const kit::Value* list = find(room, "roomobjects");
    if (list == nullptr || !list->isList()) {
        return;
    }
    for (const auto& item : list->asList()) {
        if (auto obj = item.get<Object3D>()) {
            obj->visible = visible;
        }
    }
}

// Ends the playing pair: a player that plays fades out over 2 s (and stops at the end); one that
// does not is stopped at once, with a line naming it.
void endPlayingPair(const std::string& prefix) {
    // Index 1 is the playing pair. When backgroundsound11 is quiet this is the second pair,
    // whether or not that one plays, so each player is tested on its own.
    const Room::Pair playing = Room::getPlaying()[1];
    for (int i = 0; i < 2; ++i) {
        const PlayerPtr& player = playing[static_cast<size_t>(i)];
        if (Sound::isPlaying(*player)) {
            Sound::fadeOut(player, 2);
        } else {
            kit::console::log(prefix + " stop " + std::to_string(i));
            player->stop();
        }
    }
}

// Shows the room's objects, makes it the current room and schedules its random sound before any
// wait; only the background sound needs waiting. The pair that was playing is not faded out here
// when the new room has a sound: leaving the old room does that.
kit::Future<void> enter(std::shared_ptr<Object3D> room) {
    kit::console::log("entered room");
    if (find(*room, "roomobjects") != nullptr) {
        kit::console::log("contains room objects");
        setRoomObjectsVisible(*room, true);
    }
    // Set before the sound work, so that a later leave of the previous room already sees the new
    // room and can compare their sounds.
    You::state().room = room;
    Room::getNextRandomsSound(room);
    const kit::Value* sound = find(*room, "backgroundsound");
    // No sound at all ends what plays, unlike the empty path below, which lets it go on.
    if (sound == nullptr) {
        kit::console::log("entered a room with no sound");
        endPlayingPair("with no sound");
        co_return;
    }
    const std::string path = sound->asString();
    auto pairs = Room::getPlaying();
    for (const auto& pair : pairs) {
        for (const auto& player : pair) {
            player->setReleaseMode(platform::ReleaseMode::loop);
        }
    }
    // An empty path plays nothing: what plays goes on, and a quiet game stays quiet.
    if (path.empty()) {
        co_return;
    }
    // The room's sound already loops on the playing pair, which is not fading out: keep it, so
    // that no second pair plays the same loop on (and on into the next silent room).
    const PlayerPtr& current = pairs[1][0];
    // A player that is fading out still stops at the end of its fade, so it does not count as
    // playing this sound; the sound is then started afresh on the idle pair.
    if (Sound::isPlaying(*current) && current->source() == path && !Sound::isFadingOut(*current)) {
        co_return;
    }
    // Chosen once, before the waits: when idle[0] is backgroundsound11, getPlaying would list the
    // pairs the other way round as soon as it plays.
    const Room::Pair idle = pairs[0];
    kit::console::log("roomsoundplay " + text(*room, "name") + path);
    const double volume = number(*room, "backgroundvolume").value_or(1);
    // Nothing below needs the room: a room dropped meanwhile is not kept alive by its handler.
    room.reset();
    // Each call is made before its wait: no temporary that owns something lives across a wait.
    try {
        auto first = Sound::play(path, {.loop = true, .sound = idle[0], .volume = volume});
        const std::optional<double> length = co_await first;
        // Without a length there is no half-way point, so the second player is not started and no
        // fade-in follows.
        if (!length) {
            co_return;
        }
        // The second player starts half a loop in: a length of 8 gives a seek of 4. A length of 0
        // or less counts as 5, which gives 2.5.
        const double d = *length <= 0 ? 5.0 : *length;
        kit::console::log("duration" + kit::numberText(d));
        auto second = Sound::play(
                path, {.loop = true, .seek = d / 2, .sound = idle[1], .volume = volume});
        co_await second;
    } catch (const std::exception& e) {
        // A sound that cannot be read leaves the room silent; the handler itself does not fail.
        kit::console::log(e.what());
        co_return;
    }
    Sound::fadeIn(idle[0], 2);
    Sound::fadeIn(idle[1], 2);
}

void leave(const std::shared_ptr<Object3D>& room) {
    // You.room is not cleared on leaving, so update may go on seeing this room as current; -1
    // keeps it from playing the random sound until the room is entered again.
    room->extra().set("backgroundsoundgapnext", -1.0);
    const auto& current = You::state().room;
    const kit::Value* path = find(*room, "backgroundsound");
    const kit::Value* currentPath = current ? find(*current, "backgroundsound") : nullptr;
    // Two overlapping rooms with the same sound: entering B keeps the loop going and makes B
    // current, then leaving A comes here and must not fade that loop out. The exit room is skipped
    // in this case too. If A is left before B is entered, A is still current and its sound fades
    // out.
    if (current && current != room && path != nullptr && currentPath != nullptr &&
        *path == *currentPath) {
        kit::console::log("do nothing");
    } else {
        kit::console::log("roomsoundfadeout " + text(*room, "name") +
                          text(*room, "backgroundsound"));
        endPlayingPair("roomsoundfadeout");
        const kit::Value* exit = find(*room, "exitroom");
        std::shared_ptr<Object3D> exitRoom;
        if (exit != nullptr) {
            // Accepts a weak or a shared pointer. An expired weak one gives null, and then no exit
            // room is entered.
            if (auto weak = exit->get<std::weak_ptr<Object3D>>()) {
                exitRoom = weak->lock();
            } else {
                exitRoom = exit->get<Object3D>();
            }
        }
        if (exitRoom) {
            const kit::Value* t = find(*exitRoom, "trigger");
            // Enters the exit room by hand: the trigger is marked as inside and its event is
            // fired, which runs that room's own handler. This comes after the fade-out has begun,
            // because enter does not keep a fading player even when both rooms share a sound.
            if (auto trigger = t != nullptr ? t->get<DistanceTrigger>() : nullptr) {
                trigger->inside = true;
                BaseObject::reenableDistanceTrigger(exitRoom);
                trigger->trigger(true);
            }
        }
    }
    // Done on both paths, so the objects are hidden even when the sound goes on.
    setRoomObjectsVisible(*room, false);
}

// Restores the half-loop offset between the two players: a duration of 8000 ms puts the second at
// 4000 ms. With no known duration the second stays stopped and the first plays alone. The players
// are taken by value so that they live across the wait.
kit::Future<void> unmutePair(PlayerPtr first, PlayerPtr second) {
    first->resume();
    const std::optional<int64_t> ms = co_await second->getDuration();
    if (ms) {
        second->seek(std::llround(static_cast<double>(*ms) / 2));
        second->resume();
    }
}

} // namespace

RoomState& Room::state() {
    return World::current().state.room;
}

void Room::init() {
    auto& s = state();
    // A second call must not replace players that may be in use. The flag is set last, so a
    // failure while making a player lets a later call try again.
    if (s.initialised) {
        return;
    }
    s.backgroundsound11 = Sound::createPlayer();
    s.backgroundsound12 = Sound::createPlayer();
    s.backgroundsound21 = Sound::createPlayer();
    s.backgroundsound22 = Sound::createPlayer();
    s.initialised = true;
}

Room::Obj Room::createRoom(const kit::Value& x, const kit::Value& y, const RoomOptions& options) {
    auto room = std::make_shared<Object3D>();
    // Stored in the caller's form, not as doubles, because setDistanceTrigger later subtracts them
    // and keeps integers as integers.
    room->extra().set("x", x);
    room->extra().set("y", y);
    Space::worldToLocalSurfaceObj(room, x.asDouble(), y.asDouble(), 0);
    if (!options.soundpath) {
        return room;
    }
    room->extra().set("backgroundsound", *options.soundpath);
    room->extra().set("backgroundvolume", options.volume);
    if (options.randomsoundpath) {
        room->extra().set("backgroundrandomsound", *options.randomsoundpath);
        room->extra().set("backgroundrandomsoundgap", options.randomsoundgap
                                                              ? kit::Value(*options.randomsoundgap)
                                                              : kit::Value());
    }
    return room;
}

void Room::setDistanceTrigger(const Obj& room, const kit::Value& maxx, const kit::Value& maxy,
                              const kit::Value& minx, const kit::Value& miny) {
    // Copied, not referenced, since the calls below change the map that holds them. A node without
    // a centre throws here, before anything is stored on it.
    const kit::Value x = centre(*room, "x");
    const kit::Value y = centre(*room, "y");
    room->extra().set("roomminx", minx);
    room->extra().set("roommaxx", maxx);
    room->extra().set("roomminy", miny);
    room->extra().set("roommaxy", maxy);
    // The trigger wants distances from the centre, not edges: with x = 10, minx = 4 and maxx = 20,
    // edist is 10 and wdist is 6. North is the side of larger y.
    BaseObject::setDistanceTrigger(room, {.ndist = minus(maxy, y),
                                          .edist = minus(maxx, x),
                                          .sdist = minus(y, miny),
                                          .wdist = minus(x, minx)});
    auto trigger = room->extra().find("trigger")->as<DistanceTrigger>();
    // The trigger is held by the room, so a shared pointer in its listener would form a cycle and
    // the room would never be freed. An event whose action is not a bool counts as leaving.
    std::weak_ptr<Object3D> weak = room;
    trigger->addEventListener("trigger", lib3d::Listener([weak](lib3d::Event& event) {
                                  Room::handle(weak,
                                               event.action.isBool() && event.action.asBool());
                              }));
}

kit::Future<void> Room::handle(std::weak_ptr<Object3D> weak, bool action) {
    // The lock keeps the room alive during the handling; a room already gone gives a finished
    // result.
    auto room = weak.lock();
    if (!room) {
        return kit::readyFuture();
    }
    if (action) {
        return enter(std::move(room));
    }
    // A failure (rooms used before Room.init) fails the result, as it does on entering, instead
    // of leaving through the trigger's walk.
    try {
        leave(room);
    } catch (...) {
        return kit::failedFuture(std::current_exception());
    }
    return kit::readyFuture();
}

void Room::addRoomObject(const Obj& room, const Obj& object) {
    kit::Value* slot = room->extra().find("roomobjects");
    if (slot == nullptr || !slot->isList()) {
        slot = &room->extra().set("roomobjects", kit::List{});
    }
    kit::List& list = slot->asList();
    // Compares by object identity. An object already listed keeps its present visibility, so
    // adding it twice does not hide it again.
    for (const auto& item : list) {
        if (item.identity() == object.get()) {
            return;
        }
    }
    // Hidden even if the player is in the room at this moment; the next enter shows it.
    object->visible = false;
    list.emplace_back(object);
}

// Looks at the stored box alone, not at the trigger's inside flag.
bool Room::pointInRoom(const Object3D& room, double x, double y) {
    const auto minx = number(room, "roomminx");
    if (!minx) {
        return false;
    }
    const auto maxx = number(room, "roommaxx");
    const auto miny = number(room, "roomminy");
    const auto maxy = number(room, "roommaxy");
    return maxx && miny && maxy && *minx <= x && x <= *maxx && *miny <= y && y <= *maxy;
}

double Room::getX(const Object3D& room) {
    return centre(room, "x").asDouble();
}

double Room::getY(const Object3D& room) {
    return centre(room, "y").asDouble();
}

void Room::setIndoors(const Obj& room) {
    room->extra().set("indoors", true);
}

void Room::setAutoIndoors(const Obj& room) {
    room->extra().set("autoindoors", true);
}

// Empty for a room made without a sound, as createRoom stores a volume only along with a sound
// path. The default of 1 is applied in enter, not here.
std::optional<double> Room::getBackgroundVolume(const Object3D& room) {
    return number(room, "backgroundvolume");
}

std::optional<std::string> Room::getBackgroundSoundPath(const Object3D& room) {
    const kit::Value* v = find(room, "backgroundsound");
    if (v == nullptr || !v->isString()) {
        return std::nullopt;
    }
    return v->asString();
}

// createRoom stores no name, so this is empty until something else sets "name" to a text.
std::string Room::getRoomName(const Object3D& room) {
    const kit::Value* v = find(room, "name");
    return v != nullptr && v->isString() ? v->asString() : std::string();
}

std::array<Room::Pair, 2> Room::getPlaying() {
    const auto& s = state();
    if (!s.initialised) {
        throw kit::StateError("Room.getPlaying before Room.init");
    }
    const Pair one{s.backgroundsound11, s.backgroundsound12};
    const Pair two{s.backgroundsound21, s.backgroundsound22};
    // With nothing playing the first pair comes back as idle, so the first sound starts there.
    if (Sound::isPlaying(*s.backgroundsound11)) {
        return {two, one};
    }
    return {one, two};
}

void Room::update() {
    const auto room = You::state().room;
    if (!room) {
        return;
    }
    const auto next = number(*room, "backgroundsoundgapnext");
    // No time stored, or the -1 written by leave, means nothing is scheduled.
    if (!next || *next == -1) {
        return;
    }
    if (static_cast<double>(System::currentMilliseconds()) > *next) {
        kit::console::log("play groan");
        std::optional<std::string> path;
        if (const kit::Value* v = find(*room, "backgroundrandomsound"); v != nullptr) {
            path = v->asString();
        }
        // The result is not waited for, so the next time is counted from the start of this sound,
        // not from its end.
        Sound::play(path, {.volume = 1.0});
        getNextRandomsSound(room);
    }
}

// Schedules a random share of the gap, given in seconds, from now: a draw of 0.5 with a gap of 60
// is due 30000 ms later. Without a gap the stored time is left as it is.
void Room::getNextRandomsSound(const Obj& room) {
    const auto gap = number(*room, "backgroundrandomsoundgap");
    if (!gap) {
        return;
    }
    room->extra().set("backgroundsoundgapnext", static_cast<double>(System::currentMilliseconds()) +
                                                        World::current().random() * *gap * 1000);
}

// Both keys must go: the time alone would be set again on the next enter, and the gap alone would
// leave one sound still due.
void Room::clearRandomSound(const Obj& room) {
    room->extra().erase("backgroundrandomsoundgap");
    room->extra().erase("backgroundsoundgapnext");
}

kit::Future<void> Room::mute(bool muted) {
    if (!state().initialised) {
        co_return;
    }
    kit::console::log(std::string("mute room") + (muted ? "true" : "false") + " " +
                      roomSoundStates());
    // A copy, which keeps the four players at hand across the waits. The flags are therefore
    // written through state(), as a change to the copy would be lost.
    const RoomState s = state();
    if (muted) {
        // The first player stands for its pair. Both pairs are tested because both can play during
        // a cross-fade, and only a pair stopped here gets a flag, so unmuting does not start one
        // that was quiet.
        if (s.backgroundsound11->state() == PlayerState::playing) {
            kit::console::log("mute room11 true " + roomSoundStates());
            state().muted1 = true;
            s.backgroundsound11->stop();
            s.backgroundsound12->stop();
        }
        if (s.backgroundsound21->state() == PlayerState::playing) {
            kit::console::log("mute room21 true " + roomSoundStates());
            state().muted2 = true;
            s.backgroundsound21->stop();
            s.backgroundsound22->stop();
        }
        co_return;
    }
    // The flag is cleared only after the pair has resumed, so a failed wait leaves it set and a
    // later unmute tries again.
    if (state().muted1) {
        auto pair = unmutePair(s.backgroundsound11, s.backgroundsound12);
        co_await pair;
        state().muted1 = false;
    }
    if (state().muted2) {
        auto pair = unmutePair(s.backgroundsound21, s.backgroundsound22);
        co_await pair;
        state().muted2 = false;
    }
}

std::string Room::roomSoundStates() {
    const auto& s = state();
    if (!s.initialised) {
        return "not initialised";
    }
    std::string text;
    // Lists the players in a fixed order, 11, 12, 21, 22, each as its state followed by its
    // release mode.
    for (const auto* player :
         {&s.backgroundsound11, &s.backgroundsound12, &s.backgroundsound21, &s.backgroundsound22}) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::string(platform::playerStateName((*player)->state())) + ' ' +
                std::string(platform::releaseModeName((*player)->releaseMode()));
    }
    return text;
}

} // namespace engine
