#pragma once
// PMREMGenerator: draws the prefiltered (cube-UV) environment texture that materials of the
// standard family sample. One half-float 2D target holds the six faces of the environment cube at
// a series of levels: level 0 is the source itself, each further level a Gaussian blur of the one
// before (in two half passes about a rotating pole axis, through a second target), so that rough
// surfaces read a wide blur and smooth ones a sharp image.
//
// Layout, for a cube size S = 2^L: a target 3 * max(S, 112) wide and 4 * S high; the face size
// halves from S down to 16 (L - 3 shrinking levels), then six extra levels of size 16 blur more
// and more. A level of face size s is a block of 3s x 2s texels, faces 0 to 2 in its lower row and
// 3 to 5 in its upper one; level 0 at (0, 0), the other shrinking levels at (0, 4 (S - s)), the
// extra levels side by side at the same height.
//
// Sources below cube size 16 are drawn at size 16. The level table and the blur material follow
// the cube size of the source being converted. UI thread only; conversions nest inside a frame and
// leave the renderer on the target it was on, with autoClear as it was.
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"

#include <memory>
#include <string>
#include <vector>

namespace lib3d {

class ShaderMaterial;
class Texture;
class WebGLRenderer;

class PMREMGenerator {
public:
    // The blur of the six extra levels, in radians.
    static const std::vector<double>& EXTRA_LOD_SIGMA();

    struct Planes {
        std::vector<std::shared_ptr<BufferGeometry>> lodPlanes;
        std::vector<int> sizeLods;
        std::vector<double> sigmas;
    };

    // No GL work.
    explicit PMREMGenerator(WebGLRenderer& renderer);
    ~PMREMGenerator();
    PMREMGenerator(const PMREMGenerator&) = delete;
    PMREMGenerator& operator=(const PMREMGenerator&) = delete;

    // Converts a cube (mapping 301, 302) or equirectangular source into `target` (drawn again in
    // place), or into a new target when `target` is null; returns the target.
    std::shared_ptr<WebGLRenderTarget> _fromTexture(const std::shared_ptr<Texture>& texture,
                                                    std::shared_ptr<WebGLRenderTarget> target);

    // Frees the blur target, the blur material, the level geometries and both conversion
    // materials.
    void dispose();
    // Frees the blur material, the blur target and the level geometries (fields keep their values).
    void _dispose();

    // The level table of cube size 2^lodMax (sizes below 16 count as 16).
    static Planes _createPlanes(int lodMax);
    // _lodMax = floor(log2(size)), at least 4; _cubeSize = 2^_lodMax.
    void _setSize(double size);
    std::shared_ptr<WebGLRenderTarget> _allocateTargets();
    static std::shared_ptr<WebGLRenderTarget> _createRenderTarget(int width, int height);
    void _textureToCubeUV(const std::shared_ptr<Texture>& texture,
                          const std::shared_ptr<WebGLRenderTarget>& target);
    void _applyPMREM(const std::shared_ptr<WebGLRenderTarget>& target);
    void _halfBlur(const std::shared_ptr<WebGLRenderTarget>& targetIn,
                   const std::shared_ptr<WebGLRenderTarget>& targetOut, int lodIn, int lodOut,
                   double sigmaRadians, const std::string& direction,
                   const math::Vector3& poleAxis);
    // The angle between texel centres of level `lodIn`, and the "samples" a half pass of that blur
    // reads it with (one more than the taps on each side of the centre).
    double _radiansPerPixel(double sigmaRadians, int lodIn) const;
    int _blurSamples(double sigmaRadians, int lodIn) const;
    void _cleanup(const std::shared_ptr<WebGLRenderTarget>& target);
    static void _setViewport(RenderTarget& target, int x, int y, int width, int height);

    std::shared_ptr<ShaderMaterial> _getBlurShader(int width, int height) const;
    static std::shared_ptr<ShaderMaterial> _getEquirectMaterial();
    static std::shared_ptr<ShaderMaterial> _getCubemapShader();

    int maxSamples = 20;
    std::vector<std::shared_ptr<BufferGeometry>> lodPlanes;
    std::vector<int> sizeLods;
    std::vector<double> sigmas;
    std::shared_ptr<OrthographicCamera> _planeCamera;
    std::shared_ptr<RenderTarget> _savedTarget;
    std::vector<math::Vector3> _poleAxes;
    WebGLRenderer& _renderer;
    std::shared_ptr<WebGLRenderTarget> _blurTarget;
    std::shared_ptr<ShaderMaterial> _sphericalBlurMaterial;
    std::shared_ptr<ShaderMaterial> _equirectToCubeUVMaterial;
    std::shared_ptr<ShaderMaterial> _cubemapToCubeUVMaterial;
    int _lodMax = 0;
    int _cubeSize = 0;

private:
    // A blur target, level table and blur material for the current cube size.
    void _prepareBlur(int width, int height);
    // The cube face and level of `_savedTarget`, selected again with it.
    int _savedFace = 0;
    int _savedLevel = 0;
    // The cube size the level table and blur material were made for.
    int _planesLodMax = -1;
};

} // namespace lib3d
