/*
 * Draws a flame by cutting a box into slices that face the camera and shading them with scrolling
 * noise. `init` allocates buffers of fixed capacity, waits for the textures and makes the mesh
 * last, so a fire without a mesh counts as not initialised. From then on `update` runs a chain
 * each frame: the view direction in the box's own space, the slicing for that direction, the copy
 * of the slicing into the buffers, and the shader's time. Each step reads the member the step
 * before it wrote, so their order matters. The two textures are shared between fires through the
 * effects state.
 */
#include "effects/VolumetricFire.h"

#include "effects/EffectsState.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace effects {

const std::string VolumetricFire::vertexShaderSource = R"(attribute vec3 tex;
varying vec3 texOut;
void main() {
	texOut = tex;
	gl_Position = projectionMatrix * modelViewMatrix * vec4( position, 1.0 );
})";

// `mnoise` builds 3D noise from a 2D texture by reading it at two offsets hashed from the whole
// part of z. For z = 1.25 the offsets are 3 * 3 = 9 and 6 * 6 = 36; the cell from z = 2 starts
// with that same 36, so neighbouring cells meet without a seam. `turbulence` adds four octaves
// weighted 1, 0.5, 0.25 and 0.125. `sampleFire` raises the looked-up height by that sum, and
// whatever passes 1 turns black, which adds nothing under additive blending.
const std::string VolumetricFire::fragmentShaderSource = R"(precision highp float;
uniform sampler2D nzw;
uniform sampler2D fireProfile;
uniform float time;
uniform vec3 flamingcolor;
varying vec3 texOut;
// The period the noise texture was made for.
const float modulus = 61.0;
const int octaves = 4;
const float lacunarity = 2.0;
const float gain = 0.5;
const float magnatude = 1.3;

vec2 mBBS( vec2 v, float m ) {
	v = v - m * floor( v / m );
	v = v * v;
	return v - m * floor( v / m );
}

float mnoise( vec3 p ) {
	float i = floor( p.z );
	float f = fract( p.z );
	vec2 h = mBBS( vec2( i * 3.0, i * 3.0 + 3.0 ), modulus );
	vec2 a = texture2D( nzw, vec2( p.x, p.y + h.x ) / modulus ).rg;
	vec2 b = texture2D( nzw, vec2( p.x, p.y + h.y ) / modulus ).rg;
	vec4 g = vec4( a, b ) * 2.0 - 1.0;
	return mix( g.x + g.y * f, g.z + g.w * ( f - 1.0 ), smoothstep( 0.0, 1.0, f ) );
}

float turbulence( vec3 p ) {
	float sum = 0.0;
	float frequency = 1.0;
	float amplitude = 1.0;
	for ( int k = 0; k < octaves; k++ ) {
		sum += abs( mnoise( p * frequency ) ) * amplitude;
		frequency *= lacunarity;
		amplitude *= gain;
	}
	return sum;
}

vec4 sampleFire( vec3 loc, vec4 scale ) {
	loc.xz = loc.xz * 2.0 - 1.0;
	vec2 st = vec2( length( loc.xz ), loc.y );
	loc.y -= time * scale.w;
	loc *= scale.xyz;
	// Interpolated coordinates can fall just below the base.
	st.y = max( st.y, 0.0 );
	st.y += sqrt( st.y ) * magnatude * turbulence( loc );
	if ( st.y > 1.0 ) {
		return vec4( 0.0, 0.0, 0.0, 1.0 );
	}
	vec4 result = texture2D( fireProfile, st );
	if ( st.y < 0.1 ) {
		result *= st.y / 0.1;
	}
	return result;
}

void main() {
	vec3 c = sampleFire( texOut, vec4( 1.0, 2.0, 1.0, 0.5 ) ).rgb;
	// Green takes the tint's third component and blue its second.
	c *= vec3( flamingcolor.x, flamingcolor.z, flamingcolor.y );
	gl_FragColor = vec4( c * 1.5, 1.0 );
})";

