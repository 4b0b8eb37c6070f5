/*
 * Moves characters and gives them lines to say, keeping most of the state in keys on each object's
 * extra(). moveTo, randomwalk and moveToLoop take id -1 as a new start, draw an id, store it on
 * the mob and hand it to delayed callbacks, which go on only while the stored id still matches.
 * moveTo and moveToLoop share the key movetoid, so starting one ends the other; randomwalk has
 * movetoidrand and covers its ground through moveTo. Talk runs through two lists in the world
 * state: setSpeech and setChatter enter mobs with due times, and update takes at most one due line
 * from each list and passes it to setText.
 */
#include "engine/Mob.h"

#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/Sprite.h"
#include "engine/System.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/objects/Sprite.h"

#include <cmath>

namespace engine {

namespace {

using lib3d::Object3D;

// A missing key and a value of another type both come back as none, so callers choose their own
// default with value_or.
std::optional<double> number(const Object3D& obj, const char* key) {
    const kit::Value* v = obj.extra().find(key);
    if (v && v->isNumber()) {
        return v->asDouble();
    }
    return std::nullopt;
}

double now() {
    return static_cast<double>(System::currentMilliseconds());
}

double random() {
    return World::current().random();
}

// For a draw in [0, 1) the id lies in 0 to 9999: 0.1234 gives 1234. It must never be -1, which the
// walk methods read as a request for a new walk.
int64_t drawId() {
    return static_cast<int64_t>(std::floor(random() * 10000));
}

// Resets and plays the named action; fails when the actor lacks the clip.
kit::Future<void> restart(Mob::Obj obj, std::string name, ActionOptions options) {
    // obj and name are held by value, so they outlive the caller's own copies while the coroutine
    // waits here.
    auto action = co_await Actor::getAction(obj, name, options);
    if (!action) {
        throw kit::ArgumentError("Mob: " + Mob::getName(obj) + " has no clip \"" + name + "\"");
    }
    // Without the reset a clip that has played before would go on from where it stood.
    action->reset();
    action->play();
}

void playIdle(const Mob::Obj& obj) {
    // The future is dropped, so the caller goes on at once and does not wait for the clip.
    restart(obj, "idle", {.stopallactions = true});
}

std::string boolText(std::optional<bool> v) {
    return v ? (*v ? "true" : "false") : "null";
}

std::string pointText(const std::vector<double>& p) {
    std::string text = "[";
    for (size_t i = 0; i < p.size(); ++i) {
        text += (i ? ", " : "") + kit::numberText(p[i]);
    }
    return text + "]";
}

// Builds one message form for all point errors, for example "Mob.moveTo: guard point 2: speed 0 is
// not above 0". It does not return, so code after a call may rely on the condition that was
// tested.
[[noreturn]] void refuse(const Mob::Obj& obj, const std::string& what, size_t index,
                         const std::string& fault) {
    throw kit::ArgumentError(what + ": " + Mob::getName(obj) + " point " + std::to_string(index) +
                             ": " + fault);
}

double speedOf(const Mob::Obj& obj, const char* what, const std::vector<double>& p, size_t index,
               bool required) {
    if (p.size() < 2) {
        refuse(obj, what, index, pointText(p) + " has no x and y");
    }
    // Covers x, y and, where present, z; the fourth number is the speed, tested further down.
    for (size_t i = 0; i < p.size() && i < 3; ++i) {
        if (!std::isfinite(p[i])) {
            refuse(obj, what, index, "coordinate " + kit::numberText(p[i]) + " is not finite");
        }
    }
    if (p.size() < 4 && required) {
        refuse(obj, what, index, pointText(p) + " has no speed");
    }
    const double speed = p.size() > 3 ? p[3] : 0.2;
    // The comparison is negated so that NaN is refused too. A zero would end up as the divisor of
    // a walking time.
    if (!(speed > 0) || !std::isfinite(speed)) {
        refuse(obj, what, index, "speed " + kit::numberText(speed) + " is not above 0");
    }
    return speed;
}

// Height is left out, so a climb takes no longer than level ground: (0, 0) to (3, 4) is 5 whatever
// the z values are.
double ground(double x0, double y0, double x1, double y1) {
    return std::hypot(x1 - x0, y1 - y0);
}

// Stricter than number(): ids and indexes are compared exactly, so a value stored as a double
// counts as absent.
std::optional<int64_t> intKey(const Object3D& obj, const char* key) {
    const kit::Value* v = obj.extra().find(key);
    if (v && v->isInt()) {
        return v->asInt();
    }
    return std::nullopt;
}

} // namespace

// --- names and turns ---

std::string Mob::getName(const Obj& obj) {
    // Accepts a null object and a name that is not a string, giving an empty text for both, so
    // error messages can call it at any point.
    const kit::Value* name = obj ? obj->extra().find("mobname") : nullptr;
    return name && name->isString() ? name->asString() : std::string();
}

void Mob::setName(const Obj& obj, const std::string& name) {
    obj->extra().set("mobname", name);
}

void Mob::setInitTurn(const Obj& obj, int64_t turn) {
    // The turn is kept as well as applied, so getOrigTurn can still report it after walks have
    // turned the mob.
    obj->extra().set("origturn", static_cast<double>(turn));
    Space::objTurn(obj, static_cast<double>(turn));
}

std::optional<double> Mob::getOrigTurn(const Obj& obj) {
    return number(*obj, "origturn");
}

// --- single walks ---

kit::Future<std::optional<double>> Mob::moveTo(Obj obj, PathPtr path, MoveToOptions options) {
    if (!path || path->empty()) {
        throw kit::ArgumentError("Mob.moveTo: " + getName(obj) + " has an empty path");
    }
    if (options.index >= path->size()) {
        refuse(obj, "Mob.moveTo", options.index, "past the path's end");
    }
    double estimate = -1;
    // A new walk checks each point from the index onward before it changes anything, and adds up
    // the legs: 3 units at 0.2 and then 2 units at 0.5 make 15 + 4 = 19 seconds.
    if (options.id == -1) {
        const auto o = Space::localToWorldObj(*obj);
        double fromx = o.x, fromy = o.y;
        estimate = 0;
        for (size_t i = options.index; i < path->size(); ++i) {
            const auto& p = (*path)[i];
            const double speed = speedOf(obj, "Mob.moveTo", p, i, false);
            estimate += ground(fromx, fromy, p[0], p[1]) / speed;
            fromx = p[0];
            fromy = p[1];
        }
    } else {
        // The path is shared with the caller and may have changed since the walk began, so a
        // continued walk checks its point again.
        speedOf(obj, "Mob.moveTo", (*path)[options.index], options.index, false);
        // A newer walk or patrol has stored its own id since this step was scheduled, so this one
        // ends without touching the mob.
        if (intKey(*obj, "movetoid") != options.id) {
            kit::console::log("done moveto");
            co_return std::nullopt;
        }
    }
    int64_t id = options.id;
    if (id == -1) {
        kit::console::log("init moveto");
        id = drawId();
        // Overwriting the id is what ends an earlier walk or patrol: its next callback finds a
        // number that is not its own.
        obj->extra().set("movetoid", id);
    }
    auto& p = (*path)[options.index];
    // p[2] is read below and has to exist by then; [4, 7] becomes [4, 7, 0].
    if (p.size() <= 2) {
        p.push_back(0.0);
    }
    const double speed = p.size() > 3 ? p[3] : 0.2;
    const auto o = Space::localToWorldObj(*obj);
    const double d = ground(o.x, o.y, p[0], p[1]);
    const double t = d / speed;
    kit::console::log("moveto" + kit::numberText(t) + " d" + kit::numberText(d) + " s" +
                      kit::numberText(speed) + " o" + kit::numberText(o.x) + " " +
                      kit::numberText(o.y) + " p" + kit::numberText(p[0]) + " " +
                      kit::numberText(p[1]) + " " + kit::numberText(p[2]) + " surface" +
                      boolText(options.surfaceonly));
    if (options.surfaceonly.value_or(false)) {
        Space::worldToLocalSurfaceOnlyObjLerp(obj, p[0], p[1], p[2], t);
    } else {
        Space::worldToLocalSurfaceObjLerp(obj, p[0], p[1], p[2], t);
    }
    if (options.facedir) {
        Space::facePointLerp(obj, p[0], p[1]);
    }
    // Awaited before the next step is scheduled, so a mob without a walk clip fails here and the
    // chain goes no further.
    co_await restart(obj, "walk", {.duration = options.actionduration, .stopallactions = true});
    const size_t index = options.index;
    const bool facedir = options.facedir;
    const std::optional<bool> surfaceonly = options.surfaceonly;
    // The delay is cut to whole milliseconds: 1.23456 becomes 1.234. The mob comes in as an
    // argument and is not captured, so the closure adds no owner of its own.
    BaseObject::runLater(obj, std::floor(t * 1000) / 1000,
                         [path, id, index, facedir, surfaceonly](const Obj& mob) {
                             // Three outcomes: a visible mob with this id takes the next point, or
                             // idles after the last; a visible mob with another id is left alone,
                             // since the newer walk now controls its clip; a hidden mob ends the
                             // walk and idles.
                             const bool mine = intKey(*mob, "movetoid") == id;
                             if (mob->visible && mine) {
                                 if (index + 1 < path->size()) {
                                     kit::console::log("moveto " + boolText(surfaceonly));
                                     moveTo(mob, path,
                                            {.facedir = facedir,
                                             .id = id,
                                             .index = index + 1,
                                             .surfaceonly = surfaceonly});
                                     return;
                                 }
                                 kit::console::log("stop walk moveto actionidle");
                             } else if (mob->visible) {
                                 return;
                             } else {
                                 kit::console::log("done movetoii moveto");
                                 kit::console::log("stop walk actionidle");
                             }
                             playIdle(mob);
                         });
    // Reached when this leg has begun and its follow-up is scheduled, so a caller that awaits the
    // future does not wait for the arrival.
    co_return estimate;
}

// Plays the walk clip while Space carries out the move, then after `time` seconds changes to the
// given action. The turn at the end is requested right away and so overlaps the move.
void Mob::placeBeforeCamera(const Obj& obj, const std::string& action, double time, double distance,
                            std::optional<double> offset) {
    restart(obj, "walk", {.stopallactions = true});
    kit::console::log("start action before camerawalk " + getName(obj));
    Space::placeBeforeCamera(obj, time, distance, offset);
    BaseObject::runLater(obj, std::floor(time * 1000) / 1000, [action](const Obj& mob) {
        // The camera is looked up again when the delay is over, because the one present at the
        // start may have been replaced or removed.
        if (auto camera = World::current().state.camera.camera) {
            Space::faceObjectLerp(mob, camera, 0.5);
        }
        kit::console::log("stopaction place before camera" + action);
        restart(mob, action, {.stopallactions = true});
    });
    if (auto camera = World::current().state.camera.camera) {
        Space::objTurnLerp(obj, Space::getAngleBetweensObjs(*camera, *obj) - 180, 1);
    }
}

// --- random walks ---

namespace {

// The stored id is only logged, with -1 printed for none; it stays on the mob.
void randomStop(const Mob::Obj& obj, int64_t id) {
    kit::console::log("done random moveto " + std::to_string(id) + " " +
                      std::to_string(intKey(*obj, "movetoidrand").value_or(-1)) + " " +
                      (System::running() ? "true" : "false"));
    kit::console::log("stop walk action randomwalkidle");
    playIdle(obj);
}

lib3d::Vector3 centreOf(const Object3D& obj) {
    // Falls back to a default vector when no centre has been stored or the value has another type.
    const kit::Value* v = obj.extra().find("randomwalkinitpos");
    auto held = v ? v->get<lib3d::Vector3>() : nullptr;
    return held ? *held : lib3d::Vector3();
}

} // namespace

// Runs in two phases. With id -1 it stops what the mob was doing, stores a new id and the centre,
// and schedules itself; with a real id it picks a target, walks there and schedules the next
// round. Only the first phase places the mob directly.
kit::Future<void> Mob::randomwalk(Obj obj, double radius, RandomWalkOptions options) {
    const double z = options.z.value_or(0);
    // Negated so that a NaN radius fails too. Radius 0 is accepted and makes each target the
    // centre itself.
    if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(z)) {
        throw kit::ArgumentError("Mob.randomwalk: " + getName(obj) + ": radius " +
                                 kit::numberText(radius) + " and height " + kit::numberText(z) +
                                 " must be finite, the radius not below 0");
    }
    if (options.id == -1) {
        if (!System::running()) {
            randomStop(obj, options.id);
            co_return;
        }
        // A lerp left over from an earlier walk has to go before the mob is placed below, as both
        // set its position.
        Space::removeObjectFromLerp(obj);
        const int64_t id = drawId();
        obj->extra().set("movetoidrand", id);
        // Stored once and then kept, so restarting the walk elsewhere does not shift the area the
        // mob roams.
        if (!obj->extra().find("randomwalkinitpos")) {
            obj->extra().set("randomwalkinitpos", kit::Value::of(Space::localToWorldObj(*obj)));
        }
        kit::console::log("randomwalk stop action");
        playIdle(obj);
        // An interrupted walk starts again where it stopped.
        const auto x = number(*obj, "randomwalkx");
        const auto y = number(*obj, "randomwalky");
        if (x && y) {
            Space::worldToLocalSurfaceObj(obj, *x, *y, z);
        }
        // Scatters the mob around its centre one time only; the flag makes later starts skip this.
        // It comes after the stored position is restored and so overrides it.
        if (options.reset && !obj->extra().find("randomwalkhasreset")) {
            const auto c = centreOf(*obj);
            const double r1 = random(), r2 = random();
            Space::worldToLocalSurfaceObj(obj, c.x + radius * (2 * r1 - 1),
                                          c.y + radius * (2 * r2 - 1), z);
            obj->extra().set("randomwalkhasreset", true);
        }
        // The copy carries the new id, which sends the scheduled call into the second phase. The
        // random delay of up to 10 seconds keeps mobs started together from setting off together.
        RandomWalkOptions next = options;
        next.id = id;
        BaseObject::runLater(obj, random() * 10,
                             [radius, next](const Obj& mob) { randomwalk(mob, radius, next); });
        co_return;
    }
    const auto current = intKey(*obj, "movetoidrand");
    // With the key removed the walk ends silently, without even the idle clip that randomStop
    // would play.
    if (!current) {
        kit::console::log("cleared randomwalk");
        co_return;
    }
    if (*current != options.id || !System::running()) {
        randomStop(obj, options.id);
        co_return;
    }
    const auto c = centreOf(*obj);
    // Targets fill a square of side 2 * radius around the centre, not a circle: with radius 4, a
    // draw of 0.75 gives an offset of 4 * 0.5 = 2.
    const double tx = c.x + radius * (2 * random() - 1);
    const double ty = c.y + radius * (2 * random() - 1);
    // Measured from the centre: a target 1.5 units away gives w = 10, so the check below runs
    // after 10 seconds and the next round starts 100 seconds after that.
    const double w = ground(c.x, c.y, tx, ty) / 0.15;
    const int64_t id = options.id;
    // A path of one point that belongs to this round alone. The walk options keep id -1, so moveTo
    // draws a separate movetoid, and it plays the idle clip on arrival.
    auto target = std::make_shared<Path>(1, std::vector<double>{tx, ty, z, 0.15});
    MoveToOptions walk;
    walk.actionduration = 0.5;
    walk.surfaceonly = options.surfaceonly;
    co_await moveTo(obj, target, walk);
    BaseObject::runLater(obj, w, [radius, options, w, id](const Obj& mob) {
        // In this callback `now` is the stored id and hides the clock function of the same name.
        const auto now = intKey(*mob, "movetoidrand");
        if (mob->visible && now == id) {
            BaseObject::runLater(mob, 10 * w, [radius, options](const Obj& m) {
                randomwalk(m, radius, options);
            });
            return;
        }
        // A removed key means the walk was cleared, so no position is saved for a later start.
        if (!now) {
            return;
        }
        kit::console::log("stop walk actioniirandomwalk idleid" + std::to_string(id) + " " +
                          std::to_string(*now));
        const auto at = Space::localToWorldObj(*mob);
        // Saved for the first phase of a later randomwalk, which puts the mob back at this x and
        // y.
        mob->extra().set("randomwalkx", at.x);
        mob->extra().set("randomwalky", at.y);
        Space::removeObjectFromLerp(mob);
        playIdle(mob);
    });
}

