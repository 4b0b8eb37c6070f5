/*
 * Turns an environment picture, cube or equirectangular, into one tiled texture of ever blurrier
 * cube faces by drawing flat quads with three fragment shaders. _fromTexture drives the work: the
 * source size fixes _lodMax and _cubeSize, _prepareBlur brings the level table, second target and
 * blur material into line with them, _textureToCubeUV fills level 0, and _applyPMREM derives each
 * later level from the one before through _halfBlur. The stages share these fields, so the size
 * must be set and the table built before drawing starts. _cleanup runs on success and on failure
 * to give the renderer its previous target back.
 */
#include "lib3d/renderers/extras/PMREMGenerator.h"

#include "kit/Console.h"
#include "kit/NumberText.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/Constants.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lib3d {

namespace {

// Smallest face size with its own tiles; smaller sources are drawn at this size.
constexpr int kMinLod = 4;

// Positions are already in clip space, so no camera matrix is applied and the viewport alone
// decides where a level lands. The direction is left unnormalised: one component is fixed at 1 or
// -1 and the others are linear in uv, so interpolation across a triangle stays exact. Face numbers
// here must match the faceIndex order written by _createPlanes.
const char* const kCommonVertex = R"(precision mediump float;
precision mediump int;

attribute float faceIndex;

varying vec3 vOutputDirection;

// The direction a texel of a face looks along, from its face coordinates in 0..1.
vec3 getDirection( vec2 uv, float face ) {
	uv = 2.0 * uv - 1.0;
	vec3 direction = vec3( uv, 1.0 );
	if ( face == 0.0 ) {
		direction = vec3( 1.0, uv.y, uv.x );
	} else if ( face == 1.0 ) {
		direction = vec3( - uv.x, 1.0, - uv.y );
	} else if ( face == 2.0 ) {
		direction = vec3( - uv.x, uv.y, 1.0 );
	} else if ( face == 3.0 ) {
		direction = vec3( - 1.0, uv.y, - uv.x );
	} else if ( face == 4.0 ) {
		direction = vec3( - uv.x, - 1.0, uv.y );
	} else {
		direction = vec3( uv.x, uv.y, - 1.0 );
	}
	return direction;
}

void main() {
	vOutputDirection = getDirection( uv, faceIndex );
	gl_Position = vec4( position, 1.0 );
}
)";

// The direction is normalised before it goes to equirectUv, because the interpolated vector is
// longer than 1 everywhere but at a face centre.
const char* const kEquirectFragment = R"(precision mediump float;
precision mediump int;

varying vec3 vOutputDirection;

uniform sampler2D envMap;

#include <common>

void main() {
	vec3 outputDirection = normalize( vOutputDirection );
	vec2 uv = equirectUv( outputDirection );
	gl_FragColor = vec4( texture2D( envMap, uv ).rgb, 1.0 );
}
)";

// A cube lookup depends on direction alone, not length, so the varying needs no normalising.
// flipEnvMap is 1 or -1 and mirrors x; _textureToCubeUV sets it for each source.
const char* const kCubemapFragment = R"(precision mediump float;
precision mediump int;

uniform float flipEnvMap;

varying vec3 vOutputDirection;

uniform samplerCube envMap;

void main() {
	gl_FragColor = textureCube( envMap, vec3( flipEnvMap * vOutputDirection.x, vOutputDirection.yz ) );
}
)";

// One half of a separable blur. Latitudinal turns the direction about the pole axis; otherwise the
// turn is about an axis perpendicular to both pole and direction, so samples run towards and away
// from the pole. Where direction and pole are parallel the cross product is zero and a horizontal
// perpendicular replaces it. The loop bound is the define n because GLSL ES 1.00 wants constant
// bounds; the uniform samples ends it earlier. Tap 0 counts once, each other tap on both sides.
const char* const kBlurFragment = R"(precision mediump float;
precision mediump int;

varying vec3 vOutputDirection;

