// The bundle's contact sheet, for a person to look at: every model of the manifest drawn by the
// game's renderer, headless, from one fixed camera direction and framed by its bounds, then the
// terrain from above and at eye level, as tiles of one PNG. A model that does not load leaves its
// tile empty and says why on the console.
//
//   contact_sheet <bundle folder> <output.png>
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "kit/SanitizerDefaults.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/detail/ErrorText.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Group.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/scenes/Scene.h"
#include "platform/ImageEncoder.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Side of a square tile in pixels, shared by the render target, the read-back buffer and the
// sheet, so that one tile is always 256 * 256 * 4 = 262144 bytes.
constexpr int kTile = 256;
constexpr int kColumns = 6;
constexpr uint32_t kPackAlignment = 0x0D05;
using ReadPixelsFunction = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);

// Pumps the loop until the future is ready or 60 seconds have passed, and returns true only for a
// load that finished without an error. The loop must be pumped here because the caller blocks on
// it. On false the caller asks failure() which of the two cases it was.
template <class T>
bool wait(kit::EventLoop& loop, const kit::Future<T>& future) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!future.isReady() && std::chrono::steady_clock::now() < deadline) {
        loop.pump();
        if (!future.isReady()) {
            // Sleeps until something is posted, but for 20 ms at most, so the deadline is still
            // checked when nothing arrives.
            loop.waitForPost(std::chrono::milliseconds(20));
        }
    }
    return future.isReady() && !future.error();
}

// Meant for a future that wait() has refused: one that is ready carries an error to print, one
// that is not has run into the deadline.
template <class T>
std::string failure(const kit::Future<T>& future) {
    return future.isReady() ? lib3d::loaders::detail::errorText(future.error())
                            : "the load did not finish";
}

// Lets decoded textures arrive from the decode threads for a moment.
void settle(kit::EventLoop& loop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        loop.pump();
        loop.waitForPost(std::chrono::milliseconds(20));
    }
}

// The models of the bundle's manifest: its .glb files and the terrain's .obj, in manifest order.
std::vector<std::string> models(const std::string& bundle) {
    // A manifest that cannot be opened gives no lines and so an empty list, which main reports in
    // the same way as a manifest without models.
    std::ifstream in(bundle + "/MANIFEST");
    std::vector<std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sum, key;
        // Fields are split at white space: the first is read only to step over it, the second is
        // the key. A blank or one-field line leaves the key empty, and the suffix test drops it.
        fields >> sum >> key;
        if (key.ends_with(".glb") || key.ends_with(".obj")) {
            keys.push_back(key);
        }
    }
    return keys;
}

// World-space box around every geometry under the root; it stays empty when no node has a geometry
// with a non-empty box. main takes both the camera distance and the clip planes from it.
lib3d::math::Box3 bounds(lib3d::Object3D& root) {
    // Node matrices must be current before the walk, since each local box is carried into world
    // space by its node's matrixWorld.
    root.updateMatrixWorld(true);
    lib3d::math::Box3 box;
    root.traverse([&](lib3d::Object3D& node) {
        if (!node.geometry) {
            return;
        }
        node.geometry->computeBoundingBox();
        if (node.geometry->boundingBox && !node.geometry->boundingBox->isEmpty()) {
            // Works on a copy, so the geometry keeps its own box in local space.
            lib3d::math::Box3 part = *node.geometry->boundingBox;
            part.applyMatrix4(node.matrixWorld);
            box.expandByPoint(part.min);
            box.expandByPoint(part.max);
        }
    });
    return box;
}

// The whole picture as one RGBA buffer, top row first, filled tile by tile. Tiles run left to
// right, then down, and one that is never placed keeps the opaque dark grey fill.
class Sheet {
public:
    // The row count is rounded up: 7 tiles give (7 + 5) / 6 = 2 rows, a sheet of 1536 by 512
    // pixels.
    explicit Sheet(int tiles)
        : width_(kColumns * kTile), height_(((tiles + kColumns - 1) / kColumns) * kTile),
          pixels_(static_cast<size_t>(width_) * height_ * 4, 40) {
        // The fill value 40 went into alpha as well, so every fourth byte is raised to opaque.
        for (size_t i = 3; i < pixels_.size(); i += 4) {
            pixels_[i] = 255;
        }
    }

    // Copies a tile read back from GL (bottom row first) into its place.
    void place(int index, const std::vector<uint8_t>& bottomUp) {
        // Index 8 lands in column 2 of row 1, at x0 = 512 and y0 = 256. The index must be below
        // the tile count given to the constructor, as nothing here checks it.
        const int x0 = (index % kColumns) * kTile;
        const int y0 = (index / kColumns) * kTile;
        const size_t row = static_cast<size_t>(kTile) * 4;
        for (int y = 0; y < kTile; ++y) {
            // Row y of the sheet takes source row 255 - y, which turns the image upright. The
            // source must hold a full tile.
            std::copy_n(&bottomUp[static_cast<size_t>(kTile - 1 - y) * row], row,
                        &pixels_[(static_cast<size_t>(y0 + y) * width_ + x0) * 4]);
        }
    }