namespace {

using TexturePtr = std::shared_ptr<lib3d::Texture>;

// The path is taken by value because the coroutine's frame must own it while the load is pending.
kit::Future<TexturePtr> loadTexture(std::string path, int wrap) {
    lib3d::loaders::TextureLoader loader;
    TexturePtr texture = co_await loader.loadAsync(std::move(path));
    texture->wrapS = wrap;
    texture->wrapT = wrap;
    texture->magFilter = lib3d::LinearFilter;
    texture->minFilter = lib3d::LinearFilter;
    co_return texture;
}

// The effects state holds the pending load, so fires initialised together share one; a failed load
// is dropped so that a later fire tries again.
kit::Future<TexturePtr> cachedTexture(std::optional<kit::Future<TexturePtr>> EffectsState::*slot,
                                      const char* path, int wrap) {
    // The slot is a pointer to a member of the state, so one function serves both the noise and
    // the profile.
    auto& cache = Effects::state().*slot;
    if (!cache) {
        cache = loadTexture(path, wrap);
    }
    // A copy of the future is awaited, because another fire waiting on the same load may empty the
    // slot first.
    const kit::Future<TexturePtr> pending = *cache;
    try {
        co_return co_await pending;
    } catch (...) {
        // The slot is looked up again after the wait, and dropped only if what it holds now has
        // failed. When two fires share a failed load, the first clears it and a retry may already
        // be pending by the time the second gets here; that newer load must stay.
        auto& now = Effects::state().*slot;
        if (now && now->hasError()) {
            now.reset();
        }
        // Passed on so that `init` fails with the loader's error.
        throw;
    }
}

std::shared_ptr<lib3d::Uniform> record(const char* type, kit::Value value) {
    auto u = lib3d::Uniform::of(std::move(value));
    if (type) {
        u->extra.set("type", std::string(type));
    }
    return u;
}

// `size` counts array elements, not vertices: 3 * kVertexCapacity elements with an item size of 3
// hold kVertexCapacity vertices.
template <class Attribute, class Array>
std::shared_ptr<Attribute> makeAttribute(int64_t size, int64_t itemSize) {
    return std::make_shared<Attribute>(std::make_shared<Array>(size), itemSize);
}

} // namespace

// Without a colour the tint is (1, 1, 1), which leaves the profile's colours as they are.
VolumetricFire::VolumetricFire(std::shared_ptr<lib3d::Camera> camera, Options options)
    : camera(std::move(camera)),
      color_(options.color ? std::make_shared<lib3d::math::Vector3>(
                                     options.color->r, options.color->g, options.color->b)
                           : std::make_shared<lib3d::math::Vector3>(1, 1, 1)) {}

kit::Future<void> VolumetricFire::init() {
    auto geometry = std::make_shared<lib3d::BufferGeometry>();
    geometry->setIndex(
            makeAttribute<lib3d::Uint16BufferAttribute, zgl::Uint16Array>(fire::kIndexCapacity, 1));
    geometry->setAttribute("position",
                           makeAttribute<lib3d::Float32BufferAttribute, zgl::Float32Array>(
                                   3 * fire::kVertexCapacity, 3));
    geometry->setAttribute("tex", makeAttribute<lib3d::Float32BufferAttribute, zgl::Float32Array>(
                                          3 * fire::kVertexCapacity, 3));
    // Nothing is drawn before the first slicing.
    geometry->drawSpan.count = 0;
    // Awaited before any member is set: if a texture fails to load, the fire stays uninitialised,
    // and an `update` during the wait finds no mesh and returns.
    auto material = co_await initMaterial();
    geometry_ = std::move(geometry);
    material_ = std::move(material);
    mesh_ = std::make_shared<lib3d::Mesh>(geometry_, kit::Value(material_));
    mesh_->updateMatrixWorld();
}

kit::Future<std::shared_ptr<lib3d::ShaderMaterial>> VolumetricFire::initMaterial() {
    // The noise must repeat, since its coordinates scroll with time and leave the unit square.
    TexturePtr noise =
            co_await cachedTexture(&EffectsState::fireNoise, kNoisePath, lib3d::RepeatWrapping);
    // The profile must clamp: the distance from the axis reaches about 1.41 in the corners of the
    // box, and wrapping would show the middle of the flame there again.
    TexturePtr profile = co_await cachedTexture(&EffectsState::fireProfile, kProfilePath,
                                                lib3d::ClampToEdgeWrapping);
    auto material = std::make_shared<lib3d::ShaderMaterial>(kit::Map{
            {"vertexShader", vertexShaderSource},
            {"fragmentShader", fragmentShaderSource},
            {"side", lib3d::DoubleSide},
            {"blending", lib3d::AdditiveBlending},
            {"transparent", true},
            // Added light hides nothing behind it: slices that wrote depth would cut the
            // box's outline out of transparent things behind the fire drawn after it (the
            // ark's glows). The slices come far to near, so they need no depth of their own.
            {"depthWrite", false}});
    material->uniforms.set("nzw", record("t", kit::Value(noise)));
    material->uniforms.set("fireProfile", record("t", kit::Value(profile)));
    material->uniforms.set("time", record("f", 1.0));
    material->uniforms.set("flamingcolor", record(nullptr, kit::Value(color_)));
    co_return material;
}