uniform sampler2D envMap;
uniform int samples;
uniform float weights[ n ];
uniform bool latitudinal;
uniform float dTheta;
uniform float mipInt;
uniform vec3 poleAxis;

#define ENVMAP_TYPE_CUBE_UV
#include <cube_uv_reflection_fragment>

// The level's value in the output direction turned by theta about the axis.
vec3 getSample( float theta, vec3 axis ) {
	float cosTheta = cos( theta );
	vec3 sampleDirection = vOutputDirection * cosTheta
		+ cross( axis, vOutputDirection ) * sin( theta )
		+ axis * dot( axis, vOutputDirection ) * ( 1.0 - cosTheta );
	return bilinearCubeUV( envMap, sampleDirection, mipInt );
}

void main() {
	vec3 axis = latitudinal ? poleAxis : cross( poleAxis, vOutputDirection );
	if ( all( equal( axis, vec3( 0.0 ) ) ) ) {
		axis = vec3( vOutputDirection.z, 0.0, - vOutputDirection.x );
	}
	axis = normalize( axis );
	gl_FragColor = vec4( 0.0, 0.0, 0.0, 1.0 );
	gl_FragColor.rgb += weights[ 0 ] * getSample( 0.0, axis );
	for ( int i = 1; i < n; i++ ) {
		if ( i >= samples ) {
			break;
		}
		float theta = dTheta * float( i );
		gl_FragColor.rgb += weights[ i ] * getSample( - 1.0 * theta, axis );
		gl_FragColor.rgb += weights[ i ] * getSample( theta, axis );
	}
}
)";

std::shared_ptr<ShaderMaterial> planeMaterial(const char* name, kit::Map defines,
                                              const char* fragment) {
    // Blending and depth are off so that each quad simply replaces the texels of its tile,
    // whatever the target held there before.
    auto material = std::make_shared<ShaderMaterial>(kit::Map{{"name", name},
                                                              {"defines", std::move(defines)},
                                                              {"vertexShader", kCommonVertex},
                                                              {"fragmentShader", fragment},
                                                              {"blending", NoBlending},
                                                              {"depthTest", false},
                                                              {"depthWrite", false}});
    material->uniforms.set("envMap", std::make_shared<Uniform>());
    return material;
}

// The result of find is dereferenced straight away, so the name must be one that was set when the
// material was built. Returning a reference to the stored pointer lets callers assign to its value
// in place.
std::shared_ptr<Uniform>& uniform(ShaderMaterial& material, const char* name) {
    return *material.uniforms.find(name);
}

std::shared_ptr<zgl::Float32Array> floats(const std::vector<float>& values) {
    auto array = std::make_shared<zgl::Float32Array>(static_cast<int64_t>(values.size()));
    std::copy(values.begin(), values.end(), array->data());
    return array;
}

} // namespace

// The six entries are tied to the layout: _createPlanes makes lodMax + 3 levels so that exactly
// six follow the shrinking ones, and the minimum width of 16 * 7 holds their columns. They must
// keep rising and start above 1/16, because _applyPMREM takes the square root of the difference of
// neighbouring squares.
const std::vector<double>& PMREMGenerator::EXTRA_LOD_SIGMA() {
    static const std::vector<double> sigmas{0.125, 0.215, 0.35, 0.446, 0.526, 0.582};
    return sigmas;
}

PMREMGenerator::PMREMGenerator(WebGLRenderer& renderer)
    : _planeCamera(std::make_shared<OrthographicCamera>()), _renderer(renderer) {
    // With phi about 1.618 and psi about 0.618 these are ten corners of a regular dodecahedron,
    // one from each opposite pair, since an axis and its negative give the same symmetric blur.
    // All have length sqrt(3); the blur shader normalises the axis it uses.
    const double phi = (1 + std::sqrt(5.0)) / 2;
    const double psi = 1 / phi;
    _poleAxes = {{1, 1, 1},      {-1, 1, 1},    {1, 1, -1},     {-1, 1, -1},   {0, phi, psi},
                 {0, phi, -psi}, {psi, 0, phi}, {-psi, 0, phi}, {phi, psi, 0}, {-phi, psi, 0}};
}

