/*
 * Places objects on the terrain and moves, turns, hides and faces them over time. Space::init
 * clones the terrain into surface, wall and roof groups, and rays cast against these answer the
 * height and distance questions, which throw a StateError before init. The public methods either
 * change an object at once or write an entry to a list in the current World's SpaceState, and
 * update walks those lists against the clock. World coordinates have z up and the scene graph has
 * y up, so methods convert on the way in and out; turns are in degrees. Entries hold their objects
 * weakly and are dropped when a walk finds the object gone.
 */
#include "engine/Space.h"

#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Math.h"
#include "engine/System.h"
#include "engine/Texture.h"
#include "engine/World.h"
#include "engine/detail/Registry.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Box3.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace engine {

namespace {

using lib3d::Object3D;
using Obj = Space::Obj;
using Vector3 = Space::Vector3;

constexpr double DEG2RAD = 0.017453292519943295;
constexpr double PI = std::numbers::pi;

SpaceState& space() {
    return World::current().state.space;
}

// The operation name goes into the error text, so a caller sees which public method came too
// early.
SpaceState& initialised(const char* operation) {
    SpaceState& s = space();
    if (!s.initialised) {
        throw kit::StateError(std::string(operation) + " before Space.init");
    }
    return s;
}

lib3d::Camera& sceneCamera(const char* operation) {
    const auto& camera = Camera::camera();
    if (!camera) {
        throw kit::StateError(std::string(operation) + " before Camera.init");
    }
    return *camera;
}

bool isCamera(const Object3D& obj) {
    return lib3d::as<lib3d::Camera>(&obj) != nullptr;
}

bool sameObject(const WeakObject& entry, const Obj& obj) {
    return detail::sameOwner(entry, obj);
}

// Returns the first match, which is enough because the methods that add entries look for an
// existing one first and reuse it.
template <class List>
auto findEntry(List& list, const Obj& obj) {
    return std::find_if(list.begin(), list.end(),
                        [&obj](const auto& e) { return sameObject(e.object, obj); });
}

template <class List>
void removeEntry(List& list, const Obj& obj) {
    auto it = findEntry(list, obj);
    if (it != list.end()) {
        list.erase(it);
    }
}

template <class List>
bool containsObject(const List& list, const Object3D& obj) {
    return std::any_of(list.begin(), list.end(), [&obj](const auto& e) {
        // An expired entry locks to null, which cannot equal the address of a live object.
        auto held = e.object.lock();
        return held.get() == &obj;
    });
}

using detail::fractionOf;

// A missing key and a value that is not a number both give the fallback.
double numberOr(const Object3D& obj, const char* key, double fallback) {
    const kit::Value* v = obj.extra().find(key);
    return v != nullptr && v->isNumber() ? v->asDouble() : fallback;
}

bool confignameIsTable(const Object3D& obj) {
    const kit::Value* v = obj.extra().find("configname");
    return v != nullptr && v->isString() && v->asString() == "table";
}

void setObjectTurnRadians(Object3D& obj, double turn) {
    // Turn 90 becomes -270 degrees, in radians. getObjTurn is the inverse and must change together
    // with this formula.
    obj.rotation().setY((-turn - 180) * PI / 180);
}

// The nearest hit as the ray caster's sorted list would give it: the first of the least distance,
// NaN distances last.
const lib3d::Intersection& nearest(const std::vector<lib3d::Intersection>& hits) {
    // The list must not be empty: when all distances are NaN, the result is its first hit. The
    // strict comparison keeps the earlier of two equal distances.
    const lib3d::Intersection* best = nullptr;
    for (const auto& hit : hits) {
        if (!std::isnan(hit.distance) && (best == nullptr || hit.distance < best->distance)) {
            best = &hit;
        }
    }
    return best != nullptr ? *best : hits.front();
}

// The result refers to the shared buffer s.hits, so the next cast or height query overwrites it;
// read what you need first. A null group gives no hits, and the children are tested without
// descending into their own children.
std::vector<lib3d::Intersection>& castAgainst(SpaceState& s, const Obj& group,
                                              const Vector3& origin, const Vector3& direction) {
    s.hits.clear();
    s.raycaster->set(origin, direction);
    if (group) {
        for (const auto& child : group->children()) {
            s.raycaster->intersectObject4(*child, *s.raycaster, s.hits, false);
        }
    }
    return s.hits;
}

// Takes scene x and z and returns the scene height of the ground, or 0 when there are no surfaces
// or no ray hits.
double surfaceHeight(const char* operation, double x, double z) {
    SpaceState& s = initialised(operation);
    if (s.surfaces.empty()) {
        return 0;
    }
    const double cameraY = sceneCamera(operation).position().y;
    lib3d::Raycaster& caster = *s.raycaster;
    // The ray points down from just above the camera, so ground higher than that is missed at
    // first and the start is raised. With the camera at height 2 the rays start at 2.3, 12.3 and
    // 22.3. The first start with a hit decides, which favours the floor at the camera's level over
    // one high above it.
    for (int i = 0; i < 3; ++i) {
        s.hits.clear();
        caster.ray.origin.set(x, cameraY + 10 * i + 0.3, z);
        caster.ray.direction.set(0, -1, 0);
        for (const SurfaceCandidate& c : s.surfaceCandidates) {
            // The ray caster's sphere test of a vertical ray compares dx² + dy² + dz² (or more)
            // with r², rounding monotonically; dx² + dz² above r² is a miss there too.
            if (c.filtered) {
                // With radiusSq 4 and a piece centred at 0, a query 3 units away gives 9 and skips
                // the full ray test.
                const double dx = x - c.x;
                const double dz = z - c.z;
                if (dx * dx + dz * dz > c.radiusSq) {
                    continue;
                }
            }
            caster.intersectObject4(*c.object, caster, s.hits, false);
        }
        if (!s.hits.empty()) {
            return nearest(s.hits).point.y;
        }
    }
    return 0;
}

Obj keepChildrenNamed(const Obj& terrain, const char* word) {
    // Works on a deep clone, so removing children leaves the caller's terrain whole. The match is
    // a case-sensitive substring of the name of a direct child.
    Obj copy = terrain->clone(true);
    for (size_t i = copy->children().size(); i-- > 0;) {
        // The copied pointer keeps the child alive while remove takes it out of the group.
        Obj child = copy->children()[i];
        if (child->name.str().find(word) == std::string::npos) {
            copy->remove(child);
        }
    }
    return copy;
}

std::vector<SurfaceCandidate> candidatesOf(const Obj& group) {
    std::vector<SurfaceCandidate> out;
    for (const auto& child : group->children()) {
        SurfaceCandidate c;
        // A plain pointer without ownership: it is valid only while the group keeps this child, so
        // group and candidates are replaced together in init.
        c.object = child.get();
        if (child->isMesh() && child->geometry && !child->material.isAbsent()) {
            if (!child->geometry->boundingSphere) {
                child->geometry->computeBoundingSphere();
            }
            if (child->geometry->boundingSphere) {
                // The sphere is copied before the transform, because the geometry's own sphere
                // must stay in local coordinates. The result is fixed at this moment, so a piece
                // moved later would be filtered by its old place.
                lib3d::Sphere sphere = *child->geometry->boundingSphere;
                sphere.applyMatrix4(child->matrixWorld);
                c.filtered = true;
                c.x = sphere.center.x;
                c.z = sphere.center.z;
                c.radiusSq = sphere.radius * sphere.radius;
            }
        }
        out.push_back(c);
    }
    return out;
}

void placeOnSurface(const char* operation, const Obj& obj, double x, double y, double z) {
    // A running straight-line change would overwrite the new position at the next update, so it is
    // ended first.
    removeEntry(space().lerpobjects, obj);
    // World y is negated for scene z, and z is the height above the ground: (3, 5, 0.2) over
    // ground at 1 puts the object at scene (3, 1.2, -5).
    obj->position().set(x, surfaceHeight(operation, x, -y) + z, -y);
}

void turnTo(const Obj& obj, double angle) {
    // An immediate turn replaces a running one, which would otherwise turn the object again at the
    // next update.
    removeEntry(space().lerpturnobjects, obj);
    const double folded = Math::standardAngle(angle);
    // The camera's turn is kept by Camera, so it is set there and not in the object's rotation.
    if (isCamera(*obj)) {
        Camera::setTurn(folded);
    } else {
        setObjectTurnRadians(*obj, folded);
    }
}

// Whether the world point `c` lies within the object's hide square ("cameradist" each way).
bool withinHideSquare(const Object3D& obj, const Vector3& c) {
    const Vector3 o = Space::localToWorldObj(obj);
    // Without a numeric "cameradist" the distance is NaN, both comparisons fail and the object
    // counts as out of range. The area is a square: at distance 10 a camera 9 off on both axes is
    // inside, though about 12.7 away.
    const double d = numberOr(obj, "cameradist", std::nan(""));
    return std::abs(c.x - o.x) <= d && std::abs(c.y - o.y) <= d;
}

void hideStep(SpaceState& s) {
    auto& list = s.hideobjects;
    if (list.empty()) {
        return;
    }
    const Vector3 c = Space::localToWorldObj(sceneCamera("Space.update"));
    for (size_t i = list.size(); i-- > 0;) {
        // The texture calls below may change the list during the walk, so the index is checked
        // again.
        if (i >= list.size()) {
            continue;
        }
        Obj obj = list[i].lock();
        if (!obj) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const bool inRange = withinHideSquare(*obj, c);
        if (obj->visible && !inRange) {
            obj->visible = false;
        } else if (!obj->visible && inRange) {
            const double fade = numberOr(*obj, "lerpopacity", 0);
            // Written as a negation so that NaN, like 0 or a negative value, shows the object at
            // once instead of fading it in.
            if (!(fade > 0)) {
                obj->visible = true;
            } else {
                Texture::getInitialOpacity(obj);
                Texture::opacityLerp(obj, fade);
                if (confignameIsTable(*obj)) {
                    kit::console::log("mmm1");
                }
            }
        }
    }
}

void faceStep(SpaceState& s) {
    auto& list = s.faceobjects;
    for (size_t i = 0; i < list.size();) {
        Obj obj = list[i].object.lock();
        if (!obj) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        Obj target = list[i].target.lock();
        // A hidden object is left alone, and one with a running turn change finishes that first;
        // turnTo would cancel it. An entry whose target is gone stays in the list without effect.
        if (target && obj->visible &&
            findEntry(s.lerpturnobjects, obj) == s.lerpturnobjects.end()) {
            turnTo(obj, Space::getAngleBetweensObjs(*obj, *target));
        }
        ++i;
    }
}

void ambientStep(SpaceState& s) {
    const auto& light = World::current().state.time.ambientlight;
    if (!light || !s.scene) {
        return;
    }
    const auto colour = light->colorPtr();
    s.scene->traverse([&colour](Object3D& node) {
        // Needs the "ambient" key and at least one child; the colour goes to the first child's
        // material alone.
        if (!node.extra().contains("ambient") || node.children().empty()) {
            return;
        }
        if (auto material = node.children().front()->material.get<lib3d::Material>()) {
            material->color = colour;
        }
    });
}

} // namespace

