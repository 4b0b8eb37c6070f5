/*
 * Places a shadow camera at the light and derives from it the frustum and the matrix used for
 * shadow lookups. A spot or point shadow first fits the camera's projection to the light, with
 * rangeFar choosing the far plane, and then aims the camera. The camera and the scratch vectors
 * and matrices are reused, so results describe the latest updateMatrices call only. The world
 * matrices of the light and its target must be current before that call.
 */
#include "lib3d/lights/LightShadow.h"

#include "kit/Errors.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/lights/Light.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"

namespace lib3d {

// A null camera is accepted, which clone relies on; updateMatrices then throws until one is set.
LightShadow::LightShadow(std::shared_ptr<Camera> camera) : camera(std::move(camera)) {}

Camera& LightShadow::requireCamera() const {
    if (!camera) {
        throw kit::StateError("LightShadow.updateMatrices: the shadow has no camera");
    }
    return *camera;
}

// Lets a positive light distance replace the camera's far plane without losing the camera's own
// value. With a far of 500 and a distance of 20 it remembers 500 and returns 20; once the distance
// is cleared or zero it returns 500. shadowCamera must be the object held in camera, as the
// remembered value belongs to that one.
double LightShadow::rangeFar(const Light& light, const Camera& shadowCamera) {
    // A camera put in meanwhile has its own far.
    if (ownFarCamera_.lock() != camera) {
        ownFar_.reset();
        ownFarCamera_ = camera;
    }
    if (light.distance && *light.distance > 0) {
        // Saved only once: on later calls the camera's far is already the light's distance.
        if (!ownFar_) {
            ownFar_ = shadowCamera.far();
        }
        return *light.distance;
    }
    const double far = ownFar_.value_or(shadowCamera.far());
    // Forgetting the value lets a far set on the camera afterwards count as its own.
    ownFar_.reset();
    return far;
}

void LightShadow::updateMatrices(const Light& light, int64_t /*viewportIndex*/) {
    Camera& shadowCamera = requireCamera();
    if (!light.target) {
        throw kit::StateError("LightShadow.updateMatrices: the light has no target");
    }
    lightPositionWorld_.setFromMatrixPosition(light.matrixWorld);
    shadowCamera.position().copy(lightPositionWorld_);
    lookTarget_.setFromMatrixPosition(light.target->matrixWorld);
    shadowCamera.lookAt(lookTarget_);
    // Must follow the move and the turn, as both products below read the camera's inverse world
    // matrix.
    shadowCamera.updateMatrixWorld(false);

    projScreenMatrix_.multiplyMatrices(shadowCamera.projectionMatrix,
                                       shadowCamera.matrixWorldInverse);
    frustum.setFromProjectionMatrix(projScreenMatrix_);

    // Clip space (-1..1) to texture space (0..1) on all three axes.
    shadowMatrix.set(0.5, 0, 0, 0.5, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0, 1);
    // A world point goes through the matrices from right to left: into camera space, then clip
    // space, then the 0 to 1 range, where clip -1 becomes 0 and clip 0 becomes 0.5.
    shadowMatrix.multiply(shadowCamera.projectionMatrix);
    shadowMatrix.multiply(shadowCamera.matrixWorldInverse);
}

// Gives this shadow a camera of its own rather than sharing the source's. The new object also
// makes the next rangeFar call drop the far it remembered. Render targets are not copied.
LightShadow& LightShadow::copy(const LightShadow& source) {
    if (!source.camera) {
        camera = nullptr;
    } else if (auto perspective = as<PerspectiveCamera>(source.camera)) {
        auto copied = std::make_shared<PerspectiveCamera>();
        copied->PerspectiveCamera::copy(*perspective, true);
        camera = std::move(copied);
    } else {
        auto copied = std::make_shared<Camera>();
        copied->Camera::copy(*source.camera);
        camera = std::move(copied);
    }
    bias = source.bias;
    radius = source.radius;
    mapSize.copy(source.mapSize);
    return *this;
}

std::shared_ptr<LightShadow> LightShadow::clone() const {
    auto result = std::make_shared<LightShadow>(nullptr);
    result->copy(*this);
    return result;
}

// Either target may be null, as when no shadow has been drawn yet.
void LightShadow::dispose() {
    if (map) {
        map->dispose();
    }
    if (secondMap) {
        secondMap->dispose();
    }
}

DirectionalLightShadow::DirectionalLightShadow()
    : LightShadow(std::make_shared<OrthographicCamera>(-5, 5, 5, -5, 0.5, 500)) {}

SpotLightShadow::SpotLightShadow()
    : LightShadow(std::make_shared<PerspectiveCamera>(50, 1, 0.5, 500)) {}

void SpotLightShadow::updateMatrices(const Light& light, int64_t viewportIndex) {
    Camera& shadowCamera = requireCamera();
    if (!light.angle) {
        throw kit::StateError("SpotLightShadow.updateMatrices: the light has no angle");
    }
    // The light's angle is half the cone, in radians, while the camera takes the full angle in
    // degrees: pi/3 gives 120, multiplied by focus.
    const double fov = MathUtils::RAD2DEG * 2 * *light.angle * focus;
    const double aspect = mapSize.x / mapSize.y;
    const double far = rangeFar(light, shadowCamera);
    // A steady cone costs no projection work.
    if (fov != shadowCamera.fov() || aspect != shadowCamera.aspect() || far != shadowCamera.far()) {
        shadowCamera.setFov(fov);
        shadowCamera.setAspect(aspect);
        shadowCamera.setFar(far);
        shadowCamera.updateProjectionMatrix();
    }
    // Comes last because the base reads the projection matrix rebuilt above.
    LightShadow::updateMatrices(light, viewportIndex);
}

// Six square views of 90 degrees meet edge to edge and cover every direction around the light. The
// viewports, cubeDirections and cubeUps must keep the same face order, since one index selects
// from all three. Of the eight cells, (0, 0) and (2, 0) stay unused.
PointLightShadow::PointLightShadow()
    : LightShadow(std::make_shared<PerspectiveCamera>(90, 1, 0.5, 500)) {
    frameExtent.set(4, 2);
    viewportCount = 6;
    // Faces +X, -X, +Z, -Z, +Y, -Y laid out 4 x 2.
    viewports = {Vector4(2, 1, 1, 1), Vector4(0, 1, 1, 1), Vector4(3, 1, 1, 1),
                 Vector4(1, 1, 1, 1), Vector4(3, 0, 1, 1), Vector4(1, 0, 1, 1)};
}

const std::vector<Vector3>& PointLightShadow::cubeDirections() {
    static const std::vector<Vector3> directions = {Vector3(1, 0, 0), Vector3(-1, 0, 0),
                                                    Vector3(0, 0, 1), Vector3(0, 0, -1),
                                                    Vector3(0, 1, 0), Vector3(0, -1, 0)};
    return directions;
}

// The two vertical faces need an up along Z, because (0, 1, 0) would be parallel to their view
// direction and leave the camera's roll undefined.
const std::vector<Vector3>& PointLightShadow::cubeUps() {
    static const std::vector<Vector3> ups = {Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 0),
                                             Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1)};
    return ups;
}