// --- patrols ---

kit::Future<void> Mob::moveToLoop(Obj obj, PathPtr path, MoveToLoopOptions options) {
    if (!path || path->empty()) {
        throw kit::ArgumentError("Mob.moveToLoop: " + getName(obj) + " has an empty path");
    }
    // The whole loop is checked on each step, so an edit to the shared path is caught before the
    // mob heads for a bad point. It also guarantees that t[2] and t[3] exist below.
    for (size_t i = 0; i < path->size(); ++i) {
        speedOf(obj, "Mob.moveToLoop", (*path)[i], i, true);
    }
    // A random position lies between two neighbouring points; with fewer than two, n - 2 below
    // would wrap around.
    if (options.randomposition && path->size() < 2) {
        throw kit::ArgumentError("Mob.moveToLoop: " + getName(obj) +
                                 ": a random position needs two points or more");
    }
    if (options.index >= path->size()) {
        refuse(obj, "Mob.moveToLoop", options.index, "past the path's end");
    }
    // The running test applies to new patrols and continued ones alike, so stopping the world ends
    // a patrol at its next point.
    if ((options.id != -1 && intKey(*obj, "movetoid") != options.id) || !System::running()) {
        kit::console::log("done moveto");
        co_return;
    }
    const auto p = Space::localToWorldObj(*obj);
    int64_t id = options.id;
    size_t index = options.index;
    const size_t n = path->size();
    if (id == -1) {
        kit::console::log("init moveto");
        id = drawId();
        obj->extra().set("movetoid", id);
        // A patrol started again heads for the point it was last walking to, from wherever the mob
        // stands; this takes precedence over randomposition. The path may be a shorter one than
        // before, hence the range check.
        if (const auto stored = intKey(*obj, "movetoloopindex")) {
            if (*stored < 0 || static_cast<size_t>(*stored) >= n) {
                refuse(obj, "Mob.moveToLoop", static_cast<size_t>(*stored), "past the path's end");
            }
            index = static_cast<size_t>(*stored);
        } else if (options.randomposition) {
            // Picks a segment, then a spot along it. With 5 points a draw of 0.6 gives floor(2.4)
            // = 2, so the mob stands between points 2 and 3 and walks to 3. The min keeps a + 1
            // inside the path even for a draw of 1.
            const size_t a =
                    std::min(static_cast<size_t>(std::floor(random() * double(n - 1))), n - 2);
            const double r = random();
            const auto& from = (*path)[a];
            const auto& to = (*path)[a + 1];
            Space::worldToLocalSurfaceObj(obj, from[0] + r * (to[0] - from[0]),
                                          from[1] + r * (to[1] - from[1]),
                                          from[2] + r * (to[2] - from[2]));
            index = a + 1;
        } else {
            const auto& first = (*path)[0];
            Space::worldToLocalSurfaceObj(obj, first[0], first[1], first[2]);
            // The mob already stands on the first point, so it heads for the one after; the modulo
            // keeps a path of one point at index 0.
            index = (index + 1) % n;
        }
    }
    // Updated on each step, so the key names the point being walked to and not the last one
    // reached.
    obj->extra().set("movetoloopindex", static_cast<int64_t>(index));
    const auto& t = (*path)[index];
    const double w = ground(p.x, p.y, t[0], t[1]) / t[3];
    Space::worldToLocalSurfaceObjLerp(obj, t[0], t[1], t[2], w);
    Space::facePointLerp(obj, t[0], t[1]);
    co_await restart(obj, "walk", {});
    BaseObject::runLater(obj, std::floor(w * 1000) / 1000, [path, id, index, n](const Obj& mob) {
        if (mob->visible && intKey(*mob, "movetoid") == id) {
            // The modulo closes the loop: after index 3 of 4 points comes 0.
            moveToLoop(mob, path, {.id = id, .index = (index + 1) % n});
            return;
        }
        kit::console::log(std::string("done movetoii") + (mob->visible ? "true" : "false"));
    });
}

