/*
 * Draws the scene from each light's point of view into that light's shadow map. The render method
 * fits the map to the texture limit, clears it once, then for each viewport updates the shadow's
 * matrices, copies its frustum into _cullFrustum and walks the scene with renderObject. The walk
 * tests objects against that member and asks getDepthMaterial for a shared material just before
 * each draw. The size, frustum and material members are scratch state reused from light to light,
 * so a value must be set before the step that reads it.
 */
#include "lib3d/renderers/webgl/WebGLShadowMap.h"

#include "kit/Checked.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/objects/FrustumCulling.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLGeometries.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <string>

namespace lib3d {

namespace {

// The variance blur: a full-screen triangle passed straight through.
const char* const kVsmVertex = R"(void main() {
	gl_Position = vec4( position, 1.0 );
}
)";

// Averages VSM_SAMPLES texels of "shadow_pass" across "radius" pixels, vertically from a packed
// depth map, or (HORIZONTAL_PASS) horizontally from the packed (mean, deviation) pairs of the
// vertical pass; writes the new (mean, deviation) pair.
const char* const kVsmFragment = R"(uniform sampler2D shadow_pass;
uniform vec2 resolution;
uniform float radius;

#include <packing>

void main() {
	const float samples = float( VSM_SAMPLES );
	float mean = 0.0;
	float squared_mean = 0.0;
	float uvStride = samples <= 1.0 ? 0.0 : 2.0 / ( samples - 1.0 );
	float uvStart = samples <= 1.0 ? 0.0 : - 1.0;
	for ( float i = 0.0; i < samples; i ++ ) {
		float uvOffset = uvStart + i * uvStride;
		#ifdef HORIZONTAL_PASS
			vec2 distribution = unpackRGBATo2Half( texture2D( shadow_pass, ( gl_FragCoord.xy + vec2( uvOffset, 0.0 ) * radius ) / resolution ) );
			mean += distribution.x;
			squared_mean += distribution.y * distribution.y + distribution.x * distribution.x;
		#else
			float depth = unpackRGBAToDepth( texture2D( shadow_pass, ( gl_FragCoord.xy + vec2( 0.0, uvOffset ) * radius ) / resolution ) );
			mean += depth;
			squared_mean += depth * depth;
		#endif
	}
	mean = mean / samples;
	squared_mean = squared_mean / samples;
	float std_dev = sqrt( max( squared_mean - mean * mean, 0.0 ) );
	gl_FragColor = pack2HalfToRGBA( vec2( mean, std_dev ) );
}
)";

// A target of packed values, read texel by texel.
std::shared_ptr<WebGLRenderTarget> packedTarget(int width, int height) {
    // A packed value is spread over the four colour channels. Linear filtering would mix the
    // channels of neighbouring texels one by one, which does not give a value between the two, so
    // both filters are nearest.
    auto options = std::make_shared<WebGLRenderTargetOptions>();
    options->minFilter = NearestFilter;
    options->magFilter = NearestFilter;
    options->format = RGBAFormat;
    return std::make_shared<WebGLRenderTarget>(width, height, options);
}

// An object that fails this test is not drawn itself, but renderObject still goes on to its
// children.
bool drawsIntoShadows(const Object3D& object) {
    return object.isMesh() || as<Line>(&object) || as<Points>(&object);
}

} // namespace

