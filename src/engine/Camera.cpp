/*
 * Keeps the scene camera's heading and pitch in degrees in the current World's state and derives
 * the camera's rotation from them. The setters rebuild the rotation at once, so init has to come
 * first; a value written through the references from turn() or pitch() shows after the next
 * updateCamera.
 */
#include "engine/Camera.h"

#include "engine/World.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"

namespace engine {

namespace {
constexpr double DEG2RAD = 0.017453292519943295;
CameraState& state() {
    return World::current().state.camera;
}
} // namespace

void Camera::init(std::shared_ptr<lib3d::Camera> camera, double screenwidth, double screenheight) {
    CameraState& s = state();
    s.camera = std::move(camera);
    s.cameraoffset = 0.15;
    s.screenwidth = screenwidth;
    s.screenheight = screenheight;
}

void Camera::setTurn(double turn) {
    state().turn = turn;
    updateCamera();
}

void Camera::setPitch(double pitch) {
    state().pitch = pitch;
    updateCamera();
}

void Camera::updateCamera() {
    CameraState& s = state();
    if (!s.camera) {
        throw kit::StateError("Camera.updateCamera before Camera.init");
    }
    // The heading is negated: turn 90 with pitch 0 gives a y rotation of about -1.571.
    s.camera->rotation() = lib3d::Euler(s.pitch * DEG2RAD, -s.turn * DEG2RAD, 0, "YXZ");
}

const std::shared_ptr<lib3d::Camera>& Camera::camera() {
    return state().camera;
}
double& Camera::turn() {
    return state().turn;
}
double& Camera::pitch() {
    return state().pitch;
}
double& Camera::cameraoffset() {
    return state().cameraoffset;
}
double& Camera::screenwidth() {
    return state().screenwidth;
}
double& Camera::screenheight() {
    return state().screenheight;
}

} // namespace engine