// --- talk ---

namespace {

std::vector<Mob::Obj> alive(std::vector<TalkEntry>& list) {
    // Prunes the world's own list, not a copy. A mob entered several times appears as often in the
    // result.
    std::erase_if(list, [](const TalkEntry& e) { return e.object.expired(); });
    std::vector<Mob::Obj> out;
    for (const auto& e : list) {
        out.push_back(e.object.lock());
    }
    return out;
}

// The due record that the mob's entries of the list share, or null.
std::shared_ptr<double> dueRecord(const std::vector<TalkEntry>& list, const Object3D* obj) {
    for (const auto& e : list) {
        // node is a bare address that a new object may reuse after the old one is gone, so an
        // expired entry must not match.
        if (e.node == obj && !e.object.expired()) {
            return e.due;
        }
    }
    return nullptr;
}

// Writes the time key and the list's record of it.
void setDue(const Mob::Obj& obj, const char* key, double value) {
    obj->extra().set(key, value);
    auto& mob = World::current().state.mob;
    // dueMob reads the shared record and not the key, so both must change together. A mob that is
    // not on the list gets only the key. The string_view compares the text, not the pointers.
    if (auto due =
                dueRecord(std::string_view(key) == "nextspeech" ? mob.speechlist : mob.chatterlist,
                          obj.get())) {
        *due = value;
    }
}

// Enters the mob (again, when `repeat`) with the record it already has there.
void enter(std::vector<TalkEntry>& list, const Mob::Obj& obj, bool repeat, const char* key) {
    auto due = dueRecord(list, obj.get());
    // Chatter keeps a single entry per mob. Speech enters the mob again, which moves it ahead of
    // others, as dueMob searches from the end.
    if (due && !repeat) {
        return;
    }
    // A first entry takes over a time already stored on the mob, or -1, which stands for nothing
    // due.
    if (!due) {
        due = std::make_shared<double>(number(*obj, key).value_or(-1));
    }
    list.push_back({obj, obj.get(), std::move(due)});
}

kit::Value scaleValue(std::optional<double> scale) {
    return scale ? kit::Value(*scale) : kit::Value();
}

kit::List lineList(const std::vector<std::string>& lines) {
    kit::List list;
    for (const auto& line : lines) {
        list.emplace_back(line);
    }
    return list;
}

// The due mob of the list, walked from the last entry to the first, by its due time.
Mob::Obj dueMob(std::vector<TalkEntry>& list) {
    const double t = now();
    for (size_t i = list.size(); i-- > 0;) {
        const TalkEntry& e = list[i];
        // Expiry is tested first because node must not be followed once the object is gone. Hidden
        // mobs are passed over but keep their due time, so they can speak once visible.
        if (e.object.expired() || !e.node->visible) {
            continue;
        }
        const double due = *e.due;
        if (due == -1 || t < due) {
            continue;
        }
        return e.object.lock();
    }
    return nullptr;
}

MobLine record(const Mob::Obj& mob, std::string line, const char* z, const char* width,
               const char* scale) {
    return {mob, std::move(line), number(*mob, z).value_or(0), number(*mob, width).value_or(200),
            number(*mob, scale)};
}

} // namespace