// The scope member refers to this same object, so scope.enabled and enabled are one field. Copying
// is deleted in the class, which keeps that reference from pointing at another instance.
WebGLShadowMap::WebGLShadowMap(WebGLRenderer& renderer, std::shared_ptr<WebGLObjects> objects,
                               std::shared_ptr<WebGLCapabilities> capabilities)
    : scope(*this), renderer(renderer), objects(std::move(objects)),
      capabilities(std::move(capabilities)) {
    _depthMaterial =
            std::make_shared<MeshDepthMaterial>(kit::Map{{"depthPacking", RGBADepthPacking}});
    _distanceMaterial = std::make_shared<MeshDistanceMaterial>();
    // With 8 samples the shader steps its offset by 2 / 7, from -1 through -5/7 up to 1; a radius
    // of 4 then reads from 4 pixels below to 4 pixels above the texel. The texture, resolution and
    // radius given here are placeholders that vsmPass overwrites before each blur.
    _vsmVerticalMaterial = std::make_shared<ShaderMaterial>(kit::Map{
            {"defines", kit::Map{{"VSM_SAMPLES", int64_t{8}}}},
            {"uniforms",
             kit::Map{{"shadow_pass", kit::Map{{"value", kit::Value()}}},
                      {"resolution",
                       kit::Map{{"value", kit::Value(std::make_shared<math::Vector2>(0, 0))}}},
                      {"radius", kit::Map{{"value", 4.0}}}}},
            {"vertexShader", kVsmVertex},
            {"fragmentShader", kVsmFragment}});
    _vsmHorizontalMaterial =
            std::static_pointer_cast<ShaderMaterial>(_vsmVerticalMaterial->clone());
    if (!_vsmHorizontalMaterial->defines) {
        _vsmHorizontalMaterial->defines.emplace();
    }
    // Both passes share one fragment text. This define switches the clone to the branch that steps
    // sideways and unpacks (mean, deviation) pairs instead of depths.
    _vsmHorizontalMaterial->defines->set("HORIZONTAL_PASS", int64_t{1});
    _fullScreenTriangle = std::make_shared<BufferGeometry>();
    // The corners (-1, -1), (3, -1) and (-1, 3) put the long edge through (1, 1), so a single
    // triangle covers the whole clip square. The vertex shader passes them on unchanged, so no
    // camera matrix affects them.
    _fullScreenTriangle->setAttribute(
            "position", std::make_shared<Float32BufferAttribute>(
                                zgl::Float32Array::from({-1, -1, 0.5, 3, -1, 0.5, -1, 3, 0.5}), 3));
    _fullScreenMesh = std::make_shared<Mesh>(_fullScreenTriangle, kit::Value(_vsmVerticalMaterial));
    // The member is named through this because the parameter of the same name has been moved from.
    _maxTextureSize = this->capabilities->maxTextureSize;
}

WebGLShadowMap::~WebGLShadowMap() = default;

void WebGLShadowMap::setProperty(std::string_view name, const kit::Value& value) {
    if (name != "needsUpdate") {
        throw kit::TypeError("WebGLShadowMap has no settable property " + std::string(name));
    }
    if (value.kind() != kit::Value::Kind::Bool) {
        throw kit::TypeError("WebGLShadowMap.needsUpdate takes a bool, not a " + value.typeName());
    }
    needsUpdate = value.asBool();
}