// --- start-up ---

void Space::init(const Obj& terrain, const Obj& scene) {
    // Checked before anything is changed, so a null terrain leaves the present state as it was.
    if (!terrain) {
        throw kit::ArgumentError("Space.init needs a terrain");
    }
    SpaceState& s = space();
    s.scene = scene;
    // Entries from an earlier terrain are dropped, so their objects stay where they are;
    // updatecount runs on.
    s.lerpobjects.clear();
    s.lerpobjectssurface.clear();
    s.lerpturnobjects.clear();
    s.hideobjects.clear();
    s.faceobjects.clear();
    s.surfaces.clear();
    s.surfaces.push_back(keepChildrenNamed(terrain, "surface"));
    s.walls = keepChildrenNamed(terrain, "wall");
    s.roof = keepChildrenNamed(terrain, "roof");
    // Must follow the new surfaces, since the candidates point into the front group.
    s.surfaceCandidates = candidatesOf(s.surfaces.front());
    s.raycaster = std::make_unique<lib3d::Raycaster>();
    // Set last: if a step above throws during the first init, the queries still report that Space
    // is not ready.
    s.initialised = true;
}

// --- coordinates ---

Vector3 Space::localToWorld(double x, double y, double z) {
    // Scene (1, 2, 3) is world (1, -3, 2), and worldToLocal turns that back into (1, 2, 3).
    return Vector3(x, -z, y);
}