void VolumetricFire::registerFactory() {
    engine::Config::setFireFactory(create);
}

kit::Future<std::shared_ptr<engine::ConfigFire>>
VolumetricFire::create(std::shared_ptr<lib3d::Camera> camera) {
    // `init` works on the fire's members across its waits; this local pointer keeps the fire alive
    // until it ends. The caller receives a fire whose `mesh` can already be used.
    auto fire = std::make_shared<VolumetricFire>(std::move(camera));
    co_await fire->init();
    co_return fire;
}

std::shared_ptr<lib3d::Object3D> VolumetricFire::mesh() const {
    if (!mesh_) {
        throw kit::StateError("VolumetricFire.mesh: the fire is not initialised yet");
    }
    return mesh_;
}

void VolumetricFire::update(double /*delta*/, double elapsed) {
    if (!mesh_ || !mesh_->visible) {
        return;
    }
    // While the mesh is hidden none of this runs. As the time is absolute, a fire shown again goes
    // on at the current moment, not where it stopped.
    updateViewVector();
    slice();
    updateGeometry();
    // The shader subtracts half the time from the height and then doubles it, so the noise moves
    // by exactly the time. A step of 61 is one whole period of the noise, and 2, 4 or 8 periods in
    // the higher octaves, so the wrap does not show: 130 seconds become 8. Small values also keep
    // their precision as shader floats.
    if (auto* time = material_->uniforms.find("time")) {
        (*time)->value = std::fmod(elapsed, kTimePeriod);
    }
}

void VolumetricFire::updateViewVector() {
    if (!mesh_ || !camera) {
        return;
    }
    // Elements 2, 6 and 10 are the third row of the column-major model-view matrix: how view-space
    // z changes along the box's own axes. Cameras look down -z, hence the minus signs. With
    // neither camera nor box turned the row is (0, 0, 1) and the view vector (0, 0, -1); a box
    // scaled by 2 gives length 2 and, once divided, the same vector.
    lib3d::Matrix4 modelView;
    modelView.multiplyMatrices(camera->matrixWorldInverse, mesh_->matrixWorld);
    const auto& e = modelView.elements;
    const double x = -static_cast<double>(e[2]);
    const double y = -static_cast<double>(e[6]);
    const double z = -static_cast<double>(e[10]);
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(length) || length == 0) {
        // A degenerate view gives an empty slicing.
        viewVector_.set(0, 0, 0);
        return;
    }
    viewVector_.set(x / length, y / length, z / length);
}

void VolumetricFire::slice() {
    slicing_ = sliceFireBox(viewVector_.x, viewVector_.y, viewVector_.z);
    // The flag limits the message to one per fire; slicing runs every frame and would otherwise
    // flood the log.
    if (slicing_.broken && !reportedBroken_) {
        reportedBroken_ = true;
        kit::console::log("VolumetricFire: a slicing ended early; its whole slices are kept");
    }
}

void VolumetricFire::updateGeometry() {
    if (!geometry_) {
        return;
    }
    // The casts rely on `init` having made the index as Uint16 and both attributes as Float32.
    auto& index = static_cast<lib3d::Uint16BufferAttribute&>(*geometry_->index).typedArray();
    auto position = std::static_pointer_cast<lib3d::Float32BufferAttribute>(
            geometry_->getAttribute("position"));
    auto tex =
            std::static_pointer_cast<lib3d::Float32BufferAttribute>(geometry_->getAttribute("tex"));
    // `std::copy` checks no bounds, so a slicing must fit the capacities the buffers were
    // allocated with in `init`. Raise those together with anything that makes slicings larger.
    std::copy(slicing_.indexes.begin(), slicing_.indexes.end(), index.data());
    std::copy(slicing_.points.begin(), slicing_.points.end(), position->typedArray().data());
    std::copy(slicing_.texCoords.begin(), slicing_.texCoords.end(), tex->typedArray().data());
    // The buffers keep older data past the end of a shorter slicing; the draw span stops before
    // it. An empty slicing draws nothing.
    geometry_->drawSpan.count = static_cast<int64_t>(slicing_.indexes.size());
    geometry_->index->needsUpdate();
    position->needsUpdate();
    tex->needsUpdate();
}

void VolumetricFire::dispose() {
    // Both are null if `init` has not completed, and there is then nothing to free.
    if (geometry_) {
        geometry_->dispose();
    }
    if (material_) {
        material_->dispose();
    }
}

} // namespace effects
