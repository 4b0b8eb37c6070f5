/*
 * Renders rippling water in two stages. `create` returns a bare mesh at once, while the coroutine
 * `_init` loads the normal maps, builds the mirror, refractor and material, and finally installs
 * the render hook. From then on each draw enters `beforeRender`, which updates the screen matrix
 * and flow offsets and renders the surface passes with the water hidden, before the water's own
 * shader reads their textures. The matrix and the offsets reach the shader through objects shared
 * with its uniforms. `disposed_` links the stages: it stops a set-up still waiting as well as
 * later passes.
 */
#include "effects/Water.h"

#include "effects/EffectsState.h"
#include "effects/Reflector.h"
#include "effects/Refractor.h"
#include "effects/detail/SurfacePass.h"
#include "engine/World.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/renderers/shaders/UniformsLib.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/textures/Texture.h"

namespace effects {

namespace {

// `vCoord` is handed on undivided. The division by w has to happen per fragment, because dividing
// at the vertices would make the interpolated screen position wrong across a large tilted surface.
const char* const vertexShader = R"(#include <common>
#include <fog_pars_vertex>
#include <logdepthbuf_pars_vertex>

uniform mat4 textureMatrix;

varying vec4 vCoord;
varying vec2 vUv;
varying vec3 vToEye;

void main() {
	vUv = uv;
	vCoord = textureMatrix * vec4( position, 1.0 );
	vec4 worldPosition = modelMatrix * vec4( position, 1.0 );
	vToEye = cameraPosition - worldPosition.xyz;
	vec4 mvPosition = viewMatrix * worldPosition;
	gl_Position = projectionMatrix * mvPosition;
	#include <logdepthbuf_vertex>
	#include <fog_vertex>
})";

// config: (offset0, offset1, halfCycle, scale). The normal maps hold x in red, up in blue and the
// other horizontal axis in green.
const char* const fragmentShader = R"(#include <common>
#include <fog_pars_fragment>
#include <logdepthbuf_pars_fragment>

uniform sampler2D tReflectionMap;
uniform sampler2D tRefractionMap;
uniform sampler2D tNormalMap0;
uniform sampler2D tNormalMap1;
#ifdef USE_FLOWMAP
	uniform sampler2D tFlowMap;
#else
	uniform vec2 flowDirection;
#endif
uniform vec3 color;
uniform float reflectivity;
uniform vec4 config;

varying vec4 vCoord;
varying vec2 vUv;
varying vec3 vToEye;

// The unit vector of v, or the fallback where v has no length.
vec3 unitOr( vec3 v, vec3 fallback ) {
	float len = length( v );
	return len > 0.0 ? v / len : fallback;
}

void main() {
	#include <logdepthbuf_fragment>
	float offset0 = config.x;
	float offset1 = config.y;
	float halfCycle = config.z;
	float scale = config.w;

	vec3 toEye = unitOr( vToEye, vec3( 0.0, 1.0, 0.0 ) );

	#ifdef USE_FLOWMAP
		vec2 flow = texture2D( tFlowMap, vUv ).rg * 2.0 - 1.0;
	#else
		vec2 flow = flowDirection;
	#endif
	flow.x = -flow.x;

	vec4 colour0 = texture2D( tNormalMap0, vUv * scale + flow * offset0 );
	vec4 colour1 = texture2D( tNormalMap1, vUv * scale + flow * offset1 );
	float flowLerp = halfCycle != 0.0 ? abs( halfCycle - offset0 ) / halfCycle : 0.0;
	vec4 normalColour = mix( colour0, colour1, flowLerp );
	vec3 normal = unitOr( vec3( normalColour.r * 2.0 - 1.0, normalColour.b, normalColour.g * 2.0 - 1.0 ),
			vec3( 0.0, 1.0, 0.0 ) );

	// Two unit vectors can give a dot product just above 1.
	float theta = clamp( dot( toEye, normal ), 0.0, 1.0 );
	float rest = 1.0 - theta;
	float rest2 = rest * rest;
	float reflectance = reflectivity + ( 1.0 - reflectivity ) * ( rest2 * rest2 * rest );

	// Points in view have w > 0; only the eye itself has w = 0.
	vec3 coord = vCoord.w != 0.0 ? vCoord.xyz / vCoord.w : vec3( 0.5 );
	vec2 samplePoint = coord.xy + coord.z * normal.xz * 0.05;
	vec4 reflected = texture2D( tReflectionMap, vec2( 1.0 - samplePoint.x, samplePoint.y ) );
	vec4 refracted = texture2D( tRefractionMap, samplePoint );
	vec4 mixed = mix( refracted, reflected, reflectance );
	if ( reflectivity > 0.0 ) {
		gl_FragColor = vec4( color, 1.0 ) * mixed;
	} else {
		gl_FragColor = vec4( color, 0.0 ) + vec4( color, 1.0 ) * mixed;
	}

	#include <tonemapping_fragment>
	#include <colorspace_fragment>
	#include <fog_fragment>
})";