Vector3 Space::localToWorldObj(const Object3D& obj) {
    const Vector3& p = obj.position();
    return localToWorld(p.x, p.y, p.z);
}

Vector3 Space::worldToLocal(double x, double y, double z) {
    return Vector3(x, z, -y);
}

void Space::worldToLocalObj(const Obj& obj, double x, double y, double z) {
    // Leaves a running position change in its list, which moves the object again at the next
    // update; removeObjectFromLerp ends a straight-line one.
    obj->position().copy(worldToLocal(x, y, z));
}

Vector3 Space::worldToLocalSurface(double x, double y, double z) {
    return Vector3(x, surfaceHeight("Space.worldToLocalSurface", x, -y) + z, -y);
}

void Space::worldToLocalSurfaceObj(const Obj& obj, double x, double y, double z) {
    placeOnSurface("Space.worldToLocalSurfaceObj", obj, x, y, z);
}

void Space::worldToLocalSurfaceObjHide(const Obj& obj, double x, double y, double z,
                                       double distance, std::optional<double> lerpopacity) {
    obj->extra().set("cameradist", distance);
    // Without a new value, a "lerpopacity" from an earlier call stays in force.
    if (lerpopacity) {
        obj->extra().set("lerpopacity", *lerpopacity);
    }
    auto& list = space().hideobjects;
    // Keeps one entry per object, so a repeated call updates the distance without adding a second
    // entry.
    if (std::none_of(list.begin(), list.end(),
                     [&obj](const WeakObject& e) { return sameObject(e, obj); })) {
        list.push_back(obj);
    }
    placeOnSurface("Space.worldToLocalSurfaceObjHide", obj, x, y, z);
}