// Drops the references without calling dispose(); that call is left to the owner.
PMREMGenerator::~PMREMGenerator() = default;

// Sizes the work from the source, notes the renderer's current target, draws, and restores. The
// size must come first, because the target dimensions, the level table and the tile positions all
// derive from _cubeSize.
std::shared_ptr<WebGLRenderTarget>
PMREMGenerator::_fromTexture(const std::shared_ptr<Texture>& texture,
                             std::shared_ptr<WebGLRenderTarget> target) {
    const std::optional<int> mapping = texture->mapping;
    if (mapping == CubeReflectionMapping || mapping == CubeRefractionMapping) {
        const ImageList* images = texture->source->images();
        // A missing list, an empty list or a null first face all fall back to size 16. The first
        // face stands for all six.
        const bool any = images && !images->empty() && images->front();
        _setSize(any ? images->front()->width : 16);
    } else {
        const std::shared_ptr<ImageElement> image = texture->source->image();
        // The picture's width spans 360 degrees and a cube face 90, hence the quarter: a width of
        // 1024 gives faces of 256. Dividing by 4.0 keeps the fraction, which _setSize then rounds
        // down to a power of two.
        _setSize(image ? image->width / 4.0 : 16);
    }
    // Read before any drawing, since _textureToCubeUV and _halfBlur both switch the renderer to
    // other targets.
    _savedTarget = _renderer.getRenderTarget();
    _savedFace = _renderer._currentActiveCubeFace;
    _savedLevel = _renderer._currentActiveMipmapLevel;
    if (!target) {
        target = _allocateTargets();
    } else {
        // A target drawn again in place takes the layout of the source's present size.
        const int width = 3 * std::max(_cubeSize, 16 * 7);
        // Width and height must follow the same formulas as _allocateTargets: both targets are
        // read through the one blur material, whose texel size is built from these numbers.
        const int height = 4 * _cubeSize;
        if (target->width != width || target->height != height) {
            target->setSize(width, height);
        }
        _prepareBlur(width, height);
    }
    // A failed draw must not leave the renderer on one of the generator's targets, so the cleanup
    // runs before the exception goes on to the caller.
    try {
        _textureToCubeUV(texture, target);
        _applyPMREM(target);
    } catch (...) {
        _cleanup(target);
        throw;
    }
    _cleanup(target);
    return target;
}

void PMREMGenerator::_setSize(double size) {
    // Below 16 the level border (one texel of s - 2) loses its meaning; such sources are drawn at
    // 16. A NaN or negative size lands there too.
    const double lod = size >= 1 ? std::floor(std::log(size) / std::numbers::ln2) : 0;
    // The cap of 30 keeps the shift below within a 32-bit int and also catches an infinite size. A
    // size of 300 has a logarithm of about 8.2, so _lodMax is 8 and _cubeSize 256.
    _lodMax = std::max(kMinLod, static_cast<int>(std::min(lod, 30.0)));
    _cubeSize = 1 << _lodMax;
}

std::shared_ptr<WebGLRenderTarget> PMREMGenerator::_allocateTargets() {
    // The smallest tiles are 3 * 16 = 48 texels wide and seven stand side by side, the last
    // shrinking level and six extra ones, so 336 is the least width that holds them.
    const int width = 3 * std::max(_cubeSize, 16 * 7);
    const int height = 4 * _cubeSize;
    std::shared_ptr<WebGLRenderTarget> target = _createRenderTarget(width, height);
    _prepareBlur(width, height);
    return target;
}

