#pragma once
// A flame drawn as a volume: every frame an invisible 2 x 4 x 2 box is cut into polygons facing the
// viewer, 0.5 apart, each vertex carrying a texture coordinate in the unit cube; the flame shader
// turns those into a flickering flame (a profile looked up by distance from the axis and height,
// the height disturbed by scrolling noise). Drawn additively from both sides. The owner awaits
// `init`, places the mesh and registers the fire with the engine's updateables.
#include "effects/FireSlicer.h"
#include "engine/Config.h"
#include "kit/Future.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Vector3.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {
class BufferGeometry;
class Camera;
class Mesh;
class Object3D;
class ShaderMaterial;
class Texture;
} // namespace lib3d

namespace effects {

class VolumetricFire : public engine::ConfigFire {
public:
    struct Options {
        std::optional<lib3d::math::Color> color;
    };

    static const std::string vertexShaderSource;
    static const std::string fragmentShaderSource;
    static constexpr const char* kNoisePath = "assets/textures/fire/nzw.png";
    static constexpr const char* kProfilePath = "assets/textures/fire/firetex.png";
    // The noise texture's period; time is uploaded modulo it, which keeps the image.
    static constexpr double kTimePeriod = 61;

    explicit VolumetricFire(std::shared_ptr<lib3d::Camera> camera, Options options = {});

    // Builds the geometry and material and the mesh; fails with the texture loader's error.
    kit::Future<void> init();
    // The flame's material, loading the shared textures when the effects state lacks them.
    kit::Future<std::shared_ptr<lib3d::ShaderMaterial>> initMaterial();

    // Registers with the engine the maker of the configured scenery's fires: a fire for the given
    // camera, initialised. Called at start-up; the engine's reset forgets it.
    static void registerFactory();
    static kit::Future<std::shared_ptr<engine::ConfigFire>>
    create(std::shared_ptr<lib3d::Camera> camera);

    // The drawable (a Mesh); kit::StateError before init has completed.
    std::shared_ptr<lib3d::Object3D> mesh() const override;

    // Ignores delta. Nothing before init or while the mesh's own visible flag is false.
    void update(double delta, double elapsed) override;
    void updateViewVector();
    void slice();
    void updateGeometry();

    // Frees the fire's geometry and material; the shared textures stay with the effects state.
    void dispose();

    std::shared_ptr<lib3d::Camera> camera;
    const lib3d::math::Vector3& viewVector() const { return viewVector_; }
    const FireSlicing& slicing() const { return slicing_; }
    // The tint the material's "flamingcolor" holds (the same object).
    const std::shared_ptr<lib3d::math::Vector3>& color() const { return color_; }

private:
    std::shared_ptr<lib3d::math::Vector3> color_;
    lib3d::math::Vector3 viewVector_;
    FireSlicing slicing_;
    std::shared_ptr<lib3d::BufferGeometry> geometry_;
    std::shared_ptr<lib3d::ShaderMaterial> material_;
    std::shared_ptr<lib3d::Mesh> mesh_;
    bool reportedBroken_ = false;
};

} // namespace effects