void Space::objUpSurface(const Obj& obj, double offset) {
    Vector3& p = obj->position();
    // The position is already in scene coordinates, so z goes in without the sign change used for
    // world y.
    p.y = surfaceHeight("Space.objUpSurface", p.x, p.z) + offset;
}

// --- terrain queries ---

double Space::worldIntersectSurface(double x, double y) {
    return surfaceHeight("Space.worldIntersectSurface", x, -y);
}

double Space::localIntersectSurface(double x, double z) {
    return surfaceHeight("Space.localIntersectSurface", x, z);
}

double Space::wallIntersectDistance(double x, double y, double z, double fromx, double fromy,
                                    double fromz) {
    // Takes scene coordinates. The ray starts at the new point and runs on in the direction of the
    // movement, so the result is the distance to the wall ahead, or -1 when there is none.
    SpaceState& s = initialised("Space.wallIntersectDistance");
    // The length of (x - from) is the movement, not part of the question: the ray caster's culls
    // take a unit direction, and a long step would otherwise pass through walls.
    Vector3 direction(x - fromx, y - fromy, z - fromz);
    const double length = direction.length();
    // The negated test catches NaN as well as zero. Without movement there is no direction to look
    // in, and the division below would yield NaN.
    if (!(length > 0) || !std::isfinite(length)) {
        return -1;
    }
    direction.divideScalar(length);
    const auto& hits = castAgainst(s, s.walls, Vector3(x, y, z), direction);
    return hits.empty() ? -1 : nearest(hits).distance;
}

double Space::distanceWall(double fromx, double fromy, double fromz) {
    // Checked before the camera is fetched, so a missing Space init is reported first.
    initialised("Space.distanceWall");
    const Vector3& p = sceneCamera("Space.distanceWall").position();
    return wallIntersectDistance(p.x, p.y - 0.005, p.z, fromx, fromy, fromz);
}