std::vector<Mob::Obj> Mob::speechlist() {
    return alive(World::current().state.mob.speechlist);
}

std::vector<Mob::Obj> Mob::chatterlist() {
    return alive(World::current().state.mob.chatterlist);
}

double Mob::setSpeech(const Obj& obj, const std::vector<std::string>& lines, double width, double z,
                      SpeechOptions options) {
    // The length is known only without random waits, at 5 seconds a line: 3 lines after a delay of
    // 2 give 17. Otherwise the result is -1.
    const double result =
            options.randwait == 0 ? options.delay.value_or(0) + 5.0 * double(lines.size()) : -1;
    if (options.delay) {
        // The delay is removed from the copy; left in, the call would postpone itself for ever.
        SpeechOptions later = options;
        later.delay.reset();
        BaseObject::runLater(obj, *options.delay, [lines, width, z, later](const Obj& mob) {
            setSpeech(mob, lines, width, z, later);
        });
        return result;
    }
    // Keeps chatter from replacing the speech's labels. It stays off until startChatter or
    // setChatter sets a new time.
    pauseChatter(obj);
    enter(World::current().state.mob.speechlist, obj, true, "nextspeech");
    obj->extra().set("speech", lineList(lines));
    obj->extra().set("speechrandwait", options.randwait);
    obj->extra().set("speechminwait", int64_t{5});
    obj->extra().set("speechpos", int64_t{0});
    // No lines: the speech is over at once.
    setDue(obj, "nextspeech", lines.empty() ? -1.0 : now());
    obj->extra().set("speechz", z);
    obj->extra().set("speechwidth", width);
    obj->extra().set("speechscale", scaleValue(options.scale));
    return result;
}