void PMREMGenerator::_prepareBlur(int width, int height) {
    // Remade for every new cube size, not only a new width: sizes up to 112 share a width but not
    // their level tables.
    if (_blurTarget && _blurTarget->width == width && _blurTarget->height == height &&
        _planesLodMax == _lodMax) {
        return;
    }
    // The old resources are released while the fields still point at them; the assignments below
    // then replace every one.
    if (_blurTarget) {
        _dispose();
    }
    _blurTarget = _createRenderTarget(width, height);
    Planes planes = _createPlanes(_lodMax);
    lodPlanes = std::move(planes.lodPlanes);
    sizeLods = std::move(planes.sizeLods);
    sigmas = std::move(planes.sigmas);
    _sphericalBlurMaterial = _getBlurShader(width, height);
    _planesLodMax = _lodMax;
}

std::shared_ptr<WebGLRenderTarget> PMREMGenerator::_createRenderTarget(int width, int height) {
    auto options = std::make_shared<WebGLRenderTargetOptions>();
    options->magFilter = LinearFilter;
    options->minFilter = LinearFilter;
    // The blur levels are tiles within the one image, so GL mipmaps would have no use here. Half
    // floats keep light values above 1.
    options->generateMipmaps = false;
    options->type = HalfFloatType;
    options->format = RGBAFormat;
    options->encoding = LinearEncoding;
    options->depthBuffer = false;
    auto target = std::make_shared<WebGLRenderTarget>(width, height, std::move(options));
    // Marks the texture as already being in the tiled layout, so it can be told apart from a cube
    // or equirectangular source.
    target->texture->mapping = CubeUVReflectionMapping;
    target->texture->name = "PMREM.cubeUv";
    target->scissorTest = true;
    return target;
}

// Builds sizes, sigmas and geometry in step, so one index addresses the same level in all three
// lists. For lodMax 8 there are 11 levels: sizes 256, 128, 64, 32, then 16 seven times; sigmas 0,
// 1/128, 1/64, 1/32, 1/16, then the six extra values.
PMREMGenerator::Planes PMREMGenerator::_createPlanes(int lodMax) {
    lodMax = std::max(lodMax, kMinLod);
    Planes planes;
    const int shrinking = lodMax - kMinLod;
    const int levels = lodMax + 3;
    for (int i = 0; i < levels; ++i) {
        const int sizeLod = 1 << std::max(lodMax - i, kMinLod);
        planes.sizeLods.push_back(sizeLod);
        if (i == 0) {
            planes.sigmas.push_back(0);
        } else if (i <= shrinking) {
            planes.sigmas.push_back(1.0 / sizeLod);
        } else {
            // The first level after the shrinking ones takes entry 0. With lodMax 8 shrinking is
            // 4, so levels 5 to 10 read entries 0 to 5.
            planes.sigmas.push_back(EXTRA_LOD_SIGMA()[static_cast<size_t>(i - shrinking - 1)]);
        }

        // One texel beyond 0 and 1 on every side: the border holds the neighbouring directions.
        const float texel = 1.0f / static_cast<float>(sizeLod - 2);
        const float minUV = -texel;
        const float maxUV = 1 + texel;
        const float uv1[12] = {minUV, minUV, maxUV, minUV, maxUV, maxUV,
                               minUV, minUV, maxUV, maxUV, minUV, maxUV};
        std::vector<float> position;
        std::vector<float> uv;
        std::vector<float> faceIndex;
        position.reserve(108);
        uv.reserve(72);
        faceIndex.reserve(36);
        for (int face = 0; face < 6; ++face) {
            // Faces fill the whole clip square as three columns and two rows: face 4 starts at x =
            // -1/3, y = 0. Each is two triangles, so a level has 36 vertices.
            const float x = static_cast<float>(face % 3) * 2.0f / 3.0f - 1.0f;
            const float y = face > 2 ? 0.0f : -1.0f;
            const float w = 2.0f / 3.0f;
            const float corners[18] = {x, y, 0, x + w, y,     0, x + w, y + 1, 0,
                                       x, y, 0, x + w, y + 1, 0, x,     y + 1, 0};
            position.insert(position.end(), std::begin(corners), std::end(corners));
            uv.insert(uv.end(), std::begin(uv1), std::end(uv1));
            // All six vertices of a face carry the same number, so interpolation leaves it
            // unchanged and the shader can compare it with ==.
            faceIndex.insert(faceIndex.end(), 6, static_cast<float>(face));
        }
        auto plane = std::make_shared<BufferGeometry>();
        plane->setAttribute("position",
                            std::make_shared<Float32BufferAttribute>(floats(position), 3));
        plane->setAttribute("uv", std::make_shared<Float32BufferAttribute>(floats(uv), 2));
        plane->setAttribute("faceIndex",
                            std::make_shared<Float32BufferAttribute>(floats(faceIndex), 1));
        planes.lodPlanes.push_back(std::move(plane));
    }
    return planes;
}