double Space::roofInteresectDistance(double x, double y, double z) {
    SpaceState& s = initialised("Space.roofInteresectDistance");
    // Returns the scene height of the roof, not a distance. The nearest hit going up is the lowest
    // roof part above the point.
    const auto& up = castAgainst(s, s.roof, Vector3(x, y, z), Vector3(0, 1, 0));
    if (!up.empty()) {
        return nearest(up).point.y;
    }
    // The second ray looks down from 1.5 above and so finds a roof face slightly above the point
    // or anywhere below it. This cast reuses the hit buffer, which is empty by now.
    const auto& down = castAgainst(s, s.roof, Vector3(x, y + 1.5, z), Vector3(0, -1, 0));
    return down.empty() ? -1 : nearest(down).point.y;
}

bool Space::withinWorld(double x, double y) {
    const SpaceState& s = initialised("Space.withinWorld");
    // Must come first: with an empty extent the final test accepts whatever point is left.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    lib3d::Box3 extent;
    for (const auto& piece : s.surfaces.front()->children()) {
        if (!piece->isMesh() || !piece->geometry) {
            continue;
        }
        if (!piece->geometry->boundingBox) {
            piece->geometry->computeBoundingBox();
        }
        if (piece->geometry->boundingBox && !piece->geometry->boundingBox->isEmpty()) {
            // A copy, because the geometry's box has to stay in local coordinates.
            lib3d::Box3 box = *piece->geometry->boundingBox;
            box.applyMatrix4(piece->matrixWorld);
            // The pieces share one enclosing rectangle, so gaps count as inside: pieces over x 0
            // to 10 and 20 to 30 accept x 15.
            extent.expandByPoint(box.min);
            extent.expandByPoint(box.max);
        }
    }
    // Scene x is world x, scene z is world -y.
    return extent.isEmpty() ||
           (x >= extent.min.x && x <= extent.max.x && -y >= extent.min.z && -y <= extent.max.z);
}

// --- bearings and distances ---

double Space::getObjTurn(const Object3D& obj) {
    if (isCamera(obj)) {
        return Camera::turn();
    }
    // The result is not folded into one circle: a rotation of -270 degrees reads as 90, but the
    // equal rotation of 90 reads as -270.
    return -(obj.rotation().y() * 180 / PI + 180);
}

double Space::getAngleBetweensObjs(const Object3D& from, const Object3D& to) {
    return Math::getAngleBetweenPoints(localToWorldObj(from), localToWorldObj(to));
}

double Space::getDistanceBetweenObjs(const Object3D& a, const Object3D& b) {
    return localToWorldObj(a).distanceTo(localToWorldObj(b));
}

// --- turns and placement ---

void Space::objTurn(const Obj& obj, double angle) {
    turnTo(obj, angle);
}

void Space::setTurnPitchRoll(const Obj& obj, double turn, double pitch, double roll) {
    // Roll goes to the X axis and pitch to Z, while objPitch writes X and objRoll writes Z. The
    // zero direction also lies half a turn from that of objTurn, so the two ways of setting a turn
    // cannot be mixed freely.
    obj->setRotationFromEuler(
            lib3d::Euler(-roll * DEG2RAD, (360 - turn) * DEG2RAD, -pitch * DEG2RAD, "YXZ"));
}

void Space::objPitch(const Obj& obj, double pitch) {
    obj->rotation().setX(pitch * DEG2RAD);
}

void Space::objRoll(const Obj& obj, double roll) {
    obj->rotation().setZ(roll * DEG2RAD);
}

void Space::objForwardSurface(const Obj& obj, double distance, double height) {
    // Moves along the object's own axis first; the ground height has to be read at the place it
    // arrives at.
    obj->translateZ(distance);
    Vector3& p = obj->position();
    p.y = surfaceHeight("Space.objForwardSurface", p.x, p.z) + height;
}

void Space::objLeftRightSurface(const Obj& obj, double distance, double height) {
    obj->translateX(distance);
    Vector3& p = obj->position();
    p.y = surfaceHeight("Space.objLeftRightSurface", p.x, p.z) + height;
}

// --- timed changes ---