void Mob::setChatter(const Obj& obj, const std::vector<std::string>& lines, int64_t width,
                     int64_t z, ChatterOptions options) {
    if (options.delay) {
        ChatterOptions later = options;
        later.delay.reset();
        BaseObject::runLater(obj, *options.delay, [lines, width, z, later](const Obj& mob) {
            setChatter(mob, lines, width, z, later);
        });
        return;
    }
    // Must come before setDue, which finds the due record through the list.
    enter(World::current().state.mob.chatterlist, obj, false, "nextchatter");
    obj->extra().set("chatter", lineList(lines));
    obj->extra().set("chatterrandwait", int64_t{20});
    obj->extra().set("chatterminwait", int64_t{5});
    // The two waits above are set first because randomNextChat reads them from the mob.
    setDue(obj, "nextchatter", options.start && !lines.empty() ? randomNextChat(obj) : -1.0);
    obj->extra().set("chatterz", z);
    obj->extra().set("chatterwidth", width);
    obj->extra().set("chatterscale", scaleValue(options.scale));
}

void Mob::pauseChatter(const Obj& obj) {
    setDue(obj, "nextchatter", -1.0);
}

void Mob::startChatter(const Obj& obj) {
    setDue(obj, "nextchatter", randomNextChat(obj));
}

