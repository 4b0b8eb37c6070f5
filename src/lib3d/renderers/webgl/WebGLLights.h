#pragma once
// WebGLLights: the light uniform values of one render state. `setup` turns the frame's lights into
// per-kind record lists (shadow casters first, colours scaled by intensity and pi, ambient summed),
// `setupView` moves positions and directions into the view space of a scene pass. Every list of the
// state and every record inside one is made once and then changed in place: material uniform
// records hold these very lists, so in-place writes are what reach the shaders. Only a change of
// the light counts takes a new `version`, which makes the program binding look at programs again;
// point and spot lights are counted in steps (LightCountSteps), the entries past the lit lights
// holding black records. One per render state; records per light live as long as it does.
#include "kit/Value.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/renderers/webgl/UniformStruct.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lib3d {

class Camera;
class Light;
class Texture;
class WebGLCapabilities;

// The uniform record of a directional light ("direction", "color").
class DirectionalLightUniforms final : public UniformStruct {
public:
    kit::Value member(std::string_view name) override;

    math::Vector3 direction;
    math::Color color{0, 0, 0};
};

// The uniform record of a spot light.
class SpotLightUniforms final : public UniformStruct {
public:
    kit::Value member(std::string_view name) override;

    math::Vector3 position;
    math::Vector3 direction;
    math::Color color{0, 0, 0};
    double distance = 0;
    double coneCos = 0;
    double penumbraCos = 0;
    double decay = 0;
};

// The uniform record of a point light.
class PointLightUniforms final : public UniformStruct {
public:
    kit::Value member(std::string_view name) override;

    math::Vector3 position;
    math::Color color{1, 1, 1};
    double distance = 0;
    double decay = 0;
};

// The shadow uniform record of a light. Directional and spot shadows have the first four members,
// point shadows the camera range too; a record made for a light of any other type has no members.
class LightShadowUniforms final : public UniformStruct {
public:
    enum class Kind { None, Plain, Point };
    explicit LightShadowUniforms(Kind kind) : kind(kind) {}

    kit::Value member(std::string_view name) override;

    const Kind kind;
    double shadowBias = 0;
    double shadowNormalBias = 0;
    double shadowRadius = 1;
    // The light shadow's own map size once `setup` has seen the light cast a shadow.
    std::shared_ptr<math::Vector2> shadowMapSize = std::make_shared<math::Vector2>(0, 0);
    double shadowCameraNear = 1;
    double shadowCameraFar = 1000;
};

// Per-light uniform records by light id, made on the first request from the light's type:
// "DirectionalLight", "SpotLight" or "PointLight"; null for any other type.
class UniformsCache {
public:
    std::shared_ptr<UniformStruct> get(const Light& light);

    std::unordered_map<int64_t, std::shared_ptr<UniformStruct>> lights;
};

// Per-light shadow records by light id, made on the first request (a record without members for a
// type that casts no shadow).
class ShadowUniformsCache {
public:
    std::shared_ptr<LightShadowUniforms> get(const Light& light);

    std::unordered_map<int64_t, std::shared_ptr<LightShadowUniforms>> lights;
};

// The eight light counts the programs are built for (the point and spot ones in steps); -1 in a
// state that has seen no setup.
struct LightCounts {
    int64_t directionalLength = -1;
    int64_t pointLength = -1;
    int64_t spotLength = -1;
    int64_t rectAreaLength = -1;
    int64_t hemiLength = -1;
    int64_t numDirectionalShadows = -1;
    int64_t numPointShadows = -1;
    int64_t numSpotShadows = -1;

    bool operator==(const LightCounts&) const = default;
};

// The light values of one render state. Each list is a kit::SharedList, made once and never
// replaced; the record lists hold UniformStruct records, the shadow-map lists textures (null for a
// map not made yet), the shadow-matrix lists each light shadow's own matrix.
struct LightState {
    LightState();

    // The counter every light state takes its versions from, for the whole process; tests reset
    // it and compare differences. A state never set up has version 0, which no setup hands out:
    // else the process's first counts and no counts at all would pass for one light state, and a
    // material drawn under both (a shadow pass runs before the frame's setup) would keep a
    // program chosen for the other.
    static constexpr int64_t kFirstVersion = 1;
    static int64_t nextVersion;
    static void resetVersionCounter() { nextVersion = kFirstVersion; }

