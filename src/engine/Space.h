#pragma once
// Space: the engine's spatial core. World points (x, y, z) have x and y on the ground and z the
// height; the scene point of the same place is (x, z, -y). Turns are degrees (0 faces world +y, 90
// faces world +x); an object's turn t is its rotation.y = (-t - 180) * pi / 180, while the camera
// keeps its turn in Camera::turn().
//
// Terrain queries cast rays against three copies of the terrain made by init (surface, wall and
// roof pieces); they fail with kit::StateError before init (and, where they read the camera,
// before Camera::init). Timed changes (position, surface-following position, turn) are registered
// here and advanced by update(), once a frame, on the wall clock: the "lerp..." keys go into the
// object's extra as before, and the same values are kept with the registry entry for the update.
// A change whose duration is 0, negative or not finite ends at the next update with its end value.
//
// Registries hold objects weakly: an object that all its owners drop leaves them at the next walk.
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"

#include <memory>
#include <optional>
#include <vector>

namespace lib3d {
class Object3D;
}

namespace engine {

class Space {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;
    using Vector2 = lib3d::math::Vector2;
    using Vector3 = lib3d::math::Vector3;

    // --- start-up ---
    // Keeps the scene and makes three query copies of the terrain (direct children whose names
    // contain "surface", "wall" or "roof"; case-sensitive, so one piece may be in two), none of
    // them added to the scene; empties every list and makes the ray caster.
    static void init(const Obj& terrain, const Obj& scene);

    // --- coordinates ---
    static Vector3 localToWorld(double x, double y, double z);
    static Vector3 localToWorldObj(const lib3d::Object3D& obj);
    static Vector3 worldToLocal(double x, double y, double z);
    static void worldToLocalObj(const Obj& obj, double x, double y, double z);
    // The scene point z above the surface at world (x, y).
    static Vector3 worldToLocalSurface(double x, double y, double z);
    // Cancels the object's plain position change and puts it z above the surface at (x, y).
    static void worldToLocalSurfaceObj(const Obj& obj, double x, double y, double z);
    // Writes "cameradist" (and "lerpopacity" when given), enters the hide list once and places the
    // object as worldToLocalSurfaceObj does. Neither shows nor hides it.
    static void worldToLocalSurfaceObjHide(const Obj& obj, double x, double y, double z,
                                           double distance,
                                           std::optional<double> lerpopacity = std::nullopt);
    static void objUpSurface(const Obj& obj, double offset);

    // --- terrain queries ---
    static double worldIntersectSurface(double x, double y);
    // Surface height under scene (x, z): up to three rays down from the camera's height + 0.3,
    // + 10.3 and + 20.3; 0 when none hits.
    static double localIntersectSurface(double x, double z);
    // Distance in world units to the nearest wall from (x, y, z) along (x - fromx, ...), whatever
    // that step's length; -1 when none or when the step has no length.
    static double wallIntersectDistance(double x, double y, double z, double fromx, double fromy,
                                        double fromz);
    static double distanceWall(double fromx, double fromy, double fromz);
    // Height of the nearest roof above the point, else below the point 1.5 higher; -1 when none.
    static double roofInteresectDistance(double x, double y, double z);
    // Whether world (x, y) is finite and within the world's extent: the rectangle in world x and
    // y that holds every ground piece. A ground without pieces sets no extent.
    static bool withinWorld(double x, double y);

    // --- bearings and distances ---
    static double getObjTurn(const lib3d::Object3D& obj);
    static double getAngleBetweensObjs(const lib3d::Object3D& from, const lib3d::Object3D& to);
    static double getDistanceBetweenObjs(const lib3d::Object3D& a, const lib3d::Object3D& b);

    // --- turns and placement ---
    // Cancels a turn change, folds the angle into [0, 360) and sets it (a camera through
    // Camera::setTurn).
    static void objTurn(const Obj& obj, double angle);
    // Orientation from the "YXZ" angles (-roll, 360 - turn, -pitch) degrees.
    static void setTurnPitchRoll(const Obj& obj, double turn, double pitch, double roll);
    static void objPitch(const Obj& obj, double pitch);
    static void objRoll(const Obj& obj, double roll);
    static void objForwardSurface(const Obj& obj, double distance, double height);
    static void objLeftRightSurface(const Obj& obj, double distance, double height);

    // --- timed changes ---
    // A straight move to the point z above the surface at (x, y) over `time` seconds; with
    // `delay`, the same call without it after that many seconds.
    static void worldToLocalSurfaceObjLerp(const Obj& obj, double x, double y, double z,
                                           double time, std::optional<double> delay = std::nullopt);
    // A move in world x and y that keeps z above the surface at every frame; cancels a plain one.
    static void worldToLocalSurfaceOnlyObjLerp(const Obj& obj, double x, double y, double z,
                                               double time);
    // Turns to `angle` over `time` seconds, the short way round.
    static void objTurnLerp(const Obj& obj, double angle, double time);
    static void faceObjectLerp(const Obj& obj, const Obj& target, double time,
                               std::optional<double> delay = std::nullopt);
    static void faceObjectAlways(const Obj& obj, const Obj& target);
    static void faceObjectAlwaysRemove(const Obj& obj);
    static void facePointLerp(const Obj& obj, double x, double y);
    static Vector2 getPlaceBeforeCameraPos(std::optional<double> offset, double distance);
    static void placeBeforeCamera(const Obj& obj, double time, double distance,
                                  std::optional<double> offset = std::nullopt);
    static void removeObjFromHide(const Obj& obj);
    static void removeObjectFromLerp(const Obj& obj);

    // Once a frame: the position, surface and turn changes; on every 10th call the hide step and
    // then the face step; on every 100th the ambient recolour; then counts the call.
    static void update();

    // --- registries (read-only views for callers and tests) ---
    static const std::vector<Obj>& surfaces();
    static const Obj& walls();
    static const Obj& roof();
    static bool inLerp(const lib3d::Object3D& obj);
    static bool inSurfaceLerp(const lib3d::Object3D& obj);
    static bool inTurnLerp(const lib3d::Object3D& obj);
    static bool inHide(const lib3d::Object3D& obj);
    // Whether the camera stands within the object's hide distance ("cameradist" each way).
    static bool withinHideDistance(const lib3d::Object3D& obj);
    // The objects of the hide list that fade in as they show (a "lerpopacity" above 0).
    static std::vector<Obj> fadeInObjects();
    // The target the object keeps facing, or null.
    static Obj faceTarget(const lib3d::Object3D& obj);
    static int64_t& updatecount();
};

} // namespace engine