kit::Value record(kit::Value value) {
    return kit::Value(lib3d::Uniform::of(std::move(value)));
}

// The records left empty here are filled for each water in `_init`.
kit::Map buildShader() {
    kit::Map uniforms;
    uniforms.set("color", record({}));
    uniforms.set("reflectivity", record(0.0));
    for (const char* name :
         {"tReflectionMap", "tRefractionMap", "tNormalMap0", "tNormalMap1", "textureMatrix"}) {
        uniforms.set(name, record({}));
    }
    // With a half-cycle of 0 the shader sets its blend weight to 0 instead of dividing by it.
    uniforms.set("config", record(kit::Value(std::make_shared<lib3d::Vector4>(0, 0, 0, 1))));
    kit::Map map;
    map.set("uniforms", kit::Value(std::move(uniforms)));
    map.set("vertexShader", std::string(vertexShader));
    map.set("fragmentShader", std::string(fragmentShader));
    return map;
}

// The next normal map: the given one, or the bundle's image loaded and remembered as the water's.
kit::Future<std::shared_ptr<lib3d::Texture>> normalMap(std::shared_ptr<lib3d::Texture> given,
                                                       const char* path) {
    // A given map comes back as the same pointer, by which `load` in `_init` tells it from a map
    // the water has to free.
    if (given) {
        co_return given;
    }
    co_return co_await lib3d::loaders::TextureLoader().loadAsync(std::string(path));
}

} // namespace

const kit::Map& Water::waterShader() {
    auto& s = Effects::state().waterShader;
    if (!s) {
        s = buildShader();
    }
    return *s;
}

std::shared_ptr<Water> Water::create(std::shared_ptr<lib3d::BufferGeometry> geometry,
                                     WaterOptions options) {
    // The water must already belong to a shared pointer, since the set-up takes a weak one. A
    // caller that drops the water during the loads therefore ends the set-up as well.
    auto water = std::make_shared<Water>(std::move(geometry));
    // Not waited for: the water shows once its set-up ends; a failure reports itself.
    (void)_init(water, std::move(options));
    return water;
}

Water::Water(std::shared_ptr<lib3d::BufferGeometry> geometry)
    : lib3d::Mesh(std::move(geometry)), flowClock(engine::World::current().clock()) {
    type = "Water";
}

