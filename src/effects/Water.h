#pragma once
// A flat water surface that mixes a planar reflection and a planar refraction of the scene, made to
// ripple by two normal maps scrolling along a flow. Before the water is drawn, its step advances
// the flow, updates its screen matrix and runs the passes of its own refractor and, when the
// reflectivity is above 0, of its own mirror (both on the water's geometry, never in the scene);
// the shader samples the two pass textures at the water's screen position, distorted by the
// normals, and blends them with a Fresnel term, fogged last.
//
// Ownership: the water owns its mirror, refractor and material and the normal maps it loaded
// (not those passed in); `dispose` frees them. The set-up holds the water weakly.
#include "kit/Future.h"
#include "kit/Value.h"
#include "lib3d/core/Clock.h"
#include "lib3d/core/Lib3dMath.h"
#include "lib3d/objects/Mesh.h"

#include <memory>
#include <optional>
#include <vector>

namespace lib3d {
class Camera;
class Texture;
} // namespace lib3d

namespace effects {

class Reflector;
class Refractor;

struct WaterOptions {
    lib3d::Color color{1, 1, 1};
    int textureWidth = 512;
    int textureHeight = 512;
    double clipBias = 0;
    // Used without a flow map.
    lib3d::Vector2 flowDirection{1, 0};
    // Flow offset per second.
    double flowSpeed = 0.03;
    // Base reflectance; above 0 a mirror is made.
    double reflectivity = 0.02;
    // Repeat of the normal maps over the surface.
    double scale = 1;
    // A map with "uniforms", "vertexShader" and "fragmentShader"; none: the water's own.
    std::optional<kit::Map> shader{};
    // Per-point flow directions in red and green; replaces flowDirection.
    std::shared_ptr<lib3d::Texture> flowMap;
    // None: the bundle's two water normal maps are loaded.
    std::shared_ptr<lib3d::Texture> normalMap0;
    std::shared_ptr<lib3d::Texture> normalMap1;
};

class Water : public lib3d::Mesh {
public:
    static constexpr const char* kNormalMap0 = "assets/textures/water/Water_1_M_Normal.jpg";
    static constexpr const char* kNormalMap1 = "assets/textures/water/Water_2_M_Normal.jpg";

    // A water on the geometry whose set-up (`_init`) has started and is not waited for: until it
    // ends the water has no material and is not drawn.
    static std::shared_ptr<Water> create(std::shared_ptr<lib3d::BufferGeometry> geometry,
                                         WaterOptions options = {});
    // The bare mesh, without material and set-up.
    explicit Water(std::shared_ptr<lib3d::BufferGeometry> geometry);

    // The water's shader description, made on first use and kept in the effects state.
    static const kit::Map& waterShader();

    // Reads the options, loads missing normal maps, makes the mirror (reflectivity > 0) and the
    // refractor, the material and its uniforms, and installs the step. Stops after each wait when
    // the water is gone or disposed; fails with the loader's error when a map does not load.
    static kit::Future<void> _init(std::weak_ptr<Water> water, WaterOptions options);

    // Advances the two flow offsets by flowSpeed times the flow clock's delta.
    void updateFlow();
    // screenMatrix from the camera's projection and view and the water's world matrix.
    void updateTextureMatrix(const lib3d::Camera& camera);
    // The before-render step; nothing inside another surface's pass or once disposed.
    void beforeRender(const lib3d::BeforeRenderArgs& args);

    // Frees the mirror, the refractor, the material and the normal maps the water loaded; the
    // set-up stops if it is still running.
    void dispose() override;
    bool disposed() const { return disposed_; }

    double cycleLength = 0.15;
    double halfCycle = 0.075;
    double flowSpeed = 0.03;
    double reflectivity = 0.02;
    // Maps the water's local points to the viewing camera's [0, 1] screen square.
    std::shared_ptr<lib3d::Matrix4> screenMatrix = std::make_shared<lib3d::Matrix4>();
    // The flow clock reads the engine's wall clock.
    lib3d::Clock flowClock;
    // (offset0, offset1, halfCycle, scale), the material's "config".
    std::shared_ptr<lib3d::Vector4> config = std::make_shared<lib3d::Vector4>(0, 0.075, 0.075, 1);
    std::shared_ptr<Reflector> reflector;
    std::shared_ptr<Refractor> refractor;

private:
    std::vector<std::shared_ptr<lib3d::Texture>> loadedMaps_;
    bool disposed_ = false;
};

} // namespace effects