double Mob::randomNextChat(const Obj& obj) {
    // Times are in milliseconds and waits in seconds: with waits of 20 and 5, a draw of 0.5 gives
    // 10000 + 5000, so 15 seconds from now.
    return now() + random() * number(*obj, "chatterrandwait").value_or(20) * 1000 +
           number(*obj, "chatterminwait").value_or(5) * 1000;
}

double Mob::nextSpeechTime(const Obj& obj) {
    return now() + number(*obj, "speechminwait").value_or(5) * 1000 +
           random() * number(*obj, "speechrandwait").value_or(10) * 1000;
}

std::optional<MobLine> Mob::nextChatter() {
    auto mob = dueMob(World::current().state.mob.chatterlist);
    if (!mob) {
        return std::nullopt;
    }
    // Moves the due time on before the line is shown, so the next call does not pick the same mob
    // again at once.
    setDue(mob, "nextchatter", randomNextChat(mob));
    const kit::Value* lines = mob->extra().find("chatter");
    if (!lines || !lines->isList() || lines->asList().empty()) {
        setDue(mob, "nextchatter", -1.0);
        return std::nullopt;
    }
    const auto& list = lines->asList();
    // The min covers a draw of exactly 1, which would otherwise index one past the last line.
    const auto at = std::min(static_cast<size_t>(std::floor(random() * double(list.size()))),
                             list.size() - 1);
    return record(mob, list[at].isString() ? list[at].asString() : std::string(), "chatterz",
                  "chatterwidth", "chatterscale");
}