kit::Future<void> Water::_init(std::weak_ptr<Water> weak, WaterOptions options) {
    // Returns a strong pointer, so the water cannot vanish between the check and its use, or null
    // once it is gone or disposed.
    auto alive = [&weak]() -> std::shared_ptr<Water> {
        auto water = weak.lock();
        return water && !water->disposed_ ? water : nullptr;
    };
    if (!alive()) {
        co_return;
    }
    // Taken by value before the first wait, so that no reference into the effects state is held
    // while the set-up is suspended.
    const kit::Map shader = options.shader ? *options.shader : waterShader();

    // Each map loaded here is the water's to free, also when the water is gone by then.
    std::vector<std::shared_ptr<lib3d::Texture>> loaded;
    // Capturing by reference works because each call is awaited at once, while this closure and
    // `loaded` still live in the frame of `_init`.
    auto load = [&](std::shared_ptr<lib3d::Texture> given,
                    const char* path) -> kit::Future<std::shared_ptr<lib3d::Texture>> {
        auto texture = co_await normalMap(given, path);
        if (texture != given) {
            loaded.push_back(texture);
        }
        co_return texture;
    };
    auto normalMap0 = co_await load(options.normalMap0, kNormalMap0);
    // The pointer from this check is dropped immediately, so the water can still be destroyed
    // while the second map loads.
    if (!alive()) {
        for (auto& t : loaded) {
            t->dispose();
        }
        co_return;
    }
    auto normalMap1 = co_await load(options.normalMap1, kNormalMap1);
    // Kept until the end of the set-up. No wait follows, so one check covers everything below.
    auto water = alive();
    if (!water) {
        for (auto& t : loaded) {
            t->dispose();
        }
        co_return;
    }
    // From here `dispose` frees the maps; up to this point the early exits had to.
    water->loadedMaps_ = std::move(loaded);

    water->flowSpeed = options.flowSpeed;
    water->reflectivity = options.reflectivity;
    // Half of `cycleLength`; `updateFlow` needs the two offsets to stay half a cycle apart.
    water->halfCycle = 0.075;

    const ReflectorOptions surfaceOptions{.textureWidth = options.textureWidth,
                                          .textureHeight = options.textureHeight,
                                          .clipBias = options.clipBias};
    if (options.reflectivity > 0) {
        water->reflector = std::make_shared<Reflector>(water->geometry, surfaceOptions);
        // `beforeRender` copies the water's world matrix into the mirror, so it must not compose
        // one from its own position. The same goes for the refractor.
        water->reflector->matrixAutoUpdate = false;
    }
    water->refractor = std::make_shared<Refractor>(water->geometry, surfaceOptions);
    water->refractor->matrixAutoUpdate = false;

    kit::Map parameters;
    parameters.set("transparent", true);
    parameters.set("fog", true);
    auto material = detail::surfaceMaterial(shader, std::move(parameters));
    // Replaces the material's whole uniform set, so it has to come before the values set below.
    // The fog records are needed because the material has fog switched on.
    material->uniforms =
            lib3d::mergeUniforms({*lib3d::UniformsLib().find("fog"), material->uniforms});
    // The shader declares either `tFlowMap` or `flowDirection`, depending on this define, so the
    // define and the uniform must be chosen together. Defines the material already has are kept.
    if (options.flowMap) {
        kit::Map defines = material->defines.value_or(kit::Map{});
        defines.set("USE_FLOWMAP", std::string());
        material->defines = std::move(defines);
        detail::setUniformValue(*material, "tFlowMap", kit::Value(options.flowMap));
    } else {
        detail::setUniformValue(
                *material, "flowDirection",
                kit::Value(std::make_shared<lib3d::Vector2>(options.flowDirection)));
    }
    // The shader's coordinates run past 1 through the scale and the flow offset, so the maps have
    // to repeat. This also changes the wrapping of maps the caller passed in.
    for (const auto& map : {normalMap0, normalMap1}) {
        map->wrapS = lib3d::RepeatWrapping;
        map->wrapT = lib3d::RepeatWrapping;
        map->setNeedsUpdate(true);
    }
    water->config->set(0, water->halfCycle, water->halfCycle, options.scale * 1.0);
    detail::setUniformValue(*material, "color",
                            kit::Value(std::make_shared<lib3d::Color>(options.color)));
    // Base of the Fresnel term. With 0.02, looking straight down reflects 0.02; at a cosine of 0.5
    // it is 0.02 + 0.98 * 0.03125, about 0.05; at a grazing angle it reaches 1.
    detail::setUniformValue(*material, "reflectivity", options.reflectivity);
    detail::setUniformValue(*material, "tReflectionMap",
                            water->reflector ? kit::Value(water->reflector->renderTarget->texture)
                                             : kit::Value());
    detail::setUniformValue(*material, "tRefractionMap",
                            kit::Value(water->refractor->renderTarget->texture));
    detail::setUniformValue(*material, "tNormalMap0", kit::Value(normalMap0));
    detail::setUniformValue(*material, "tNormalMap1", kit::Value(normalMap1));
    // The uniforms share `screenMatrix` and `config` with the water, which changes both in place
    // for each draw. Pointing either member at a new object would cut the shader off from the
    // updates.
    detail::setUniformValue(*material, "textureMatrix", kit::Value(water->screenMatrix));
    detail::setUniformValue(*material, "config", kit::Value(water->config));
    water->material = kit::Value(std::static_pointer_cast<lib3d::Material>(material));

    // A raw pointer, because a shared one stored in the water's own hook would keep the water
    // alive for good.
    Water* self = water.get();
    water->onBeforeRender() = [self](const lib3d::BeforeRenderArgs& args) {
        self->beforeRender(args);
    };
}

