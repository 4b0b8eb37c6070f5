// Ray test of Line, LineSegments and LineLoop: segments within the "Line" threshold of the ray. A
// loop is tested as a strip (its closing segment is not tested).
#include "lib3d/math/Ray.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/raycast/RaycastHelpers.h"
#include "lib3d/objects/raycast/Raycaster.h"

namespace lib3d {

namespace {

// Falls back to 1 when the "Line" entry is absent or not a map, or its threshold is absent or not
// a number.
double lineThreshold(const Raycaster& raycaster) {
    if (const auto* line = raycaster.params.find("Line"); line && line->isMap()) {
        if (const auto* threshold = line->asMap().find("threshold");
            threshold && threshold->isNumber()) {
            return threshold->asDouble();
        }
    }
    return 1;
}

} // namespace

void Line::raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) {
    if (!geometry) {
        return;
    }
    BufferGeometry& geo = *geometry;
    const double threshold = lineThreshold(raycaster);
    const std::optional<Ray> near =
            raycast::localRayNearBounds(raycaster, geo, matrixWorld, threshold);
    if (!near) {
        return;
    }
    const Ray& localRay = *near;

    // Brings the threshold into local space by the mean of the node's own scale factors: a
    // threshold of 1 at scale (2, 2, 2) becomes 0.5, compared below as 0.25 against squared
    // distances.
    const double localThreshold = threshold / ((scale().x + scale().y + scale().z) / 3);
    const double localThresholdSq = localThreshold * localThreshold;
    // Separate segments use vertices 0-1, 2-3 and so on; a strip reuses each end as the next
    // start, giving 0-1, 1-2.
    const int64_t step = kind() == NodeKind::LineSegments ? 2 : 1;

    const auto positionAttribute = geo.getAttribute("position");
    const auto indexAttribute = geo.getIndex();
    if (!positionAttribute) {
        return;
    }
    const raycast::VertexReader position(positionAttribute.get());
    const raycast::IndexReader index(indexAttribute.get());
    const int64_t count = indexAttribute ? index.count() : position.count();
    const auto [start, end] =
            raycast::spanWithin(0, count, geo.drawSpan.start, geo.drawSpan.count, count);

    Vector3 vStart, vEnd, onRay, onSegment;
    // Stopping before end - 1 keeps i + 1 inside the span. With five vertices in pairs, i takes 0
    // and 2, and the unpaired last vertex is left out.
    for (int64_t i = start; i < end - 1; i += step) {
        const int64_t a = indexAttribute ? index.get(i) : i;
        const int64_t b = indexAttribute ? index.get(i + 1) : i + 1;
        if (!position.read(a, vStart) || !position.read(b, vEnd)) {
            continue;
        }
        const double distSq = localRay.distanceSqToSegment(vStart, vEnd, onRay, onSegment);
        // Written as "not within" so that the NaN of a zero-length segment is no hit.
        if (!(distSq <= localThresholdSq)) {
            continue;
        }
        // Distance is measured in world space, so that it can be compared with the raycaster's
        // near and far. It runs to the closest point on the ray, while the reported point lies on
        // the segment.
        onRay.applyMatrix4(matrixWorld);
        const double distance = raycaster.ray.origin.distanceTo(onRay);
        if (distance < raycaster.near || distance > raycaster.far) {
            continue;
        }
        Intersection hit;
        hit.distance = distance;
        hit.point = onSegment.applyMatrix4(matrixWorld);
        // Records the place in the index list, or in the vertex list without an index, where the
        // segment starts.
        hit.setIndex(i);
        hit.object = this;
        intersects.push_back(hit);
    }
}

} // namespace lib3d