void Space::worldToLocalSurfaceObjLerp(const Obj& obj, double x, double y, double z, double time,
                                       std::optional<double> delay) {
    if (delay) {
        // The delayed call comes back without a delay, so start position, start time and ground
        // height are taken when it runs.
        BaseObject::runLater(obj, *delay, [x, y, z, time](const Obj& o) {
            worldToLocalSurfaceObjLerp(o, x, y, z, time);
        });
        return;
    }
    // The ground is sampled at the destination only. In between the object follows a straight line
    // and may pass above or below the terrain.
    const Vector3 target =
            Vector3(x, surfaceHeight("Space.worldToLocalSurfaceObjLerp", x, -y) + z, -y);
    const int64_t now = System::currentMilliseconds();
    // These values mirror the list entry on the object; update works from the entry and does not
    // read them back.
    obj->extra().set("lerpfromtime", now);
    obj->extra().set("lerptotime", time);
    obj->extra().set("lerpinitialpos", kit::Value::of(obj->position()));
    obj->extra().set("lerpfinalpos", kit::Value::of(target));
    auto& list = space().lerpobjects;
    auto it = findEntry(list, obj);
    // A second call for the same object overwrites its entry, so the movement starts afresh from
    // where the object is now.
    PositionLerp& entry = it != list.end() ? *it : list.emplace_back();
    entry = PositionLerp{obj, obj.get(), now, time, obj->position(), target};
}

void Space::worldToLocalSurfaceOnlyObjLerp(const Obj& obj, double x, double y, double z,
                                           double time) {
    const Vector3 here = localToWorldObj(*obj);
    // Both ends are world points whose z is a height above the ground. The start uses the
    // requested z, so that height stays constant on the way.
    const Vector3 initial(here.x, here.y, z);
    const Vector3 target(x, y, z);
    const int64_t now = System::currentMilliseconds();
    obj->extra().set("lerpsurfacefromtime", now);
    obj->extra().set("lerpsurfacetotime", time);
    obj->extra().set("lerpsurfaceinitialpos", kit::Value::of(initial));
    obj->extra().set("lerpsurfacefinalpos", kit::Value::of(target));
    SpaceState& s = space();
    // Both lists would otherwise write the same position in one update.
    removeEntry(s.lerpobjects, obj);
    auto it = findEntry(s.lerpobjectssurface, obj);
    PositionLerp& entry =
            it != s.lerpobjectssurface.end() ? *it : s.lerpobjectssurface.emplace_back();
    entry = PositionLerp{obj, obj.get(), now, time, initial, target};
}

void Space::objTurnLerp(const Obj& obj, double angle, double time) {
    const double b = getObjTurn(*obj);
    const double a = Math::standardAngle(angle);
    double from = b;
    double to = a;
    // Picks the shorter way round by shifting one end a full circle. From 10 to 350, d1 is 340 and
    // d2 is 20, so it turns from 10 to -10. From 350 to 10 the second test finds 20, so it turns
    // from -10 to 10.
    const double d1 = std::abs(b - a);
    const double d2 = std::abs(b - (a - 360));
    if (d1 > d2) {
        to = a - 360;
    } else if (std::abs((b - 360) - a) < d1) {
        from = b - 360;
    }
    const int64_t now = System::currentMilliseconds();
    obj->extra().set("lerpfromtimeturn", now);
    obj->extra().set("lerptotimeturn", time);
    obj->extra().set("lerpinitialturn", from);
    obj->extra().set("lerpfinalturn", to);
    auto& list = space().lerpturnobjects;
    auto it = findEntry(list, obj);
    TurnLerp& entry = it != list.end() ? *it : list.emplace_back();
    // Whether the object is the camera is stored here, so update need not test the type in each
    // frame.
    entry = TurnLerp{obj, obj.get(), isCamera(*obj), now, time, from, to};
}

void Space::faceObjectLerp(const Obj& obj, const Obj& target, double time,
                           std::optional<double> delay) {
    if (delay) {
        // Held weakly so the waiting call does not keep the target alive; if the target is gone by
        // then, nothing happens.
        WeakObject weakTarget = target;
        BaseObject::runLater(obj, *delay, [weakTarget, time](const Obj& o) {
            if (auto t = weakTarget.lock()) {
                faceObjectLerp(o, t, time);
            }
        });
        return;
    }
    // The bearing is taken once, at the start; a target that moves during the turn is not
    // followed.
    objTurnLerp(obj, getAngleBetweensObjs(*obj, *target), time);
}