    bool write(const std::string& path) const {
        return platform::writePng(path, pixels_, width_, height_, 4);
    }

private:
    // Declared before pixels_, whose initialiser reads width_ and height_; members are initialised
    // in this order.
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

// Draws one model at a time into an offscreen target and reads the pixels back. One renderer
// serves all tiles, and the GL context has to outlive it because the destructor disposes the
// renderer.
class TileRenderer {
public:
    explicit TileRenderer(std::shared_ptr<zgl::OpenGLContextDesktop> gl)
        : renderer_(lib3d::WebGLRendererOptions{.width = kTile, .height = kTile, .gl = gl}),
          readPixels_(reinterpret_cast<ReadPixelsFunction>(
                  zgl::GlEntryPoints::system()->loadFunction("glReadPixels"))) {}
    ~TileRenderer() { renderer_.dispose(); }

    // Draws `model` lit by an ambient and a directional light, seen from `eye` towards `target`.
    std::vector<uint8_t> draw(const std::shared_ptr<lib3d::Object3D>& model,
                              const lib3d::math::Vector3& eye, const lib3d::math::Vector3& target,
                              double near, double far) {
        // Each call builds its own scene, lights and camera, so nothing but the renderer and the
        // model carries over from one tile to the next.
        auto scene = std::make_shared<lib3d::Scene>();
        scene->background = std::make_shared<lib3d::math::Color>(0x9fb4c8);
        scene->add(model);
        auto ambient = std::make_shared<lib3d::AmbientLight>(kit::Value(0xffffff));
        ambient->intensity = 0.45;
        scene->add(ambient);
        auto sun = std::make_shared<lib3d::DirectionalLight>(kit::Value(0xffffff));
        sun->intensity = 0.9;
        sun->position().set(0.5, 1, 0.8);
        scene->add(sun);
        // The 40 degree field of view belongs with the 20 degree half angle in main's distance
        // formula; change them together. Aspect 1 matches the square tile.
        auto camera = std::make_shared<lib3d::PerspectiveCamera>(40, 1, near, far);
        camera->position().copy(eye);
        camera->lookAt(target);
        camera->updateMatrixWorld(true);

        auto options = std::make_shared<lib3d::WebGLRenderTargetOptions>();
        options->samples = 4;
        auto output = std::make_shared<lib3d::WebGLRenderTarget>(kTile, kTile, options);
        renderer_.setRenderTarget(output);
        renderer_.render(scene, camera);
        // A multisampled target resolves into its own framebuffer when the frame ends.
        const uint32_t framebuffer = renderer_.properties->get(output).webglFramebuffer->at(0);
        renderer_.state->bindFramebuffer(zgl::GlContext::READ_FRAMEBUFFER, framebuffer);
        renderer_.state->gl->pixelStorei(kPackAlignment, 1);
        std::vector<uint8_t> pixels(static_cast<size_t>(kTile) * kTile * 4);
        // Has to run after render() and before the target is disposed. GL returns the bottom row
        // first, the order Sheet::place expects.
        readPixels_(0, 0, kTile, kTile, zgl::GlContext::RGBA, zgl::GlContext::UNSIGNED_BYTE,
                    pixels.data());
        renderer_.setRenderTarget(nullptr);
        output->dispose();
        // Detaches the model from this temporary scene, as the terrain is drawn a second time in
        // another one.
        scene->remove(model);
        return pixels;
    }

private:
    lib3d::WebGLRenderer renderer_;
    ReadPixelsFunction readPixels_;
};

// Returns null after printing the reason, so the caller only has to leave the tile empty. The key
// is passed without the bundle folder, which the platform services were given in main.
std::shared_ptr<lib3d::Object3D> loadGltf(kit::EventLoop& loop, const std::string& key) {
    auto f = lib3d::loaders::GLTFLoader().loadAsync(key);
    if (!wait(loop, f)) {
        std::cerr << "contact sheet: " << key << ": " << failure(f) << "\n";
        return nullptr;
    }
    const kit::Map result = f.get();
    const kit::Value* scene = result.find("scene");
    // Null covers both a result without a "scene" entry and an entry that holds no Object3D.
    auto object = scene ? scene->get<lib3d::Object3D>() : nullptr;
    if (!object) {
        std::cerr << "contact sheet: " << key << ": no scene\n";
    }
    return object;
}

// Loads the material library first, because the OBJ loader must have its materials before it
// starts. A library that fails is not fatal: the terrain is then loaded without it.
std::shared_ptr<lib3d::Object3D> loadObj(kit::EventLoop& loop, const std::string& key) {
    lib3d::loaders::OBJLoader objLoader;
    // Swaps the last four characters, so the key has to end in ".obj": "a/land.obj" becomes
    // "a/land.mtl".
    const std::string library = key.substr(0, key.size() - 4) + ".mtl";
    auto materials = lib3d::loaders::MTLLoader().loadAsync(library);
    if (wait(loop, materials)) {
        auto creator = materials.get();
        auto preload = creator->preload();
        if (wait(loop, preload)) {
            objLoader.setMaterials(creator);
        }
    } else {
        std::cerr << "contact sheet: " << library << ": " << failure(materials) << "\n";
    }
    auto f = objLoader.loadAsync(key);
    if (!wait(loop, f)) {
        std::cerr << "contact sheet: " << key << ": " << failure(f) << "\n";
        return nullptr;
    }
    return f.get();
}

} // namespace