std::optional<MobLine> Mob::nextSpeech() {
    auto mob = dueMob(World::current().state.mob.speechlist);
    if (!mob) {
        return std::nullopt;
    }
    const kit::Value* lines = mob->extra().find("speech");
    const auto pos = intKey(*mob, "speechpos").value_or(0);
    // Also catches a list that was replaced by a shorter one or a position set from outside; the
    // speech then ends and no line is shown.
    if (!lines || !lines->isList() || pos < 0 ||
        static_cast<size_t>(pos) >= lines->asList().size()) {
        setDue(mob, "nextspeech", -1.0);
        return std::nullopt;
    }
    const auto& list = lines->asList();
    std::string line = list[size_t(pos)].isString() ? list[size_t(pos)].asString() : std::string();
    mob->extra().set("speechpos", pos + 1);
    // After the last line nothing more is due: with 3 lines and pos 2, pos + 1 is 3 and the time
    // becomes -1.
    setDue(mob, "nextspeech", size_t(pos + 1) < list.size() ? nextSpeechTime(mob) : -1.0);
    return record(mob, std::move(line), "speechz", "speechwidth", "speechscale");
}

void Mob::update() {
    // Neither future is awaited, so update returns before the labels are ready.
    if (auto line = nextChatter()) {
        setText(line->mob, line->line, line->z, {.width = line->width, .scale = line->scale});
    }
    if (auto line = nextSpeech()) {
        setText(line->mob, line->line, line->z, {.width = line->width, .scale = line->scale});
    }
}

