/*
 * Turns clipping planes into view-space numbers, four a plane (normal x, y, z, then constant), and
 * points the shared uniform at the resulting list. init has to run before setState, which reads
 * the global list, the global count and the local-clipping switch it leaves behind. project writes
 * into whichever list the uniform holds at that moment, so setState first points the uniform at
 * the material's list. project also resets both counts, and setState adjusts them afterwards.
 */
#include "lib3d/renderers/webgl/WebGLClipping.h"

#include "lib3d/cameras/Camera.h"
#include "lib3d/materials/Material.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"

#include <algorithm>

namespace lib3d {

WebGLClipping::WebGLClipping(std::shared_ptr<WebGLProperties> properties)
    : properties(std::move(properties)), planesUniform(std::make_shared<Uniform>()) {
    planesUniform->needsUpdate = false;
}

bool WebGLClipping::init(const std::vector<math::Plane>& planes, bool enableLocalClipping,
                         const Camera& camera) {
    // Must come before the assignments below: globalPlaneCount and localClipping still hold the
    // previous render's values here.
    const bool enabled =
            !planes.empty() || enableLocalClipping || globalPlaneCount != 0 || localClipping;
    localClipping = enableLocalClipping;
    globalPlaneValues = projectPlanes(&planes, &camera, 0, false);
    globalPlaneCount = static_cast<int>(planes.size());
    return enabled;
}

void WebGLClipping::beginShadows() {
    inShadowPass = true;
    // Without planes this just zeroes the two counts; the uniform keeps its list.
    projectPlanes(nullptr, nullptr, 0, false);
}

void WebGLClipping::endShadows() {
    inShadowPass = false;
    resetGlobalState();
}

void WebGLClipping::setState(const std::shared_ptr<Material>& material, const Camera& camera,
                             bool reuseProjection) {
    const auto& planes = material->clippingPlanes;
    if (!localClipping || !planes || planes->empty() || (inShadowPass && !material->clipShadows)) {
        if (inShadowPass) {
            projectPlanes(nullptr, nullptr, 0, false);
        } else {
            resetGlobalState();
        }
        return;
    }
    MaterialProperties& record = properties->get(material);
    const int globalCount = inShadowPass ? 0 : globalPlaneCount;
    // Where the material's planes start: 2 global planes take indices 0 to 7, so the offset is 8.
    const size_t globalLength = 4 * static_cast<size_t>(globalCount);
    // The material's own list: no two materials share one.
    planesUniform->value = kit::Value(record.clippingState);
    std::shared_ptr<kit::SharedList> dst = project(
            planes->size(),
            [&](size_t i) -> const math::Plane& {
                // A null entry is projected as a default plane, which keeps positions and counts
                // in line. That plane is static because the lambda returns a reference.
                const auto& plane = (*planes)[i];
                static const math::Plane none;
                return plane ? *plane : none;
            },
            &camera, globalLength, reuseProjection);
    // The global numbers fill the space left in front of the offset, also when the projection was
    // reused. In a shadow pass globalLength is 0 and nothing is copied.
    if (globalPlaneValues) {
        std::copy_n(globalPlaneValues->items.begin(),
                    std::min(globalLength, globalPlaneValues->items.size()), dst->items.begin());
    }
    record.clippingState = dst;
    // The order matters: numClippingPlanes holds just the material's planes until the next line.
    // With 2 global and 3 own planes under clipIntersection, the intersection count is 3 and the
    // total 5.
    numClipIntersection = material->clipIntersection ? numClippingPlanes : 0;
    numClippingPlanes += globalCount;
}

std::shared_ptr<kit::SharedList>
WebGLClipping::projectPlanes(const std::vector<math::Plane>* planes, const Camera* camera,
                             size_t offset, bool reuseProjection) {
    const size_t count = planes ? planes->size() : 0;
    return project(
            count, [&](size_t i) -> const math::Plane& { return (*planes)[i]; }, camera, offset,
            reuseProjection);
}

// The camera may be null only when count is 0, as it is read just for projecting. The numbers
// before offset are left for the caller to fill.
template <class PlaneAt>
std::shared_ptr<kit::SharedList> WebGLClipping::project(size_t count, const PlaneAt& planeAt,
                                                        const Camera* camera, size_t offset,
                                                        bool reuseProjection) {
    std::shared_ptr<kit::SharedList> result;
    if (count > 0) {
        std::shared_ptr<kit::SharedList> dst = planesUniform->value.get<kit::SharedList>();
        // Offset 8 with 3 planes needs 8 + 12 = 20 numbers. A longer list is kept and written in
        // place, so its size does not tell the plane count.
        const size_t needed = offset + 4 * count;
        // A stored list too short for the planes asked is never reused.
        if (!reuseProjection || !dst || dst->items.size() < needed) {
            const math::Matrix4& viewMatrix = camera->matrixWorldInverse;
            viewNormalMatrix.getNormalMatrix(viewMatrix);
            if (!dst || dst->items.size() < needed) {
                dst = std::make_shared<kit::SharedList>(kit::List(needed, kit::Value(0.0)));
            }
            for (size_t i = 0, at = offset; i < count; ++i, at += 4) {
                scratchPlane.copy(planeAt(i)).applyMatrix4(viewMatrix, &viewNormalMatrix);
                dst->items[at] = scratchPlane.normal.x;
                dst->items[at + 1] = scratchPlane.normal.y;
                dst->items[at + 2] = scratchPlane.normal.z;
                dst->items[at + 3] = scratchPlane.constant;
            }
        }
        planesUniform->value = kit::Value(dst);
        planesUniform->needsUpdate = true;
        result = std::move(dst);
    }
    numClippingPlanes = static_cast<int>(count);
    numClipIntersection = 0;
    return result;
}

void WebGLClipping::resetGlobalState() {
    // Compares the lists by identity, not by content: if the uniform already points at the global
    // list, its needsUpdate flag is left as it is.
    if (planesUniform->value.sharedList() != globalPlaneValues.get()) {
        planesUniform->value = kit::Value(globalPlaneValues);
        planesUniform->needsUpdate = globalPlaneCount > 0;
    }
    numClippingPlanes = globalPlaneCount;
    numClipIntersection = 0;
}

} // namespace lib3d