// Exits with 2 for wrong usage and 1 when there are no models, no GL context or no writable
// output. Models that fail to load do not change the exit code 0.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: contact_sheet <bundle folder> <output.png>\n";
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string output = argv[2];
    // Software GL on an EGL surfaceless display: no window or GPU needed.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The last argument 0 keeps a value already set in the environment. All of these must be in
    // place before the backend below is created.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);

    const std::vector<std::string> keys = models(bundle);
    if (keys.empty()) {
        std::cerr << "contact sheet: no models in " << bundle << "/MANIFEST\n";
        return 1;
    }
    try {
        zgl::HeadlessGlBackend::Options options;
        // The surface can be tiny because every tile is drawn into a render target of its own.
        options.pbufferWidth = 16;
        options.pbufferHeight = 16;
        zgl::HeadlessGlBackend backend(16, 16, options);
        if (!backend.makeCurrent()) {
            std::cerr << "contact sheet: the GL context cannot be made current\n";
            return 1;
        }
        kit::EventLoop loop;
        platform::ScopedServices services(platform::makeRealServices(loop, bundle));
        // Declared after the backend, loop and services, so it is destroyed before them and
        // disposes its renderer while the context still exists.
        TileRenderer tiles(zgl::getContext());

        int count = 0;
        for (const std::string& key : keys) {
            // A terrain takes two tiles, one from above and one at eye level. The loop below must
            // advance the index by the same amounts.
            count += key.ends_with(".obj") ? 2 : 1;
        }
        Sheet sheet(count);
        int index = 0;
        for (const std::string& key : keys) {
            const bool terrain = key.ends_with(".obj");
            auto model = terrain ? loadObj(loop, key) : loadGltf(loop, key);
            if (!model) {
                // Skips the places of the failed model, so the later ones keep their position on
                // the sheet.
                index += terrain ? 2 : 1;
                continue;
            }
            settle(loop);
            const lib3d::math::Box3 box = bounds(*model);
            lib3d::math::Vector3 center;
            box.getCenter(center);
            // Half the box's diagonal, the radius of a sphere around it: a box of 2 by 2 by 1 has
            // diagonal 3 and radius 1.5. An empty box counts as 1, and the floor of 0.01 keeps the
            // distance and the near plane above zero.
            const double radius =
                    std::max(0.01, box.isEmpty() ? 1.0 : box.min.distanceTo(box.max) / 2);
            if (!terrain) {
                // One fixed direction for every model: front-right, a little above.
                lib3d::math::Vector3 direction(0.6, 0.35, 1.0);
                direction.normalize();
                // At this distance the sphere just touches the edges of the 40 degree view. Radius
                // 1.5 gives 1.5 / 0.342 = 4.39, with clip planes at about 0.044 and 13.2.
                const double distance = radius / std::sin(20.0 * std::acos(-1.0) / 180.0);
                lib3d::math::Vector3 eye = center;
                eye.addScaledVector(direction, distance);
                sheet.place(index++, tiles.draw(model, eye, center, distance / 100, distance * 3));
                continue;
            }
            // Straight down over the middle (a hair off vertical so "up" stays defined), then from
            // a person's eye height at the south edge looking north across the city (west of the
            // middle, which is the city's east wall).
            lib3d::math::Vector3 above(center.x, box.max.y + radius * 2.0,
                                       center.z + 0.001 * radius);
            // The eye is 2 radii above the top of the box, whose height is at most 2 radii, so a
            // far plane at 5 radii reaches past the bottom.
            sheet.place(index++, tiles.draw(model, above, center, radius / 100, radius * 5));
            const double x = center.x - radius * 0.25;
            lib3d::math::Vector3 eye(x, box.min.y + 1.7, box.max.z - radius * 0.15);
            // Same x and height as the eye, which keeps the view level and straight along z.
            lib3d::math::Vector3 ahead(x, box.min.y + 1.7, center.z);
            sheet.place(index++, tiles.draw(model, eye, ahead, 0.1, radius * 3));
        }
        if (!sheet.write(output)) {
            std::cerr << "contact sheet: cannot write " << output << "\n";
            return 1;
        }
        std::cout << "contact sheet: " << output << "\n";
    } catch (const std::exception& e) {
        std::cerr << "contact sheet: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