void PMREMGenerator::_textureToCubeUV(const std::shared_ptr<Texture>& texture,
                                      const std::shared_ptr<WebGLRenderTarget>& target) {
    const bool cube =
            texture->mapping == CubeReflectionMapping || texture->mapping == CubeRefractionMapping;
    std::shared_ptr<ShaderMaterial> material;
    if (cube) {
        if (!_cubemapToCubeUVMaterial) {
            _cubemapToCubeUVMaterial = _getCubemapShader();
        }
        material = _cubemapToCubeUVMaterial;
        // Set on every conversion, because the cached material is shared by sources of both kinds
        // and would otherwise keep the sign of the previous one.
        uniform(*material, "flipEnvMap")->value = texture->isRenderTargetTexture ? 1 : -1;
    } else {
        if (!_equirectToCubeUVMaterial) {
            _equirectToCubeUVMaterial = _getEquirectMaterial();
        }
        material = _equirectToCubeUVMaterial;
    }
    // Level 0 needs the first geometry in particular: the positions are alike in all levels, but
    // the uv border is one texel of this level's size.
    auto mesh = std::make_shared<Mesh>(lodPlanes.empty() ? nullptr : lodPlanes.front(),
                                       kit::Value(material));
    uniform(*material, "envMap")->value = kit::Value(texture);
    _setViewport(*target, 0, 0, 3 * _cubeSize, 2 * _cubeSize);
    _renderer.setRenderTarget(target);
    _renderer.render(mesh, _planeCamera);
}

void PMREMGenerator::_applyPMREM(const std::shared_ptr<WebGLRenderTarget>& target) {
    const bool autoClear = _renderer.autoClear;
    // Levels share one target, so a clear before a draw could wipe levels already finished, among
    // them the one the next pass reads.
    _renderer.autoClear = false;
    try {
        for (size_t i = 1; i < lodPlanes.size(); ++i) {
            // Variances of successive Gaussian blurs add up, so only the missing part is applied.
            // Going from 0.0625 to 0.125 takes sqrt(0.015625 - 0.00390625), about 0.108, not
            // 0.125.
            const double sigma = std::sqrt(sigmas[i] * sigmas[i] - sigmas[i - 1] * sigmas[i - 1]);
            const math::Vector3& axis = _poleAxes[(i - 1) % _poleAxes.size()];
            const int lod = static_cast<int>(i);
            // The first pass reads the previous level and writes this one into _blurTarget; the
            // second reads that result and writes it back to target. Two targets are needed
            // because GL does not define reading a texture while drawing into it. Changing the
            // axis per level keeps the poles' artefacts from piling up in one place.
            _halfBlur(target, _blurTarget, lod - 1, lod, sigma, "latitudinal", axis);
            _halfBlur(_blurTarget, target, lod, lod, sigma, "longitudinal", axis);
        }
    } catch (...) {
        _renderer.autoClear = autoClear;
        throw;
    }
    _renderer.autoClear = autoClear;
}

