#pragma once
// Camera: a scene node that holds a view (the inverse of its world matrix, kept in step by every
// world update) and a projection. The plain camera has no projection of its own; the perspective
// and orthographic kinds build one. Held by shared_ptr like every node; a shadow owns its camera.
//
// Projection values that a kind's constructor gives (fov, aspect, near, far, the orthographic
// extents) are unset on a plain camera: reading one before it is set throws kit::StateError.
#include "kit/Value.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Vector4.h"

#include <optional>
#include <string>

namespace lib3d {

class Camera : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Camera;
    Camera();
    ~Camera() override = default;

    Matrix4 matrixWorldInverse;
    Matrix4 projectionMatrix;
    Matrix4 projectionMatrixInverse;
    double zoom = 1;
    double focus = 10;
    double filmGauge = 35;
    double filmOffset = 0;
    // No operation sets it and the projections do not read it.
    std::optional<kit::Map> view;

    double fov() const { return read(fov_, "fov"); }
    double aspect() const { return read(aspect_, "aspect"); }
    double near() const { return read(near_, "near"); }
    double far() const { return read(far_, "far"); }
    double left() const { return read(left_, "left"); }
    double right() const { return read(right_, "right"); }
    double top() const { return read(top_, "top"); }
    double bottom() const { return read(bottom_, "bottom"); }
    bool hasFov() const { return fov_.has_value(); }
    bool hasNear() const { return near_.has_value(); }
    bool hasLeft() const { return left_.has_value(); }
    // No operation of the scene model sets it.
    const Vector4& viewport() const;

    // Setters change the value only; the caller then calls updateProjectionMatrix().
    Camera& setFov(double v) {
        fov_ = v;
        return *this;
    }
    Camera& setAspect(double v) {
        aspect_ = v;
        return *this;
    }
    Camera& setNear(double v) {
        near_ = v;
        return *this;
    }
    Camera& setFar(double v) {
        far_ = v;
        return *this;
    }
    Camera& setLeft(double v) {
        left_ = v;
        return *this;
    }
    Camera& setRight(double v) {
        right_ = v;
        return *this;
    }
    Camera& setTop(double v) {
        top_ = v;
        return *this;
    }
    Camera& setBottom(double v) {
        bottom_ = v;
        return *this;
    }
    Camera& setViewport(const Vector4& v) {
        viewport_ = v;
        return *this;
    }

    // Both run the node's update and then refresh matrixWorldInverse.
    void updateMatrixWorld(bool force = false) override;
    void updateWorldMatrix(bool updateParents, bool updateChildren) override;

    // The plain camera only prints " Camera.updateProjectionMatrix "; the kinds rebuild their
    // projection.
    virtual void updateProjectionMatrix();

    // The node's copy (children cloned when recursive), then the three matrices. `source` must be a
    // camera (TypeError otherwise; nothing is copied then).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    // A new plain Camera copied from this one; children are always cloned, whatever `recursive`
    // says.
    Ptr clone(bool recursive = true) const override;

private:
    double read(const std::optional<double>& v, const char* name) const;

    std::optional<double> fov_;
    std::optional<double> near_;
    std::optional<double> far_;
    std::optional<double> aspect_;
    std::optional<double> left_;
    std::optional<double> right_;
    std::optional<double> top_;
    std::optional<double> bottom_;
    std::optional<Vector4> viewport_;
};

// Turns a point in the camera's normalised device coordinates into world space: through the inverse
// projection, then the camera's world matrix. Returns `v`.
Vector3& unproject(Vector3& v, const Camera& camera);

} // namespace lib3d
