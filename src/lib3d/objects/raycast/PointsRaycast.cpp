// Ray test of Points: vertices strictly nearer than half a world unit to the ray.
#include "lib3d/math/Ray.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/raycast/RaycastHelpers.h"
#include "lib3d/objects/raycast/Raycaster.h"

namespace lib3d {

namespace {

// In world units. It widens the bounding sphere as it is, and is divided by the mean scale before
// it is compared in local space.
constexpr double PointsThreshold = 0.5;

// Nearness is judged in local space, but the hit is the ray's closest point to the vertex, moved
// to world space. The reported point therefore lies on the ray, not on the vertex.
void testPoint(const Vector3& point, int64_t index, double localThresholdSq, const Ray& localRay,
               const Matrix4& matrixWorld, const Raycaster& raycaster,
               std::vector<Intersection>& intersects, Object3D& object) {
    const double distSq = localRay.distanceSqToPoint(point);
    // Written as a negated comparison so that a NaN distance is turned away too.
    if (!(distSq < localThresholdSq)) {
        return;
    }
    Vector3 hit;
    localRay.closestPointToPoint(point, hit).applyMatrix4(matrixWorld);
    const double distance = raycaster.ray.origin.distanceTo(hit);
    if (distance < raycaster.near || distance > raycaster.far) {
        return;
    }
    Intersection result;
    result.distance = distance;
    result.point = hit;
    result.setIndex(index);
    result.object = &object;
    intersects.push_back(result);
}

} // namespace

void Points::raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) {
    if (!geometry) {
        return;
    }
    BufferGeometry& geo = *geometry;
    const std::optional<Ray> near =
            raycast::localRayNearBounds(raycaster, geo, matrixWorld, PointsThreshold);
    if (!near) {
        return;
    }
    const Ray& localRay = *near;

    // The mean of the three scale factors takes the threshold into local units: a scale of 2, 2, 2
    // gives 0.25, compared below as 0.0625.
    const double localThreshold = PointsThreshold / ((scale().x + scale().y + scale().z) / 3);
    const double localThresholdSq = localThreshold * localThreshold;

    const auto positionAttribute = geo.getAttribute("position");
    const auto indexAttribute = geo.getIndex();
    if (!positionAttribute) {
        return;
    }
    const raycast::VertexReader position(positionAttribute.get());
    const raycast::IndexReader index(indexAttribute.get());
    const int64_t count = indexAttribute ? index.count() : position.count();
    // The span counts index entries when there is an index, vertices otherwise.
    const auto [start, end] =
            raycast::spanWithin(0, count, geo.drawSpan.start, geo.drawSpan.count, count);
    Vector3 vertex;
    for (int64_t i = start; i < end; ++i) {
        const int64_t vertexNumber = indexAttribute ? index.get(i) : i;
        // An index entry that reads as -1, or lies past the last vertex, skips that point alone.
        if (!position.read(vertexNumber, vertex)) {
            continue;
        }
        testPoint(vertex, vertexNumber, localThresholdSq, localRay, matrixWorld, raycaster,
                  intersects, *this);
    }
}

} // namespace lib3d