// Draws level lodOut of targetOut from level lodIn of targetIn. sigmaRadians must be above zero:
// at zero the centre weight becomes 0 / 0. The table lookups through at() throw for a level
// outside the table before the renderer's target is switched.
void PMREMGenerator::_halfBlur(const std::shared_ptr<WebGLRenderTarget>& targetIn,
                               const std::shared_ptr<WebGLRenderTarget>& targetOut, int lodIn,
                               int lodOut, double sigmaRadians, const std::string& direction,
                               const math::Vector3& poleAxis) {
    if (direction != "latitudinal" && direction != "longitudinal") {
        kit::console::log("blur direction must be either latitudinal or longitudinal!");
    }
    const bool known = lodOut >= 0 && lodOut < static_cast<int>(lodPlanes.size());
    auto mesh = std::make_shared<Mesh>(known ? lodPlanes[static_cast<size_t>(lodOut)] : nullptr,
                                       kit::Value(_sphericalBlurMaterial));
    const double radiansPerPixel = _radiansPerPixel(sigmaRadians, lodIn);
    const int samples = _blurSamples(sigmaRadians, lodIn);
    // Too wide a blur is reported but still drawn: the shader stops at its n taps, and the weights
    // are normalised over those, so the result is narrower than asked but not darker.
    if (samples > maxSamples) {
        kit::console::log("sigmaRadians, " + kit::numberText(sigmaRadians) +
                          ", is too large and will clip, as it requested " +
                          kit::numberText(samples) + " samples when the maximum is set to " +
                          kit::numberText(maxSamples));
    }

    // Gaussian weights of the taps, three standard deviations wide, normalised over the taps used.
    std::vector<double> weights(20);
    // An infinite sigma makes every x below 0 and every weight 1, which gives a plain average of
    // the taps.
    const double sigmaPixels = sigmaRadians / radiansPerPixel;
    double sum = 0;
    for (int i = 0; i < 20; ++i) {
        const double x = i / sigmaPixels;
        const double weight = std::exp(-x * x / 2);
        weights[static_cast<size_t>(i)] = weight;
        if (i == 0) {
            sum += weight;
        } else if (i < samples) {
            // Counted twice because the shader reads this tap on both sides of the centre. Entries
            // from samples onwards stay in the list but are neither summed nor read.
            sum += 2 * weight;
        }
    }
    kit::List weightList;
    for (double& weight : weights) {
        weightList.push_back(static_cast<double>(static_cast<float>(weight / sum)));
    }

    ShaderMaterial& blur = *_sphericalBlurMaterial;
    uniform(blur, "envMap")->value = kit::Value(targetIn->texture);
    uniform(blur, "samples")->value = samples;
    uniform(blur, "weights")->value = std::move(weightList);
    uniform(blur, "latitudinal")->value = direction == "latitudinal";
    uniform(blur, "poleAxis")->value = kit::Value(std::make_shared<math::Vector3>(poleAxis));
    uniform(blur, "dTheta")->value = radiansPerPixel;
    // For shrinking levels this is the base-2 logarithm of the face size: with _lodMax 8, level 2
    // gives 6 and its faces are 64 wide. Extra levels continue downwards from 3 and can go
    // negative.
    uniform(blur, "mipInt")->value = static_cast<double>(_lodMax - lodIn);

    const int size = sizeLods.at(static_cast<size_t>(lodOut));
    // Only extra levels move sideways. With _lodMax 8, level 5 starts at x = 48 and level 10 at
    // 288, ending at 336.
    const int x = 3 * size * (lodOut > _lodMax - kMinLod ? lodOut - _lodMax + kMinLod : 0);
    // Each halving leaves half the remaining height: for a cube size of 256, sizes 128, 64, 32 and
    // 16 start at 512, 768, 896 and 960.
    const int y = 4 * (_cubeSize - size);
    _setViewport(*targetOut, x, y, 3 * size, 2 * size);
    _renderer.setRenderTarget(targetOut);
    _renderer.render(mesh, _planeCamera);
}