void Space::faceObjectAlways(const Obj& obj, const Obj& target) {
    // Starts with a one-second turn towards the target. faceStep leaves the object alone until
    // that has ended, then corrects its bearing directly.
    faceObjectLerp(obj, target, 1);
    auto& list = space().faceobjects;
    auto it = findEntry(list, obj);
    if (it != list.end()) {
        it->target = target;
    } else {
        list.push_back(FaceEntry{obj, target});
    }
}

void Space::faceObjectAlwaysRemove(const Obj& obj) {
    // A turn change already running still goes to its end.
    removeEntry(space().faceobjects, obj);
}

void Space::facePointLerp(const Obj& obj, double x, double y) {
    const Vector3 p = localToWorldObj(*obj);
    objTurnLerp(obj, Math::getAngleBetweenPoints(p.x, p.y, x, y), 1);
}

Space::Vector2 Space::getPlaceBeforeCameraPos(std::optional<double> offset, double distance) {
    const Vector3 c = localToWorldObj(sceneCamera("Space.getPlaceBeforeCameraPos"));
    // Goes the distance along the camera's turn first; an offset then adds a step at a right angle
    // from that point.
    const Vector2 p = Math::vectorMoveFoward(Camera::turn(), distance, c.x, c.y);
    if (!offset) {
        return p;
    }
    return Math::vectorMoveFoward(Camera::turn() + 90, *offset, p.x, p.y);
}

void Space::placeBeforeCamera(const Obj& obj, double time, double distance,
                              std::optional<double> offset) {
    const Vector2 p = getPlaceBeforeCameraPos(offset, distance);
    // The height argument 0 puts the destination on the ground itself.
    worldToLocalSurfaceObjLerp(obj, p.x, p.y, 0, time);
}

void Space::removeObjFromHide(const Obj& obj) {
    auto& list = space().hideobjects;
    auto it = std::find_if(list.begin(), list.end(),
                           [&obj](const WeakObject& e) { return sameObject(e, obj); });
    if (it != list.end()) {
        list.erase(it);
    }
}

void Space::removeObjectFromLerp(const Obj& obj) {
    // Ends the straight-line change and leaves the object where it is; surface-following and turn
    // changes run on.
    removeEntry(space().lerpobjects, obj);
}

// --- the update ---