void Water::updateFlow() {
    // `getDelta` measures from its previous call, so calling this twice in a frame does not double
    // the flow.
    const double delta = flowClock.getDelta();
    lib3d::Vector4& c = *config;
    // At the default speed of 0.03 a cycle of 0.15 takes 5 seconds. The shader weighs the second
    // map by |halfCycle - offset0| / halfCycle: 1 at offset 0, 0.2 at 0.06, 0 at 0.075 and 1 again
    // at 0.15. Each map thus jumps back to its start just when its weight is 0. At offset0 = 0.09
    // the second offset is 0.165 and wraps to 0.015.
    double offset0 = c.x.toDouble() + flowSpeed * delta;
    double offset1 = offset0 + halfCycle;
    if (offset0 >= cycleLength) {
        offset0 = 0;
        offset1 = halfCycle;
    } else if (offset1 >= cycleLength) {
        offset1 -= cycleLength;
    }
    c.x = offset0;
    c.y = offset1;
}

void Water::updateTextureMatrix(const lib3d::Camera& camera) {
    detail::textureMatrixOf(*screenMatrix, camera.projectionMatrix, camera.matrixWorldInverse,
                            matrixWorld);
}

void Water::beforeRender(const lib3d::BeforeRenderArgs& args) {
    auto* camera = lib3d::as<lib3d::Camera>(args.camera);
    // The refractor is missing until the set-up has made it. The surface-pass test keeps a water
    // seen in another surface's pass from starting passes within that pass.
    if (camera == nullptr || detail::insideSurfacePass() || !refractor || disposed_) {
        return;
    }
    // Computed for each render, not once a frame, because every camera sees the water at a
    // different place on its screen.
    updateTextureMatrix(*camera);
    updateFlow();

    // Puts back the visibility the water had, also when a pass throws.
    struct Show {
        Water& water;
        bool visible;
        ~Show() { water.visible = visible; }
    } show{*this, visible};
    // The passes must not draw the water itself, whose material samples the very textures they
    // render into.
    visible = false;

    // Neither surface is in the scene, so nothing else brings its world matrix up to date; the
    // copies must precede the passes.
    if (reflector) {
        reflector->matrixWorld.copy(matrixWorld);
    }
    refractor->matrixWorld.copy(matrixWorld);
    // The member decides whether the pass runs; the shader keeps the value `_init` put in its
    // uniform. Raising it from 0 later creates no mirror.
    if (reflectivity > 0 && reflector) {
        reflector->beforeRender(args);
    }
    refractor->beforeRender(args);
}

void Water::dispose() {
    // Set first, so that a set-up still waiting for a map stops at its next check and frees what
    // it loaded.
    disposed_ = true;
    if (reflector) {
        reflector->dispose();
    }
    if (refractor) {
        refractor->dispose();
    }
    // Null when the water is disposed before its set-up has assigned a material.
    if (auto m = material.get<lib3d::Material>()) {
        m->dispose();
    }
    for (auto& t : loadedMaps_) {
        t->dispose();
    }
    // Emptied so that a second call does not dispose the same maps again.
    loadedMaps_.clear();
}

} // namespace effects