double PMREMGenerator::_radiansPerPixel(double sigmaRadians, int lodIn) const {
    if (!std::isfinite(sigmaRadians)) {
        // Spreads the 2 * maxSamples - 1 taps, 39 for the value 20, evenly round a full circle.
        return 2 * std::numbers::pi / (2.0 * maxSamples - 1);
    }
    const int pixels = sizeLods.at(static_cast<size_t>(lodIn)) - 1;
    // A face spans a quarter turn, divided by the steps between its texels: size 16 has 15 steps
    // of pi / 30, about 0.105.
    return std::numbers::pi / (2.0 * pixels);
}

int PMREMGenerator::_blurSamples(double sigmaRadians, int lodIn) const {
    if (!std::isfinite(sigmaRadians)) {
        return maxSamples;
    }
    // Three standard deviations.
    return 1 +
           static_cast<int>(std::floor(3 * sigmaRadians / _radiansPerPixel(sigmaRadians, lodIn)));
}

void PMREMGenerator::_cleanup(const std::shared_ptr<WebGLRenderTarget>& target) {
    _renderer.setRenderTarget(_savedTarget, _savedFace, _savedLevel);
    // Undoes the tile settings left by the last half pass, so later use of the target covers its
    // whole area.
    target->scissorTest = false;
    _setViewport(*target, 0, 0, target->width, target->height);
}

// Viewport and scissor are kept equal, so that with the scissor test on a clear is confined to the
// same tile as the drawing.
void PMREMGenerator::_setViewport(RenderTarget& target, int x, int y, int width, int height) {
    target.viewport.set(x, y, width, height);
    target.scissor.set(x, y, width, height);
}

std::shared_ptr<ShaderMaterial> PMREMGenerator::_getBlurShader(int width, int height) const {
    auto material = planeMaterial("SphericalGaussianBlur",
                                  kit::Map{{"n", maxSamples},
                                           {"CUBEUV_TEXEL_WIDTH", 1.0 / width},
                                           {"CUBEUV_TEXEL_HEIGHT", 1.0 / height}},
                                  kBlurFragment);
    material->uniforms.set("samples", Uniform::of(1));
    material->uniforms.set("weights", Uniform::of(kit::List(20, kit::Value(0.0))));
    material->uniforms.set("latitudinal", Uniform::of(false));
    material->uniforms.set("dTheta", Uniform::of(0.0));
    material->uniforms.set("mipInt", Uniform::of(0.0));
    material->uniforms.set("poleAxis",
                           Uniform::of(kit::Value(std::make_shared<math::Vector3>(0, 1, 0))));
    return material;
}

std::shared_ptr<ShaderMaterial> PMREMGenerator::_getEquirectMaterial() {
    return planeMaterial("EquirectangularToCubeUV", kit::Map{}, kEquirectFragment);
}

std::shared_ptr<ShaderMaterial> PMREMGenerator::_getCubemapShader() {
    auto material = planeMaterial("CubemapToCubeUV", kit::Map{}, kCubemapFragment);
    // A starting value; _textureToCubeUV overwrites it before each draw.
    material->uniforms.set("flipEnvMap", Uniform::of(-1));
    return material;
}

void PMREMGenerator::dispose() {
    _dispose();
    // Each conversion material is made on first use, so either may still be null.
    if (_cubemapToCubeUVMaterial) {
        _cubemapToCubeUVMaterial->dispose();
    }
    if (_equirectToCubeUVMaterial) {
        _equirectToCubeUVMaterial->dispose();
    }
}

// Also called by _prepareBlur when the cube size changes. The conversion materials are left alone,
// since they do not depend on that size.
void PMREMGenerator::_dispose() {
    if (_sphericalBlurMaterial) {
        _sphericalBlurMaterial->dispose();
    }
    if (_blurTarget) {
        _blurTarget->dispose();
    }
    for (const auto& plane : lodPlanes) {
        plane->dispose();
    }
    // Whatever comes next rebuilds the table.
    _planesLodMax = -1;
}

} // namespace lib3d
