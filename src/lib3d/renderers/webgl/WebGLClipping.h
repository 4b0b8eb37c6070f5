#pragma once
// WebGLClipping: user clipping planes as the view-space numbers the shaders compare fragments
// against. The renderer's global planes are projected once per render; a material's own planes
// (with local clipping on) are projected before its program is chosen and kept in its property
// record, global planes first. Every material's uniforms share one record, "clippingPlanes", whose
// value is pointed at the list in effect; the counts feed the program parameters. A shadow pass
// clips only by the planes of materials that ask for it. Owned by the renderer.
#include "kit/Value.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Plane.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"

#include <memory>
#include <vector>

namespace lib3d {

class Camera;
class Material;
class WebGLProperties;

class WebGLClipping : public ClippingCounts {
public:
    explicit WebGLClipping(std::shared_ptr<WebGLProperties> properties);

    // Once per render, before the walk: projects the global planes into the camera's view. True
    // when the per-draw set-up must run: planes or local clipping now, or in the previous render
    // (one more render resets the counts after clipping is switched off).
    bool init(const std::vector<math::Plane>& planes, bool enableLocalClipping,
              const Camera& camera);
    void beginShadows();
    void endShadows();
    // Before a program is chosen for `material`. With `reuseProjection` (same camera and material
    // as the previous set-up) a material's stored list is not projected again.
    void setState(const std::shared_ptr<Material>& material, const Camera& camera,
                  bool reuseProjection);

    // Projects `planes` into the list of the uniform record from `offset` on (made or grown as
    // needed) and sets the counts; null and no change of the record without planes.
    std::shared_ptr<kit::SharedList> projectPlanes(const std::vector<math::Plane>* planes,
                                                   const Camera* camera, size_t offset,
                                                   bool reuseProjection);
    void resetGlobalState();

    std::shared_ptr<WebGLProperties> properties;
    math::Matrix3 viewNormalMatrix;
    math::Plane scratchPlane;
    int globalPlaneCount = 0;
    bool localClipping = false;
    bool inShadowPass = false;
    std::shared_ptr<kit::SharedList> globalPlaneValues;
    std::shared_ptr<Uniform> planesUniform;

private:
    template <class PlaneAt>
    std::shared_ptr<kit::SharedList> project(size_t count, const PlaneAt& planeAt,
                                             const Camera* camera, size_t offset,
                                             bool reuseProjection);
};

} // namespace lib3d
