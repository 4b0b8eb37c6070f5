#include "lib3d/cameras/CubeCamera.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/textures/Texture.h"

namespace lib3d {

namespace {

struct FaceSetup {
    Vector3 up;
    Vector3 lookAt;
};

// Cube face order: +X, -X, +Y, -Y, +Z, -Z.
const std::array<FaceSetup, 6>& faceTable() {
    static const std::array<FaceSetup, 6> table = {{
            {{0, -1, 0}, {1, 0, 0}},
            {{0, -1, 0}, {-1, 0, 0}},
            {{0, 0, 1}, {0, 1, 0}},
            {{0, 0, -1}, {0, -1, 0}},
            {{0, -1, 0}, {0, 0, 1}},
            {{0, -1, 0}, {0, 0, -1}},
    }};
    return table;
}

} // namespace

CubeCamera::CubeCamera(double near, double far, std::shared_ptr<RenderTarget> renderTarget)
    : renderTarget(std::move(renderTarget)) {
    type = "CubeCamera";
    setKind(NodeKind::CubeCamera);
    if (!this->renderTarget || !this->renderTarget->isCubeRenderTarget()) {
        kit::console::log("LIB3D.CubeCamera: The constructor now expects an instance of "
                          "WebGLCubeRenderTarget as third parameter.");
        return;
    }
    for (size_t i = 0; i < faces_.size(); ++i) {
        auto camera = std::make_shared<PerspectiveCamera>(fov, aspect, near, far);
        // Layers live inline in each node, so the faces take the cube camera's mask here and again
        // on every update: a later change of the cube camera's layers reaches every face.
        camera->layers = layers;
        camera->upDirection().copy(faceTable()[i].up);
        camera->lookAt(faceTable()[i].lookAt);
        add(camera);
        faces_[i] = std::move(camera);
    }
}

const std::shared_ptr<PerspectiveCamera>& CubeCamera::face(int index) const {
    if (index < 0 || index >= static_cast<int>(faces_.size()) || !faces_[index]) {
        throw kit::StateError("CubeCamera has no face camera " + std::to_string(index));
    }
    return faces_[index];
}

void CubeCamera::update(RendererServices& renderer, const std::shared_ptr<Object3D>& scene) {
    for (int i = 0; i < 6; ++i) {
        face(i)->layers = layers;
    }
    if (!renderTarget->texture) {
        throw kit::StateError("CubeCamera.update: the render target has no texture");
    }
    if (parent() == nullptr) {
        updateMatrixWorld(false);
    }

    const auto currentRenderTarget = renderer.getRenderTarget();
    const int currentToneMapping = renderer.toneMapping;
    const bool currentXrEnabled = renderer.xr.enabled;
    Texture& texture = *renderTarget->texture;
    const bool generateMipmaps = texture.generateMipmaps;
    // Whatever a face's render throws, the renderer and the texture are left as they were found.
    const auto restore = [&] {
        texture.generateMipmaps = generateMipmaps;
        renderer.setRenderTarget(currentRenderTarget, 0, 0);
        renderer.toneMapping = currentToneMapping;
        renderer.xr.enabled = currentXrEnabled;
    };
    try {
        renderer.toneMapping = NoToneMapping;
        renderer.xr.enabled = false;
        texture.generateMipmaps = false;
        for (int i = 0; i < 5; ++i) {
            renderer.setRenderTarget(renderTarget, i, 0);
            renderer.render(scene, faces_[i]);
        }
        // Mipmaps are built once, with the last face.
        texture.generateMipmaps = generateMipmaps;
        renderer.setRenderTarget(renderTarget, 5, 0);
        renderer.render(scene, faces_[5]);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    texture.needsPMREMUpdate = true;
}

} // namespace lib3d
