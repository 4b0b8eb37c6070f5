#pragma once
// Config: the placed scenery of the configuration asset "assets/config.json". Class-level
// operations; the decoded document, the pools and the last refresh position live in the engine
// context.
//
// loadconfig checks the document before anything reads it: a text that is not JSON, or a top level
// without "objects" and "positions" with "staticpositions", fails the load; any other fault drops
// its own item (a template entry, a part, a placement, a pool group) with one console line naming
// the file, the item's JSON path and the fault, and the rest loads. Items marked "ignore" are
// never read and are kept as they are.
//
// The document is never resized after loading, so templates and pool placements refer to its
// entries themselves (shared pointers that alias the document and keep it alive): the defaults that
// getObjects3d writes into a part ("s", "t", "color") are seen through the template's "object".
//
// Templates stay out of the scene; copies record their template in extra "object3d" and are added
// to the scene by their callers. "fire" parts are made by the factory that the effects register;
// without one a "fire" part gets no template (one console line).
#include "engine/Updateable.h"
#include "kit/Future.h"
#include "kit/ValueFwd.h"
#include "lib3d/math/Vector3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
template <class K, class V>
class OrderedMap;
using Map = OrderedMap<std::string, Value>;
} // namespace kit

namespace lib3d {
class Camera;
class Object3D;
} // namespace lib3d

namespace engine {

// One place of a pool: a world point (x, y on the ground, z above the surface), the copy standing
// there (or null) and the placement's entry in the document (its scale and turn keys are read each
// time a copy moves there).
struct Position {
    lib3d::math::Vector3 position;
    std::shared_ptr<lib3d::Object3D> object;
    std::shared_ptr<const kit::Map> positionjson;
};

// One pool: `poolsize` copies of a template's first part, kept at the nearest of `positions`.
struct PoolObject {
    int64_t poolsize = 0;
    // 0: no limit; else the pool stays as it is while its nearest place is this far or farther.
    double maxdistance = 0;
    std::string name;
    // Nearest first after each refresh.
    std::vector<Position> positions;
    std::vector<std::shared_ptr<lib3d::Object3D>> objects;
    // Your world x and y at the last full sort.
    double lastsortx = -999;
    double lastsorty = -999;
};

// A fire of a "fire" part: an effect updated once a frame, shown by its mesh.
class ConfigFire : public Updateable {
public:
    virtual std::shared_ptr<lib3d::Object3D> mesh() const = 0;
};

// Makes a fire seen from the camera; the future completes once the fire is initialised.
using FireFactory =
        std::function<kit::Future<std::shared_ptr<ConfigFire>>(std::shared_ptr<lib3d::Camera>)>;

class Config {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;
    using MapPtr = std::shared_ptr<kit::Map>;

    // The bundle key of the asset.
    static constexpr const char* path = "assets/config.json";

    // The asynchronous operations take their arguments by value: they outlive the caller's
    // expression.

    // --- class-level state ---
    // The checked document (an object); null before loadconfig.
    static std::shared_ptr<kit::Value>& config();
    static std::vector<std::shared_ptr<PoolObject>>& poolObjects();
    // Your world position at the last pool refresh; -99999 at start, so the first refresh runs.
    static double& lastposx();
    static double& lastposy();
    // The effects register their fire maker at start-up; it stays across the engine's dispose.
    static void setFireFactory(FireFactory factory);
    static bool hasFireFactory();

    // --- the asset and its templates ---
    // Reads, decodes and checks the asset. Fails with kit::FormatError naming the asset, or with
    // the bundle's error.
    static kit::Future<void> loadconfig();
    // The first entry of "objects" with that name whose "ignore" is not true, or null.
    static MapPtr getObjectByName(const std::string& name);
    // One template per part that is not ignored, in part order (empty for an unknown name).
    static kit::Future<std::vector<Obj>> getObjects3d(std::string name);
    // One copy of a part template, not placed and not in the scene.
    static kit::Future<Obj> createClone(Obj templ);
    // The static copies of every entry that is not ignored, in file order.
    static kit::Future<void> createAllObjects(Obj scene);

    // --- static placements and pools ---
    // {"positions": copies of the static placements of that name that are not ignored}.
    static kit::Value getStaticPositionByName(const std::string& name);
    static kit::Future<void> createStaticObjectsByName(std::string name, Obj scene);
    static kit::Future<void> createPoolObjects(Obj scene);
    // The pool refresh for your world position; nothing unless you moved more than 1 unit in x or
    // y since the last one (a position that is not finite is refused: nothing changes).
    static void showPoolsObjects(double x, double y);

    // --- scale and turn of a placed copy ---
    static void setScaleTurn(const Obj& templ, const kit::Map& placement, const Obj& obj);
    static void setScale(const Obj& templ, const kit::Map& placement, const Obj& obj);
    static double getTurn(const Obj& templ, const kit::Map& placement);
    static double getPitch(const Obj& templ, const kit::Map& placement);
    static double getRoll(const Obj& templ, const kit::Map& placement);
};

} // namespace engine