namespace {

// A label never shows taller than its text image at one screen pixel per image pixel: close up it
// stops growing instead of filling the view. Applied to the world matrix of the draw itself (the
// next frame computes it afresh from the label's own scale).
void capOnScreen(lib3d::Sprite& sprite, double imageHeight) {
    // Captures only the number, not the sprite; a sprite holding a callback that owned it would
    // never be freed.
    sprite.onBeforeRender() = [imageHeight](const lib3d::BeforeRenderArgs& args) {
        auto* camera = lib3d::as<lib3d::Camera>(args.camera);
        const double screen = Camera::screenheight();
        if (camera == nullptr || args.mesh == nullptr || !(screen > 0)) {
            return;
        }
        auto& m = args.mesh->matrixWorld.elements;
        // The matrix is stored by columns: elements 4 to 6 are the vertical axis, whose length is
        // the label's height in the world, and 12 to 14 are its position.
        const double height = std::hypot(m[4], m[5], m[6]);
        lib3d::Vector3 at(m[12], m[13], m[14]);
        at.applyMatrix4(camera->matrixWorldInverse);
        const auto& p = camera->projectionMatrix.elements;
        // Perspective: the size falls with the depth; orthographic: it does not.
        const double depth = p[11] == -1 ? -at.z : 1;
        // Zero or negative depth means the label lies level with the camera or behind it, where
        // the division below has no meaning.
        if (!(depth > 0)) {
            return;
        }
        // The view is 2 units high after projection, hence the half. Height 2, p[5] 1.5, depth 10
        // and 800 screen pixels give 120; for an image 60 high the shrink is 0.5.
        const double pixels = height * p[5] / depth * screen / 2;
        if (!(pixels > imageHeight)) {
            return;
        }
        const auto shrink = static_cast<float>(imageHeight / pixels);
        // Only the horizontal and vertical axes shrink; the position elements stay, so the label
        // does not move.
        for (int i : {0, 1, 2, 4, 5, 6}) {
            m[i] *= shrink;
        }
    };
}

} // namespace

kit::Future<void> Mob::setText(Obj obj, std::string text, double z, TextOptions options) {
    // The label in flight never keeps the object alive.
    std::weak_ptr<Object3D> weak = obj;
    // Dropping the coroutine's own reference is what makes the weak pointer count during the wait.
    obj.reset();
    auto sprite = co_await Sprite::makeTextSprite(text, options.textcolor.value_or(0xFFFFFFFF),
                                                  options.backgroundopacity.value_or(0.5),
                                                  options.width, z);
    auto target = weak.lock();
    if (!target) {
        co_return;
    }
    // Read before options.scale is applied, so a larger scale does not raise the limit.
    capOnScreen(*sprite, sprite->scale().y);
    if (options.scale) {
        sprite->scale().x *= *options.scale;
        sprite->scale().y *= *options.scale;
    }
    // The old label goes only now that the new one is ready. When two texts are in flight, the one
    // that finishes last stays.
    clearText(target);
    // Stored as Object3D because clearText asks for that type.
    target->extra().set("namesprite", kit::Value(std::static_pointer_cast<Object3D>(sprite)));
    target->add(sprite);
}

void Mob::clearText(const Obj& obj) {
    const kit::Value* label = obj->extra().find("namesprite");
    if (!label) {
        return;
    }
    if (auto sprite = label->get<Object3D>()) {
        obj->remove(sprite);
    }
    // Erased even when the value holds no object, so that no stale key remains.
    obj->extra().erase("namesprite");
}

} // namespace engine