void PointLightShadow::updateMatrices(const Light& light, int64_t viewportIndex) {
    if (viewportIndex < 0 || viewportIndex >= static_cast<int64_t>(cubeDirections().size())) {
        throw kit::RangeError("PointLightShadow.updateMatrices: viewport index " +
                              std::to_string(viewportIndex) + " is not 0 to 5");
    }
    Camera& shadowCamera = requireCamera();
    const double far = rangeFar(light, shadowCamera);
    if (far != shadowCamera.far()) {
        shadowCamera.setFar(far);
        shadowCamera.updateProjectionMatrix();
    }

    lightPositionWorld_.setFromMatrixPosition(light.matrixWorld);
    shadowCamera.position().copy(lightPositionWorld_);
    // One unit along the face's axis is enough, as only the direction matters: a light at (1, 2,
    // 3) looks at (2, 2, 3) for face 0.
    lookTarget_.copy(shadowCamera.position());
    lookTarget_.add(cubeDirections()[viewportIndex]);
    // Set before lookAt, which uses it to orient the camera.
    shadowCamera.upDirection().copy(cubeUps()[viewportIndex]);
    shadowCamera.lookAt(lookTarget_);
    shadowCamera.updateMatrixWorld(false);

    // This matrix only moves the light to the origin, so a world point becomes its offset from the
    // light: with the light at (0, 5, 0), the point (0, 2, 0) becomes (0, -3, 0). It is the same
    // for all six faces, unlike the frustum.
    shadowMatrix.makeTranslation(-lightPositionWorld_.x, -lightPositionWorld_.y,
                                 -lightPositionWorld_.z);

    projScreenMatrix_.multiplyMatrices(shadowCamera.projectionMatrix,
                                       shadowCamera.matrixWorldInverse);
    frustum.setFromProjectionMatrix(projScreenMatrix_);
}

} // namespace lib3d