    int64_t version = 0;
    LightCounts hash;
    std::shared_ptr<kit::SharedList> ambient;     // r, g, b as reals
    std::shared_ptr<kit::SharedList> probe;       // nine Vector3, always zero
    std::shared_ptr<kit::SharedList> directional; // DirectionalLightUniforms
    std::shared_ptr<kit::SharedList> directionalShadow;
    std::shared_ptr<kit::SharedList> directionalShadowMap;
    std::shared_ptr<kit::SharedList> directionalShadowMatrix;
    std::shared_ptr<kit::SharedList> spot; // SpotLightUniforms
    std::shared_ptr<kit::SharedList> spotShadow;
    std::shared_ptr<kit::SharedList> spotShadowMap;
    std::shared_ptr<kit::SharedList> spotShadowMatrix;
    std::shared_ptr<kit::SharedList> rectArea; // always empty
    std::shared_ptr<kit::SharedList> point;    // PointLightUniforms
    std::shared_ptr<kit::SharedList> pointShadow;
    std::shared_ptr<kit::SharedList> pointShadowMap;
    std::shared_ptr<kit::SharedList> pointShadowMatrix;
    std::shared_ptr<kit::SharedList> hemi; // always empty
    // The point and spot lights lit, as ints: the shaders stop at them, short of the black entries
    // that the counts in steps add.
    std::shared_ptr<kit::SharedList> lit;
    // The point and spot entries the arrays hold, lit or not: the stop of a shader material that
    // does not supply `litLights` itself, whose loops then run over every light it declares.
    std::shared_ptr<kit::SharedList> declared;
    std::shared_ptr<Texture> rectAreaLTC1;
    std::shared_ptr<Texture> rectAreaLTC2;
};

// How the point and spot light counts that programs are built for follow the lit lights. Lights
// that show and hide as the viewer walks (hidden by distance, lit by night) would otherwise change
// the program of every lit material, and link one, at each count they reach. A kind's count is its
// lit lights' count rounded up to the kind's step, kept as it was while the lit count stays within
// one step below it (with `hold`); a kind without a lit light counts 0. The entries past the lit
// lights are black and add nothing to a pixel; the built-in programs stop short of them (at
// LightState::lit), except in a kind with shadows, where each costs a fragment what a lit one does.
// Steps of 1 without `hold` count the lit lights exactly.
struct LightCountSteps {
    // Torches hidden by distance come and go by the handful.
    int64_t point = 4;
    // A spot entry costs the most (its cone), and spot lights come and go one at a time.
    int64_t spot = 1;
    bool hold = true;
};

class WebGLLights {
public:
    explicit WebGLLights(std::shared_ptr<WebGLCapabilities> capabilities = nullptr);

    // Sorts `lights` in place, shadow casters first, and fills the state. Ambient, directional,
    // point and spot lights are known; any other type throws kit::ArgumentError
    // " WebGLLigts type: <type> is not support ..... ", after the lights before it were written
    // and with counts and version as they were. A light that casts a shadow without having one,
    // or a directional or spot light without a target, throws kit::StateError.
    void setup(std::vector<std::shared_ptr<Light>>& lights);
    // Rewrites positions and directions in the view space of `camera`; `lights` is the list
    // `setup` sorted. kit::StateError when the state holds fewer records than the list asks for.
    void setupView(const std::vector<std::shared_ptr<Light>>& lights, const Camera& camera);

    // How the point and spot light counts follow the lit lights: the renderer hands its own
    // (WebGLRenderer::lightCountSteps) to the state before each setup.
    LightCountSteps countSteps;

    LightState state;
    UniformsCache cache;
    ShadowUniformsCache shadowCache;
    math::Vector3 vector3;
    math::Matrix4 matrix4;
    math::Matrix4 matrix42;
    std::shared_ptr<WebGLCapabilities> capabilities;
    // The records of the entries past the lit lights.
    std::shared_ptr<PointLightUniforms> unlitPoint = std::make_shared<PointLightUniforms>();
    std::shared_ptr<SpotLightUniforms> unlitSpot = std::make_shared<SpotLightUniforms>();
};

} // namespace lib3d