void Space::update() {
    SpaceState& s = space();
    // Read once, so that all changes in this update are measured against the same moment.
    const int64_t now = System::currentMilliseconds();

    // 1. Plain position changes: a straight line in scene space.
    for (size_t i = s.lerpobjects.size(); i-- > 0;) {
        if (i >= s.lerpobjects.size()) {
            continue;
        }
        PositionLerp& e = s.lerpobjects[i];
        // The plain node pointer used below is valid only while the object lives, so this test has
        // to come first.
        if (e.object.expired()) {
            s.lerpobjects.erase(s.lerpobjects.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const double f = fractionOf(e.fromTime, e.seconds, now);
        Vector3& p = e.node->position();
        // One second into a four-second change f is 0.25, so a coordinate going from 0 to 10
        // stands at 2.5.
        if (f < 1) {
            p.set(e.initial.x + f * (e.target.x - e.initial.x),
                  e.initial.y + f * (e.target.y - e.initial.y),
                  e.initial.z + f * (e.target.z - e.initial.z));
        } else {
            p.copy(e.target);
            s.lerpobjects.erase(s.lerpobjects.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // 2. Surface-following changes: sampled on the surface at every frame.
    for (size_t i = s.lerpobjectssurface.size(); i-- > 0;) {
        if (i >= s.lerpobjectssurface.size()) {
            continue;
        }
        // Copied, because the entry is erased by removeEntry in this pass. The locked pointer
        // keeps the object alive during the placement.
        const PositionLerp e = s.lerpobjectssurface[i];
        Obj obj = e.object.lock();
        if (!obj) {
            s.lerpobjectssurface.erase(s.lerpobjectssurface.begin() +
                                       static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const double f = fractionOf(e.fromTime, e.seconds, now);
        if (f >= 1) {
            // The last step uses the target itself, so rounding in the fraction leaves no
            // remainder.
            placeOnSurface("Space.update", obj, e.target.x, e.target.y, e.target.z);
            removeEntry(s.lerpobjectssurface, obj);
        } else {
            placeOnSurface("Space.update", obj, e.initial.x + f * (e.target.x - e.initial.x),
                           e.initial.y + f * (e.target.y - e.initial.y),
                           e.initial.z + f * (e.target.z - e.initial.z));
        }
    }

    // 3. Turn changes.
    for (size_t i = s.lerpturnobjects.size(); i-- > 0;) {
        if (i >= s.lerpturnobjects.size()) {
            continue;
        }
        const TurnLerp& e = s.lerpturnobjects[i];
        if (e.object.expired()) {
            s.lerpturnobjects.erase(s.lerpturnobjects.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const double f = fractionOf(e.fromTime, e.seconds, now);
        if (f >= 1) {
            // Target and object are taken out before the erase, which invalidates the reference e.
            const double target = e.target;
            Obj obj = e.object.lock();
            s.lerpturnobjects.erase(s.lerpturnobjects.begin() + static_cast<std::ptrdiff_t>(i));
            // An end value shifted by a full circle, such as -10, passes through
            // Math::standardAngle here.
            turnTo(obj, target);
        } else {
            const double t = e.initial + f * (e.target - e.initial);
            if (e.camera) {
                // Intermediate values are written as they are and may be negative, for instance on
                // the way from 10 to -10.
                Camera::turn() = t;
                Camera::updateCamera();
            } else {
                setObjectTurnRadians(*e.node, t);
            }
        }
    }

    // 4. Every tenth update: the hide step, then the face step.
    if (s.updatecount % 10 == 0) {
        hideStep(s);
        faceStep(s);
    }
    // 5. Every hundredth: "ambient" groups follow the time of day's ambient light.
    if (s.updatecount % 100 == 0) {
        ambientStep(s);
    }
    s.updatecount += 1;
}

// --- registries ---

const std::vector<Obj>& Space::surfaces() {
    return space().surfaces;
}
const Obj& Space::walls() {
    return space().walls;
}
const Obj& Space::roof() {
    return space().roof;
}
bool Space::inLerp(const Object3D& obj) {
    return containsObject(space().lerpobjects, obj);
}
bool Space::inSurfaceLerp(const Object3D& obj) {
    return containsObject(space().lerpobjectssurface, obj);
}
bool Space::inTurnLerp(const Object3D& obj) {
    return containsObject(space().lerpturnobjects, obj);
}
bool Space::inHide(const Object3D& obj) {
    const auto& list = space().hideobjects;
    return std::any_of(list.begin(), list.end(),
                       [&obj](const WeakObject& e) { return e.lock().get() == &obj; });
}

std::vector<Space::Obj> Space::fadeInObjects() {
    std::vector<Obj> fading;
    for (const WeakObject& entry : space().hideobjects) {
        // The result holds the objects strongly, so they live at least as long as the returned
        // list.
        if (Obj obj = entry.lock(); obj && numberOr(*obj, "lerpopacity", 0) > 0) {
            fading.push_back(std::move(obj));
        }
    }
    return fading;
}

bool Space::withinHideDistance(const Object3D& obj) {
    // Does not ask whether the object is in the hide list; its "cameradist" alone decides.
    return withinHideSquare(obj, localToWorldObj(sceneCamera("Space.withinHideDistance")));
}

// Null means either that the object has no entry or that its target no longer exists.
Space::Obj Space::faceTarget(const Object3D& obj) {
    for (const auto& e : space().faceobjects) {
        if (e.object.lock().get() == &obj) {
            return e.target.lock();
        }
    }
    return nullptr;
}
// The counter can be written through this reference: setting it to a multiple of 100 makes the
// next update run the hide, face and ambient steps.
int64_t& Space::updatecount() {
    return space().updatecount;
}

} // namespace engine