void WebGLShadowMap::render(const std::vector<std::shared_ptr<Light>>& shadowLights,
                            Object3D& scene, const Camera& camera) {
    // With autoUpdate off, a pass runs only when needsUpdate has been set. Returning here leaves
    // that request standing, for instance when there are no lights yet.
    if (!scope.enabled || (!scope.autoUpdate && !scope.needsUpdate) || shadowLights.empty()) {
        return;
    }

    // The caller's target, face and level are selected again however the pass ends.
    struct RestoreTarget {
        WebGLRenderer& renderer;
        std::shared_ptr<RenderTarget> target;
        int face;
        int mip;
        ~RestoreTarget() { renderer.setRenderTarget(target, face, mip); }
    } restore{renderer, renderer.getRenderTarget(), renderer._currentActiveCubeFace,
              renderer._currentActiveMipmapLevel};

    WebGLState& state = *renderer.state;
    // Blending would combine packed channels of two casters into a depth that belongs to neither.
    state.setBlending(NoBlending);
    WebGLState::Buffers buffers = state.buffers();
    // White is the far end of the packed range, so texels no caster covers read as farthest away.
    buffers.color.setClear(1, 1, 1, 1, false);
    buffers.depth.setTest(true);
    state.setScissorTest(false);

    for (const std::shared_ptr<Light>& light : shadowLights) {
        if (!light || !light->shadow) {
            continue;
        }
        LightShadow& shadow = *light->shadow;
        // A light without a shadow is skipped above, but a shadow without a camera is an error,
        // since the matrices, the culling and the draws all go through it.
        if (!shadow.camera) {
            throw kit::StateError("WebGLShadowMap.render: the shadow of light " + light->name +
                                  " has no camera");
        }
        // The target holds the whole grid of tiles, the tile size one view. A 2048 x 2048 map size
        // with a 4 x 2 frame extent asks for 8192 x 4096.
        _targetSize.copy(shadow.mapSize).multiply(shadow.frameExtent);
        _tileSize.copy(shadow.mapSize);
        // Each axis is limited on its own. With a limit of 4096 the example's tile width becomes
        // floor(4096 / 4) = 1024 and the target 4096 wide, while the height of 4096 just fits and
        // keeps its 2048 tiles. Rounding down keeps the grid within the limit. The smaller size is
        // written back to the shadow, so later passes start from it and the blur divides by the
        // real size.
        if (_targetSize.x > _maxTextureSize) {
            _tileSize.x = std::floor(_maxTextureSize / shadow.frameExtent.x);
            _targetSize.x = _tileSize.x * shadow.frameExtent.x;
            shadow.mapSize.x = _tileSize.x;
        }
        if (_targetSize.y > _maxTextureSize) {
            _tileSize.y = std::floor(_maxTextureSize / shadow.frameExtent.y);
            _targetSize.y = _tileSize.y * shadow.frameExtent.y;
            shadow.mapSize.y = _tileSize.y;
        }

        if (!shadow.map) {
            auto map = packedTarget(static_cast<int>(kit::toInt(_targetSize.x)),
                                    static_cast<int>(kit::toInt(_targetSize.y)));
            map->texture->name = light->name + ".shadowMap";
            shadow.map = map;
            shadow.camera->updateProjectionMatrix();
        }

        renderer.setRenderTarget(shadow.map);
        // One clear serves all tiles of the light; clearing inside the viewport loop would wipe
        // the tiles already drawn.
        renderer.clear();

        for (int64_t vp = 0; vp < shadow.viewportCount; ++vp) {
            const math::Vector4& v = shadow.viewports.at(static_cast<size_t>(vp));
            // Viewports are stored in tile units. With 512 x 512 tiles, (2, 1, 1, 1) becomes a 512
            // x 512 area starting at (1024, 512).
            _tileViewport.set(_tileSize.x * v.x, _tileSize.y * v.y, _tileSize.x * v.z,
                              _tileSize.y * v.w);
            state.viewport(_tileViewport);
            shadow.updateMatrices(*light, vp);
            // Copied after updateMatrices, so that the walk culls against this viewport's view and
            // not the one before.
            _cullFrustum = shadow.frustum;
            renderObject(scene, camera, shadow.camera, *light);
        }
        // Point lights compare distances directly, variance shadows or not.
        if (scope.type == VSMShadowMap && !as<PointLight>(light.get())) {
            vsmPass(shadow, shadow.camera);
        }
        shadow.needsUpdate = false;
    }
    // Reached only when every light has been handled: a pass ended by an exception keeps its
    // request for the next call.
    scope.needsUpdate = false;
}

void WebGLShadowMap::vsmPass(LightShadow& shadow, const std::shared_ptr<Camera>& camera) {
    const auto& map = shadow.map;
    // The second map must match the first texel for texel, so one of another size is disposed,
    // which frees its GL objects, and replaced.
    if (!shadow.secondMap || shadow.secondMap->width != map->width ||
        shadow.secondMap->height != map->height) {
        if (shadow.secondMap) {
            shadow.secondMap->dispose();
        }
        auto second = packedTarget(map->width, map->height);
        second->texture->name = map->texture->name + ".vsm";
        shadow.secondMap = second;
    }
    const auto blur = [&](const std::shared_ptr<ShaderMaterial>& material,
                          const std::shared_ptr<RenderTarget>& from,
                          const std::shared_ptr<RenderTarget>& into) {
        // The records made with the materials.
        const auto uniform = [&](const char* name) -> Uniform& {
            // The name must be one of the three given to the material in the constructor, as the
            // result is dereferenced unchecked.
            return **material->uniforms.find(name);
        };
        uniform("shadow_pass").value = kit::Value(from->texture);
        // Writes into the vector the uniform already holds, so the value must stay a Vector2.
        uniform("resolution").value.as<math::Vector2>()->copy(shadow.mapSize);
        uniform("radius").value = shadow.radius;
        renderer.setRenderTarget(into);
        // The full-screen draw must not meet the depths of the casters drawn before.
        renderer.clear();
        renderer.renderBufferDirect(camera, nullptr, objects->update(*_fullScreenMesh), material,
                                    *_fullScreenMesh, std::nullopt);
    };
    // The order is fixed: the vertical pass reads packed depth, the horizontal one reads the pairs
    // it wrote. The second map is needed because a pass cannot read the texture it is drawing
    // into, and the trip back leaves the result in shadow.map.
    blur(_vsmVerticalMaterial, map, shadow.secondMap);
    blur(_vsmHorizontalMaterial, shadow.secondMap, map);
}

