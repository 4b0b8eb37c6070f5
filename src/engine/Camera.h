#pragma once
// Camera: the engine's helpers for the scene camera (distinct from the 3D library's Camera). The
// camera's heading and pitch are kept here in degrees; its rotation is derived from them.
#include <memory>

namespace lib3d {
class Camera;
}

namespace engine {

class Camera {
public:
    // Keeps the scene camera, sets the eye height to 0.15 and keeps the view size.
    static void init(std::shared_ptr<lib3d::Camera> camera, double screenwidth,
                     double screenheight);
    // Stores the heading (degrees, not folded) and rebuilds the camera's rotation.
    static void setTurn(double turn);
    // Stores the pitch (degrees) and rebuilds the camera's rotation.
    static void setPitch(double pitch);
    // Rotation (pitch, -turn, 0) in radians, order "YXZ". kit::StateError before init.
    static void updateCamera();

    // The scene camera (null before init).
    static const std::shared_ptr<lib3d::Camera>& camera();
    static double& turn();
    static double& pitch();
    static double& cameraoffset();
    static double& screenwidth();
    static double& screenheight();
};

} // namespace engine