void WebGLShadowMap::renderObject(Object3D& object, const Camera& camera,
                                  const std::shared_ptr<Camera>& shadowCamera, const Light& light) {
    // An invisible object hides its whole subtree, unlike the tests below, which leave out only
    // the object itself.
    if (!object.visible) {
        return;
    }
    // Two cameras take part: the viewing camera's layers decide what may cast, while the frustum
    // is the shadow camera's, so a caster outside the viewer's sight can still throw a shadow into
    // it.
    if (object.layers.test(camera.layers) && drawsIntoShadows(object) && object.castShadow &&
        intersectsObject(_cullFrustum, object)) {
        // Overwrites the object's model-view matrix with the light's view of it, which has to be
        // in place before the draw.
        object.modelViewMatrix().multiplyMatrices(shadowCamera->matrixWorldInverse,
                                                  object.matrixWorld);
        const std::shared_ptr<BufferGeometry> geometry = objects->update(object);
        const double near = shadowCamera->near();
        const double far = shadowCamera->far();
        if (object.material.isList()) {
            const kit::List& list = object.material.asList();
            // Each group draws its own range with its own material. With two materials in the
            // list, a group with index 2 or -1 is passed over, and so is one whose entry is null
            // or invisible; the other groups are still drawn.
            for (const GeometryGroup& group : geometry->groups) {
                if (group.materialIndex < 0 ||
                    group.materialIndex >= static_cast<int64_t>(list.size())) {
                    continue;
                }
                std::shared_ptr<Material> material =
                        list[static_cast<size_t>(group.materialIndex)].get<Material>();
                if (material && material->visible) {
                    // The depth material is set up anew for each group because all groups share
                    // the same object and may differ in side, wireframe or clipping.
                    renderer.renderBufferDirect(
                            shadowCamera, nullptr, geometry,
                            getDepthMaterial(object, *material, light, near, far), object, group);
                }
            }
        } else if (std::shared_ptr<Material> material = object.material.get<Material>();
                   material && material->visible) {
            renderer.renderBufferDirect(shadowCamera, nullptr, geometry,
                                        getDepthMaterial(object, *material, light, near, far),
                                        object, std::nullopt);
        }
    }
    // A copy: a draw callback may change the children meanwhile.
    const auto children = object.children();
    for (const auto& child : children) {
        renderObject(*child, camera, shadowCamera, light);
    }
}

// The result is one of two shared materials, so its settings hold only until the next call and the
// draw must follow directly.
std::shared_ptr<Material>
WebGLShadowMap::getDepthMaterial(const Object3D&, const Material& material, const Light& light,
                                 double shadowCameraNear, double shadowCameraFar) {
    const bool point = as<PointLight>(&light) != nullptr;
    std::shared_ptr<Material> result = point ? std::static_pointer_cast<Material>(_distanceMaterial)
                                             : std::static_pointer_cast<Material>(_depthMaterial);
    result->visible = material.visible;
    result->wireframe = material.wireframe;
    int side = material.side;
    // An explicit shadowSide wins. Otherwise the table swaps the side, so 0 draws as 1 and 1 as 0,
    // while 2 stays 2; a value outside the table is used as it is.
    if (material.shadowSide) {
        side = *material.shadowSide;
    } else if (material.side >= 0 && material.side < static_cast<int>(_shadowSideMap.size())) {
        side = _shadowSideMap[static_cast<size_t>(material.side)];
    }
    // The side enters the program's key (double-sided, flipped): a caster of another side than
    // the one before takes the program of its own.
    if (result->side != side) {
        result->side = side;
        result->setNeedsUpdate(true);
    }
    // Clipping is copied from the caster, so that a shadow can be cut by the same planes as the
    // object.
    result->clipShadows = material.clipShadows;
    result->clippingPlanes = material.clippingPlanes;
    result->clipIntersection = material.clipIntersection;
    result->wireframeLinewidth = material.wireframeLinewidth;
    result->linewidth = material.linewidth;
    // Distances are measured from the light's world position and related to the shadow camera's
    // near and far. They are set on every call because one material serves all point lights.
    if (point) {
        _distanceMaterial->referencePosition.setFromMatrixPosition(light.matrixWorld);
        _distanceMaterial->nearDistance = shadowCameraNear;
        _distanceMaterial->farDistance = shadowCameraFar;
    }
    return result;
}

} // namespace lib3d
