// The renderer's vertex input on the real context, and the steady draws that bind it without
// setting it up again: several renderers drawing one geometry, geometries disposed within a frame
// or by their own upload callbacks, each change to a geometry between frames, what a steady
// geometry's change stamp does not follow, and what each draw sees of the changes since the draw
// before it.
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Plane.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/renderers/support/FrameTest.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

// Several renderers draw one geometry, each from buffers and vertex arrays of its own: more
// managers keep records of it than it has renderer slots, so they take turns. Each sees the
// geometry's changes, and each gives back its own GL objects when the geometry goes.
TEST_F(FrameTest, SeveralRenderersDrawOneGeometry) {
    // One geometry object behind two meshes is what separates the counts checked below: two draw
    // calls a frame, but one registered geometry and one position buffer for a renderer.
    auto geometry = geometryOf(kLowerLeft);
    scene->add(std::make_shared<Mesh>(geometry, kit::Value(tinted(1, 0, 0))));
    scene->add(std::make_shared<Mesh>(geometry, kit::Value(tinted(1, 0, 0))));
    // Pairs a renderer with the target it draws into, since a target's GL framebuffer is looked up
    // in the properties of the renderer that used it.
    struct Drawer {
        std::unique_ptr<WebGLRenderer> renderer;
        std::shared_ptr<WebGLRenderTarget> target;
    };
    std::vector<Drawer> drawers;
    // The fixture's renderer moves into the first drawer, so the member `renderer` is null from
    // here until it is moved back at the end of the test. Code in between has to go through
    // `drawers`.
    drawers.push_back({std::move(renderer), target});
    for (int i = 0; i < 2; ++i) {
        drawers.push_back({std::make_unique<WebGLRenderer>(
                                   WebGLRendererOptions{.width = 64, .height = 64, .gl = gl}),
                           std::make_shared<WebGLRenderTarget>(64, 64)});
    }
    // The renderers share the context: each starts its frame from a known state.
    const auto frame = [&](Drawer& drawer) {
        // Another renderer may have changed the context since this one last drew, so what this one
        // remembers of the bound state can no longer be relied on. Without the two resets it could
        // skip a call that is needed.
        drawer.renderer->state->reset();
        drawer.renderer->bindingStates->reset();
        // Going through null makes the target a change even when this renderer had it set already
        // from its last frame.
        drawer.renderer->setRenderTarget(nullptr);
        drawer.renderer->setRenderTarget(drawer.target);
        drawer.renderer->render(scene, camera);
        // The framebuffer is taken from this renderer's own properties, so the pixels compared are
        // the ones this renderer drew and not those of the drawer before it.
        return readPixels(
                *drawer.renderer->state,
                drawer.renderer->properties->get(std::shared_ptr<RenderTarget>(drawer.target))
                        .webglFramebuffer->at(0),
                64, 64);
    };
    // The first round registers and uploads the geometry in each renderer. The second has each of
    // them come back after the other two have drawn, when its record may have lost its place to
    // theirs.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < drawers.size(); ++i) {
            SCOPED_TRACE("renderer " + std::to_string(i) + ", round " + std::to_string(round));
            const Image image = frame(drawers[i]);
            // Image rows count from the top: (8, 55) lies inside the lower-left triangle and (55,
            // 8) inside the upper-right one, so this pair of pixels tells which of the two was
            // drawn.
            EXPECT_EQ(image.pixel(8, 55), kRed);
            EXPECT_EQ(image.pixel(55, 8), kClear);
            // The two meshes give 2 in the second round as well, so the count is that of one frame
            // and does not add up over rounds.
            EXPECT_EQ(drawers[i].renderer->info->render.calls, 2);
            EXPECT_EQ(drawers[i].renderer->info->memory.geometries, 1);
        }
    }

    // New positions: every renderer uploads them into its own buffer.
    auto& positions = *geometry->getAttribute("position");
    // The array is flat, three numbers to a vertex: vertex 1 is read from places 3, 4 and 5.
    for (int64_t i = 0; i < 3; ++i) {
        positions.setXYZ(i, kUpperRight[i * 3], kUpperRight[i * 3 + 1], kUpperRight[i * 3 + 2]);
    }
    // The edit is marked once for three renderers. Whichever draws first must not use the mark up,
    // or the later ones would go on drawing the old triangle from their own buffers.
    positions.needsUpdate();
    for (size_t i = 0; i < drawers.size(); ++i) {
        SCOPED_TRACE("renderer " + std::to_string(i));
        const Image image = frame(drawers[i]);
        EXPECT_EQ(image.pixel(55, 8), kRed);
        EXPECT_EQ(image.pixel(8, 55), kClear);
    }

    // Disposal: one position buffer and one vertex-array object per renderer.
    gl->clear();
    // A single dispose has to reach all the renderers that hold objects for the geometry. None of
    // them draws between the clear and the counts, so the deletions come from this call alone.
    geometry->dispose();
    EXPECT_EQ(gl->count("deleteBuffer"), 3);
    EXPECT_EQ(gl->count("deleteVertexArray"), 3);
    for (Drawer& drawer : drawers) {
        // The geometry is gone from the books of each renderer, not just from those of the one
        // that drew last.
        EXPECT_EQ(drawer.renderer->info->memory.geometries, 0);
    }
    // Drawn again: registered and uploaded again by each.
    for (size_t i = 0; i < drawers.size(); ++i) {
        // The geometry object keeps its arrays through a disposal, so the picture to expect is
        // still the upper-right triangle written above.
        SCOPED_TRACE("renderer " + std::to_string(i));
        EXPECT_EQ(frame(drawers[i]).pixel(55, 8), kRed);
        EXPECT_EQ(drawers[i].renderer->info->memory.geometries, 1);
    }

    gl->clear();
    // Disposing a second time shows that registering again also renewed each renderer's answer to
    // the disposal. If that were tied to the first registration alone, these buffers would stay
    // behind and the count would fall short of 3.
    geometry->dispose();
    EXPECT_EQ(gl->count("deleteBuffer"), 3);
    // Starts at 1 because drawer 0 holds the fixture's own renderer and target, which are handed
    // back below and must stay usable.
    for (size_t i = 1; i < drawers.size(); ++i) {
        drawers[i].target->dispose();
        drawers[i].renderer->dispose();
    }
    // The fixture gets its renderer back, and the resets make it forget a GL state that the other
    // two have changed since, both by drawing and by being disposed.
    renderer = std::move(drawers[0].renderer);
    renderer->state->reset();
    renderer->bindingStates->reset();
}

// Two renders with a disposal in between. A renderer that notes a geometry as already brought up
// to date in this frame must not let that note outlive the disposal, or the second render would
// draw from buffers that were given back.
TEST_F(FrameTest, AGeometryDisposedWithinAFrameIsUploadedAgain) {
    auto mesh = meshOf(kLowerLeft, kit::Value(tinted(1, 0, 0)));
    scene->add(mesh);
    // Without the automatic reset the renderer's info runs on over both renders, which is how the
    // test keeps them within one frame.
    renderer->info->autoReset = false;
    render();
    EXPECT_EQ(read().pixel(8, 55), kRed);
    {
        kit::ConsoleCapture quiet; // the geometry's dispose line
        mesh->geometry->dispose();
    }
    EXPECT_EQ(renderer->info->memory.geometries, 0);
    gl->clear();
    // A second capture, opened after the disposal's own line was swallowed, so the emptiness
    // checked below speaks for the second render alone.
    kit::ConsoleCapture console;
    render();
    EXPECT_TRUE(console.lines().empty());
    // The geometry has no index and no attribute but its positions, so one upload is the whole of
    // it. A 0 would mean that the render trusted the released buffer.
    EXPECT_EQ(gl->count("bufferData"), 1) << "the positions";
    EXPECT_EQ(renderer->info->memory.geometries, 1);
    EXPECT_EQ(read().pixel(8, 55), kRed);
    EXPECT_EQ(read().pixel(55, 8), kClear);
    expectUnwound();
}

// An index whose upload callback disposes its geometry in the middle of its draw: that draw
// meets the released vertex array (GL reports it) but nothing else goes wrong, and the next frame
// registers the geometry again and draws it.
TEST_F(FrameTest, AnIndexUploadCallbackMayDisposeTheGeometry) {
    auto mesh = meshOf(kLowerLeft, kit::Value(tinted(1, 0, 0)));
    // A raw pointer, because the callback is stored in the geometry's own index: a shared pointer
    // captured there would make the geometry keep itself alive. The mesh holds the geometry for
    // the whole test.
    BufferGeometry* geometry = mesh->geometry.get();
    geometry->setIndex(std::vector<double>{0, 1, 2});
    // Runs while the index is being uploaded, after the geometry was registered for this draw and
    // before the draw call is made.
    geometry->index->onUploadCallback = [geometry] { geometry->dispose(); };
    scene->add(mesh);
    kit::ConsoleCapture quiet;
    {
        // The scope covers just the frame in which GL errors are expected. The second render is
        // outside it, so an error there still counts against the test.
        ExpectGlErrors errors;
        render();
        // GL hands out one recorded error per call, so the queue is read until it answers 0. An
        // error left in it would otherwise turn up at a later check that has nothing to do with
        // it.
        while (realContext()->getError() != 0) {
        }
    }
    // The disposal in mid-draw took the registration back, although the draw itself went on to its
    // end.
    EXPECT_EQ(renderer->info->memory.geometries, 0);
    render();
    // The count would be back at 0 had the callback disposed the geometry in this frame too, so
    // the 1 also shows that the geometry stays registered from here on.
    EXPECT_EQ(renderer->info->memory.geometries, 1);
    EXPECT_EQ(read().pixel(8, 55), kRed);
    expectUnwound();
}

// A change between two frames to a geometry whose draws had become steady (the second frame binds
// its vertex input and uploads nothing) shows in the third frame, whichever way it is made. The
// shader colours a fragment red where the `shade` attribute is 1, green where it is missing.
TEST_F(FrameTest, EachChangeToAGeometryBetweenFramesIsDrawn) {
    // Six vertices: 0 to 2 make the lower-left triangle and 3 to 5 the upper-right one. That is
    // why an index of 3, 4, 5 moves the picture to the upper right, and a span of 3 vertices
    // leaves the lower left.
    const std::vector<double> both = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const auto floats = [](const std::vector<double>& values, int64_t itemSize) {
        return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(values), itemSize);
    };
    // Writes the numbers in place and marks nothing, so a row that uses it has to mark the
    // attribute, the index or the interleaved buffer itself. It overwrites from the start of the
    // array, which must hold at least as many numbers as `values`.
    const auto writeAll = [](BufferAttribute& attribute, const std::vector<double>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            attribute.array()->setNumber(static_cast<int64_t>(i), values[i]);
        }
    };
    // Both triangles' vertices, the lower-left one indexed.
    const auto indexedBoth = [&](BufferGeometry& g) {
        g.setAttribute("position", floats(both, 3));
        g.setIndex(std::vector<double>{0, 1, 2});
    };
    // A stride of 3 numbers leaves no room for anything but the position, so `writeAll` can treat
    // the interleaved array like a plain one.
    const auto interleaved = [](const std::vector<double>& positions) {
        return std::make_shared<InterleavedBuffer>(zgl::Float32Array::from(positions), 3);
    };
    // One way of changing a geometry. `arrange` may be null and runs before the first frame;
    // `change` runs once the draws are steady and must be set, as it is called unchecked.
    struct Row {
        const char* name;
        std::function<void(BufferGeometry&)> arrange;
        std::function<void(BufferGeometry&)> change;
        bool lowerLeft, upperRight; // drawn after the change
        // Matters for the lower-left triangle only: no row gives the upper-right one a shade of 1,
        // so that one is compared with green throughout.
        Pixel lowerLeftColour = kGreen;
    };
    const Row rows[] = {
            {"positions edited and marked", nullptr,
             [&](BufferGeometry& g) {
                 writeAll(*g.getAttribute("position"), kUpperRight);
                 g.getAttribute("position")->needsUpdate();
             },
             false, true},
            {"positions versioned by assignment", nullptr,
             [&](BufferGeometry& g) {
                 writeAll(*g.getAttribute("position"), kUpperRight);
                 // The version is written directly, without `needsUpdate()`. The draw has to
                 // notice it by comparing versions, since no call tells the geometry or the
                 // renderer of the change.
                 g.getAttribute("position")->version = 5;
             },
             false, true},
            {"a new attribute", nullptr,
             [&](BufferGeometry& g) {
                 // With a shade of 1 the shader writes (1, 1 - 1, 0, 1), which is red. Were the
                 // new attribute missed, the constant 0 would stay in use and give (0, 1, 0, 1),
                 // green.
                 g.setAttribute("shade", floats({1, 1, 1}, 1));
             },
             true, false, kRed},
            {"an attribute deleted",
             [&](BufferGeometry& g) {
                 // The shade is there for the steady frames, so they draw red. Once it is erased
                 // the draw must fall back to the constant 0 and turn green, not keep reading the
                 // old buffer.
                 g.setAttribute("shade", floats({1, 1, 1}, 1));
             },
             [](BufferGeometry& g) { g.attributes.erase("shade"); }, true, false},
            {"the positions replaced by another attribute", nullptr,
             [&](BufferGeometry& g) { g.setAttribute("position", floats(kUpperRight, 3)); }, false,
             true},
            {"a new index", indexedBoth,
             [](BufferGeometry& g) {
                 // The positions are not touched, so nothing but the replaced index object can
                 // tell the draw of the change.
                 g.setIndex(std::vector<double>{3, 4, 5});
             },
             false, true},
            {"the index edited and marked", indexedBoth,
             [&](BufferGeometry& g) {
                 // The same index object with new numbers: here the mark is the sign to go by,
                 // where the row before relied on the object being another one.
                 writeAll(*g.index, {3, 4, 5});
                 g.index->needsUpdate();
             },
             false, true},
            {"the index taken away", indexedBoth, [](BufferGeometry& g) { g.setIndex(nullptr); },
             true, true},
            {"the item count cut by a copy",
             [&](BufferGeometry& g) { g.setAttribute("position", floats(both, 3)); },
             [&](BufferGeometry& g) { g.getAttribute("position")->copy(*floats(kLowerLeft, 3)); },
             true, false},
            {"the draw span cut",
             [&](BufferGeometry& g) { g.setAttribute("position", floats(both, 3)); },
             [](BufferGeometry& g) { g.drawSpan.count = 3; }, true, false},
            {"an interleaved buffer edited and marked",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", std::make_shared<InterleavedBufferAttribute>(
                                                    interleaved(kLowerLeft), 3, 0));
             },
             [&](BufferGeometry& g) {
                 writeAll(*g.getAttribute("position"), kUpperRight);
                 // The mark goes on the interleaved buffer behind the attribute, because the
                 // numbers and their version belong to that buffer and may be shared by several
                 // attributes.
                 g.getAttribute("position")->dataRef()->needsUpdate();
             },
             false, true},
            {"an interleaved buffer's array swapped for a longer one",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", std::make_shared<InterleavedBufferAttribute>(
                                                    interleaved(kLowerLeft), 3, 0));
             },
             [&](BufferGeometry& g) {
                 InterleavedBuffer& buffer = *g.getAttribute("position")->dataRef();
                 // The array grows from 9 numbers to 18, so the GL buffer made for the first one
                 // is too small to be written into and needs new storage.
                 buffer.array = zgl::Float32Array::from(both);
                 // Replacing the array does not carry the count along: 18 numbers at a stride of 3
                 // are 6 vertices. With the old count of 3 the upper-right triangle would not be
                 // drawn.
                 buffer.count = 6;
                 buffer.needsUpdate();
             },
             true, true},
    };
    // One material serves all rows. What differs from row to row is then the geometry alone, and
    // the change has to be noticed there.
    auto material = std::make_shared<ShaderMaterial>();
    material->vertexShader = "attribute float shade;\n"
                             "varying float vShade;\n"
                             "void main() {\n"
                             "  vShade = shade;\n"
                             "  gl_Position = projectionMatrix * modelViewMatrix *"
                             " vec4(position, 1.0);\n}\n";
    material->fragmentShader = "varying float vShade;\n"
                               "void main() { gl_FragColor = vec4(vShade, 1.0 - vShade, 0, 1); }\n";
    // Where the geometry has no shade, the constant 0 (green).
    material->attributeDefaults = kit::Map{{"shade", kit::List{0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto geometry = geometryOf(kLowerLeft);
        if (row.arrange) {
            row.arrange(*geometry);
        }
        scene = std::make_shared<Scene>();
        scene->add(std::make_shared<Mesh>(geometry, kit::Value(material)));
        // The first frame uploads and sets up. The record is cleared after it so that the counts
        // below are those of the second frame, which should find everything in place.
        render();
        gl->clear();
        render();
        // Steady: nothing uploaded, no vertex input set up again.
        EXPECT_EQ(gl->count("bufferData") + gl->count("bufferSubData"), 0);
        EXPECT_EQ(gl->count("vertexAttribPointer"), 0);
        // No frame is drawn between the change and the render that must show it, so the draw gets
        // a single chance to see that its steady state has ended.
        row.change(*geometry);
        render();
        EXPECT_EQ(read().pixel(8, 55), row.lowerLeft ? row.lowerLeftColour : kClear);
        EXPECT_EQ(read().pixel(55, 8), row.upperRight ? kGreen : kClear);
        expectUnwound();
    }
}

// What a steady geometry's draw takes for granted but its change stamp does not follow: buffers
// given back (through another geometry that shares its positions, or one by one), a reset of the
// binding states, and morph attributes set in place. The frame after any of these uploads or sets
// up again, and draws: a vertex array that pointed at a buffer given back is pointed at the new
// one (without, an index given back left the draw with no index buffer and crashed the driver).
TEST_F(FrameTest, ASteadyGeometryStillSeesWhatItsStampDoesNotFollow) {
    // One event between two frames, with the GL call that must follow from it and how often that
    // call is made in the next frame.
    struct Row {
        const char* name;
        std::function<void(Mesh& other, Mesh& drawn)> between;
        const char* call;
        int64_t count;
        // The drawn geometry shares the other's index too.
        bool sharedIndex = false;
    };
    const Row rows[] = {
            {"the buffers given back by a geometry sharing the positions",
             [&](Mesh& other, Mesh&) {
                 // Off the scene first, so that the uploads counted in the next frame come from
                 // the remaining mesh, and the red pixel as well.
                 scene->remove(&other);
                 kit::ConsoleCapture quiet;
                 // The positions are one attribute object held by both geometries. Disposing this
                 // one gives back the buffer that the other's vertex array still points at, while
                 // nothing about the other geometry itself has changed.
                 other.geometry->dispose();
             },
             "bufferData", 1},
            {"the buffers given back by a geometry sharing the positions and the index",
             [&](Mesh& other, Mesh&) {
                 scene->remove(&other);
                 kit::ConsoleCapture quiet;
                 other.geometry->dispose();
             },
             "bufferData", 2, true},
            {"the index's buffer given back",
             [&](Mesh&, Mesh& drawn) { renderer->attributes->remove(drawn.geometry->index); },
             "bufferData", 1},
            {"the binding states reset",
             [&](Mesh&, Mesh&) {
                 kit::ConsoleCapture quiet; // the default state has no vertex array
                 // Two meshes are drawn afterwards, each with its position as the one vertex
                 // attribute, and a single pointer call is expected: the reset makes one of the
                 // two draws set its input up again, not both.
                 renderer->bindingStates->reset();
             },
             "vertexAttribPointer", 1},
            {"morph attributes set in place",
             [](Mesh&, Mesh& drawn) {
                 // Written straight into the map, so no method of the geometry gets to note a
                 // change. The attribute is new while positions and index are already uploaded,
                 // hence one upload.
                 drawn.geometry->morphAttributes.set(
                         "color", std::vector<std::shared_ptr<BufferAttribute>>{
                                          std::make_shared<Float32BufferAttribute>(
                                                  std::make_shared<zgl::Float32Array>(9), 3)});
             },
             "bufferData", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto shared = geometryOf(kLowerLeft);
        shared->setIndex(std::vector<double>{0, 1, 2});
        auto own = std::make_shared<BufferGeometry>();
        // The same attribute object, not a copy, so the two geometries lead to one GL buffer for
        // the positions.
        own->setAttribute("position", shared->getAttribute("position"));
        if (row.sharedIndex) {
            own->index = shared->index;
        } else {
            // Equal numbers in an index object of its own: disposing the other geometry then
            // leaves this index's buffer alone, and only the positions have to be uploaded again.
            own->setIndex(std::vector<double>{0, 1, 2});
        }
        auto material = tinted(1, 0, 0);
        auto other = std::make_shared<Mesh>(shared, kit::Value(material));
        auto drawn = std::make_shared<Mesh>(own, kit::Value(material));
        scene = std::make_shared<Scene>();
        scene->add(other);
        scene->add(drawn);
        render();
        // The second frame brings the draws to their steady state. After a single one the next
        // frame might still be setting up for reasons that have nothing to do with the event.
        render();
        row.between(*other, *drawn);
        gl->clear();
        render();
        EXPECT_EQ(gl->count(row.call), row.count);
        EXPECT_EQ(read().pixel(8, 55), kRed);
        expectUnwound();
    }
}

// Tells whether a recorded call starts with `prefix`. Searching backwards from place 0 can match
// at the start only, so "depthMask" finds "depthMask(false)" but not a call that has the word
// further in.
bool hasCall(const Calls& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

// A mesh over the lower-left triangle, skinned to one bone that stays where it is.
std::shared_ptr<SkinnedMesh> skinnedOf(std::shared_ptr<Material> material) {
    auto geometry = geometryOf(kLowerLeft);
    // Four bone slots for each of the three vertices, all naming bone 0. With the weights below, 1
    // for the first slot and 0 for the rest, each vertex follows that bone entirely.
    geometry->setAttribute(
            "skinIndex", std::make_shared<Uint16BufferAttribute>(
                                 zgl::Uint16Array::from({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 4));
    geometry->setAttribute(
            "skinWeight",
            std::make_shared<Float32BufferAttribute>(
                    zgl::Float32Array::from({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 4));
    auto mesh = std::make_shared<SkinnedMesh>(geometry, kit::Value(std::move(material)));
    auto bone = std::make_shared<Bone>();
    mesh->add(bone);
    // Has to come before the bind, which is handed the mesh's world matrix as it stands at that
    // moment. The bone is already a child by then, so its matrix is brought up to date as well.
    mesh->updateMatrixWorld(true);
    mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{bone}, nullptr), mesh->matrixWorld);
    return mesh;
}

// Three meshes of one material drawn in turn, in a frame after the one that made their programs:
// each draw sees what changed since the draw before it, whether code of the game's own changed it
// (the second mesh's onBeforeRender, an upload callback) or its object or geometry differs from
// the one before. With nothing of that, the later draws send only the object's matrices.
TEST_F(FrameTest, EachDrawSeesWhatChangedSinceTheDrawBefore) {
    // What a row may rearrange. The material stands apart from the meshes because a row can
    // replace it whole: it is given to all three after `arrange` has run.
    struct Setup {
        std::shared_ptr<Material> material;
        std::shared_ptr<Mesh> meshes[3];
    };
    using Step = std::function<void(Setup&)>;
    using Check = std::function<void(Setup&, const std::vector<Calls>& between, const Calls&)>;
    // One case. The steps may be null and are then skipped, while `check` must be set. It gets the
    // calls recorded between successive draws of the second frame, and the draw calls themselves.
    struct Row {
        const char* name;
        Step arrange;    // before the first frame
        Step afterFirst; // between the frames
        Step hook;       // the second mesh's onBeforeRender, in the second frame
        Check check;
    };
    // For a second mesh that differs from its neighbours: entry 0 lies between the first and
    // second draws and entry 1 between the second and third, so the program is switched for the
    // second mesh and switched back after it.
    const auto programChangesTwice = [](Setup&, const std::vector<Calls>& between, const Calls&) {
        EXPECT_TRUE(hasCall(between[0], "useProgram"));
        EXPECT_TRUE(hasCall(between[1], "useProgram"));
    };
    // For a change that lasts: the second draw switches the program and the third, which sees the
    // same change, finds the right one in use already.
    const auto programChangesOnce = [](Setup&, const std::vector<Calls>& between, const Calls&) {
        EXPECT_TRUE(hasCall(between[0], "useProgram"));
        EXPECT_FALSE(hasCall(between[1], "useProgram"));
    };
    const auto withGeometry = [](Setup& setup, size_t i, std::shared_ptr<BufferGeometry> g) {
        setup.meshes[i]->geometry = std::move(g);
    };
    auto second = std::make_shared<WebGLRenderTarget>(64, 64);
    const Row rows[] = {
            {"nothing between", nullptr, nullptr, nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 for (const Calls& calls : between) {
                     // The meshes stand at different places, so each draw has at least a matrix to
                     // send. An empty list would mean that it was drawn with the matrices of the
                     // mesh before it.
                     EXPECT_FALSE(calls.empty());
                     for (const std::string& call : calls) {
                         EXPECT_EQ(call.rfind("uniformMatrix", 0), 0u) << call;
                     }
                 }
             }},
            {"a state field set by the hook", nullptr, nullptr,
             [](Setup& setup) { setup.material->depthWrite = false; },
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 // The hook runs before the second draw, which must already obey it. The third
                 // shares the material, finds the mask as it should be and sends nothing.
                 EXPECT_TRUE(hasCall(between[0], "depthMask(false)"));
                 EXPECT_FALSE(hasCall(between[1], "depthMask"));
             }},
            {"a version bump to another program", nullptr, nullptr,
             [](Setup& setup) {
                 setup.material->vertexColors = true;
                 // Announces the new choice. The mark is made in mid-frame, so the second draw
                 // must look at the material's version after its hook and not before.
                 setup.material->setNeedsUpdate(true);
             },
             programChangesOnce},
            {"the scene's fog set by the hook", nullptr, nullptr,
             [&](Setup&) { scene->fog = std::make_shared<Fog>(kit::Value(0x808080), 1, 10); },
             programChangesOnce},
            {"a light added and compiled by the hook",
             [](Setup& setup) { setup.material = std::make_shared<MeshPhongMaterial>(); }, nullptr,
             [&](Setup&) {
                 scene->add(std::make_shared<PointLight>(kit::Value(0xffffff)));
                 // Compiling from inside the hook sets the scene up with the new light in the
                 // middle of the frame. The outer frame's remaining draws then need a program for
                 // one point light where the first had none.
                 renderer->compile(scene, camera);
             },
             programChangesOnce},
            {"a clipping plane added by the hook",
             [&](Setup& setup) {
                 renderer->localClippingEnabled = true;
                 setup.material->clippingPlanes = std::vector<std::shared_ptr<math::Plane>>{
                         std::make_shared<math::Plane>(math::Vector3(1, 0, 0), 1)};
             },
             nullptr,
             [](Setup& setup) {
                 // The list grows in place from one plane to two and the material is not marked.
                 // The draw has to notice the number of planes by itself.
                 setup.material->clippingPlanes->push_back(
                         std::make_shared<math::Plane>(math::Vector3(0, 1, 0), 1));
             },
             programChangesOnce},
            {"vertex alphas of the second geometry",
             [&](Setup& setup) {
                 setup.material->vertexColors = true;
                 for (size_t i = 0; i < 3; ++i) {
                     auto geometry = geometryOf(kLowerLeft);
                     // The second geometry has four numbers to a colour, 3 * 4 = 12 in all, and
                     // the others three, 9 in all. The fourth is an alpha, which needs another
                     // program though the material is the same.
                     const int size = i == 1 ? 4 : 3;
                     geometry->setAttribute(
                             "color", std::make_shared<Float32BufferAttribute>(
                                              std::make_shared<zgl::Float32Array>(3 * size), size));
                     withGeometry(setup, i, geometry);
                 }
             },
             nullptr, nullptr, programChangesTwice},
            {"tangents of the second geometry under a normal map",
             [&](Setup& setup) {
                 setup.material = std::make_shared<MeshPhongMaterial>();
                 setup.material->normalMap = std::make_shared<Texture>();
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->setAttribute("tangent",
                                        std::make_shared<Float32BufferAttribute>(
                                                std::make_shared<zgl::Float32Array>(12), 4));
                 withGeometry(setup, 1, geometry);
             },
             nullptr, nullptr, programChangesTwice},
            {"a null tangent entry in the first geometry, tangents in the second",
             [&](Setup& setup) {
                 setup.material = std::make_shared<MeshPhongMaterial>();
                 setup.material->normalMap = std::make_shared<Texture>();
                 auto held = geometryOf(kLowerLeft);
                 // The key is present but holds no attribute, which must count as having no
                 // tangents. A test for the key alone would take the first two geometries for
                 // alike and miss the switch between them.
                 held->attributes.set("tangent", nullptr);
                 withGeometry(setup, 0, held);
                 auto real = geometryOf(kLowerLeft);
                 real->setAttribute("tangent", std::make_shared<Float32BufferAttribute>(
                                                       std::make_shared<zgl::Float32Array>(12), 4));
                 withGeometry(setup, 1, real);
             },
             nullptr, nullptr,
             [&](Setup& setup, const std::vector<Calls>& between, const Calls& draws) {
                 programChangesTwice(setup, between, draws);
                 int withTangents = 0;
                 for (const auto& [key, program] :
                      *renderer->properties->get(setup.material).programs) {
                     withTangents += program->parameters.vertexTangents ? 1 : 0;
                 }
                 // Of the programs kept for the material, just the one for the second geometry may
                 // read tangents. A 2 would mean that the null entry had been given one too.
                 EXPECT_EQ(withTangents, 1);
             }},
            {"morph targets of the second geometry",
             [&](Setup& setup) {
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->morphAttributes.set(
                         "position", std::vector<std::shared_ptr<BufferAttribute>>{
                                             std::make_shared<Float32BufferAttribute>(
                                                     std::make_shared<zgl::Float32Array>(9), 3)});
                 withGeometry(setup, 1, geometry);
             },
             nullptr, nullptr, programChangesTwice},
            {"another geometry for the second object",
             [&](Setup& setup) { withGeometry(setup, 1, geometryOf(kUpperRight)); }, nullptr,
             nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 // Both entries change the vertex array, to the second geometry and back to the
                 // shared one, while the program stays, because the two geometries have the same
                 // kinds of attributes.
                 EXPECT_TRUE(hasCall(between[0], "bindVertexArray"));
                 EXPECT_TRUE(hasCall(between[1], "bindVertexArray"));
                 EXPECT_FALSE(hasCall(between[0], "useProgram"));
             }},
            {"a skinned second object",
             [&](Setup& setup) {
                 setup.meshes[1] = skinnedOf(setup.material);
                 // This mesh is new and lacks the draw order its predecessor was given before
                 // `arrange` ran. It must be drawn second for the entries to mean what the check
                 // reads from them.
                 setup.meshes[1]->renderOrder = 1;
             },
             nullptr, nullptr, programChangesTwice},
            // Skinning is the one input of the choice that comes with the object, not the
            // geometry: a plain mesh after a skinned one of the same geometry draws unskinned.
            {"a skinned first object of the others' geometry",
             [&](Setup& setup) {
                 setup.meshes[0] = skinnedOf(setup.material);
                 // All three meshes now have one geometry with skin attributes. A choice made from
                 // the geometry alone would keep the skinned program for the two plain meshes.
                 withGeometry(setup, 1, setup.meshes[0]->geometry);
                 withGeometry(setup, 2, setup.meshes[0]->geometry);
             },
             nullptr, nullptr,
             [&](Setup& setup, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_TRUE(hasCall(between[0], "useProgram"));
                 EXPECT_FALSE(hasCall(between[1], "useProgram"));
                 const auto& last = renderer->properties->get(setup.material).currentProgram;
                 ASSERT_TRUE(last);
                 // The last draw was of a plain mesh, so the material's current program must be
                 // the unskinned one, and not merely a different one.
                 EXPECT_FALSE(last->parameters.skinning);
             }},
            {"a mirrored second object", [](Setup& setup) { setup.meshes[1]->scale().x = -1; },
             nullptr, nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 // A negative scale along one axis turns the winding of the triangles around, so
                 // the front face is switched for the second mesh and back for the third.
                 EXPECT_TRUE(hasCall(between[0], "frontFace(2304)"));
                 EXPECT_TRUE(hasCall(between[1], "frontFace(2305)"));
             }},
            {"an index upload callback in the second draw", nullptr,
             [&](Setup& setup) {
                 // Set after the first frame, so that the index is uploaded for the first time
                 // during the second frame's second draw and the callback runs there.
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->setIndex(std::vector<double>{0, 1, 2});
                 Material* material = setup.material.get();
                 geometry->index->onUploadCallback = [material] { material->colorWrite = false; };
                 withGeometry(setup, 1, geometry);
             },
             nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 // By the time the index is uploaded the second draw has applied its material
                 // state, so the change made by the callback comes too late for it. The third draw
                 // has to pick it up, although neither the material object nor its version is new.
                 EXPECT_FALSE(hasCall(between[0], "colorMask"));
                 EXPECT_TRUE(hasCall(between[1], "colorMask(false, false, false, false)"));
             }},
            {"the shared index replaced by the hook",
             [&](Setup& setup) {
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->setIndex(std::vector<double>{0, 1, 2});
                 for (size_t i = 0; i < 3; ++i) {
                     withGeometry(setup, i, geometry);
                 }
             },
             nullptr,
             [](Setup& setup) {
                 // Six entries where there were three, the second triple being the same triangle
                 // wound the other way. The number of entries in the draw calls then shows which
                 // index was used.
                 setup.meshes[1]->geometry->setIndex(std::vector<double>{0, 1, 2, 0, 2, 1});
             },
             [](Setup&, const std::vector<Calls>&, const Calls& draws) {
                 ASSERT_EQ(draws.size(), 3u);
                 EXPECT_EQ(draws[0].rfind("drawElements(4, 3,", 0), 0u) << draws[0];
                 // Picks up the index set by this very mesh's hook, so the draw range must be
                 // worked out after the hook. The third mesh shares the geometry and gets 6 as
                 // well.
                 EXPECT_EQ(draws[1].rfind("drawElements(4, 6,", 0), 0u) << draws[1];
                 EXPECT_EQ(draws[2].rfind("drawElements(4, 6,", 0), 0u) << draws[2];
             }},
            {"wireframe set by the hook", nullptr, nullptr,
             [](Setup& setup) { setup.material->wireframe = true; },
             [](Setup&, const std::vector<Calls>&, const Calls& draws) {
                 ASSERT_EQ(draws.size(), 3u);
                 // Drawn before the hook ran, hence still straight from the vertices. The later
                 // two draw lines through an index made for them, although the geometry has none
                 // of its own.
                 EXPECT_EQ(draws[0].rfind("drawArrays(4,", 0), 0u) << draws[0];
                 EXPECT_EQ(draws[1].rfind("drawElements(1,", 0), 0u) << draws[1];
                 EXPECT_EQ(draws[2].rfind("drawElements(1,", 0), 0u) << draws[2];
             }},
            {"double-sided transparency",
             [](Setup& setup) {
                 setup.material->transparent = true;
                 setup.material->side = DoubleSide;
             },
             nullptr, nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls& draws) {
                 // A transparent material seen from both sides is drawn in two passes for each
                 // mesh, one for each side: 3 * 2 = 6 draws with 5 entries between them.
                 ASSERT_EQ(draws.size(), 6u);
                 for (size_t i = 0; i < between.size(); ++i) {
                     SCOPED_TRACE(i);
                     // Even entries lie between the two passes of one mesh and odd ones between
                     // one mesh's last pass and the next one's first, so the culled side has to
                     // alternate all the way through.
                     EXPECT_TRUE(
                             hasCall(between[i], i % 2 == 0 ? "cullFace(1029)" : "cullFace(1028)"));
                 }
             }},
            {"the target switched by the hook", nullptr, nullptr,
             [&](Setup&) { renderer->setRenderTarget(second); },
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 // The second draw must already go to the new target, so the framebuffer is bound
                 // after the hook has run and before that draw.
                 EXPECT_TRUE(hasCall(between[0], "bindFramebuffer"));
             }},
            {"a nested render of the material from another camera", nullptr, nullptr,
             [&](Setup& setup) {
                 auto inner = std::make_shared<Scene>();
                 inner->add(std::make_shared<Mesh>(setup.meshes[0]->geometry,
                                                   kit::Value(setup.material)));
                 // Another camera for the same material and program: the nested draw overwrites
                 // the projection that the outer frame had sent.
                 auto other = std::make_shared<OrthographicCamera>(-2, 2, 2, -2, 0.1, 10);
                 other->position().z = 5;
                 renderer->render(inner, other);
             },
             [&](Setup& setup, const std::vector<Calls>& between, const Calls& draws) {
                 // The outer second draw follows the nested one, and sends its camera again.
                 ASSERT_EQ(draws.size(), 4u);
                 const uint32_t program =
                         *renderer->properties->get(setup.material).currentProgram->program;
                 const int32_t projection =
                         realContext()->getUniformLocation(program, "projectionMatrix");
                 // The comma after the location is part of the prefix, so that location 1 is not
                 // found in a call for location 12.
                 EXPECT_TRUE(hasCall(between[1],
                                     "uniformMatrix4fv(" + std::to_string(projection) + ","));
             }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The target and the clipping switch live in the renderer and not in the scene, so a row
        // that changed them would carry over into the next.
        renderer->setRenderTarget(target);
        renderer->localClippingEnabled = false;
        scene = std::make_shared<Scene>();
        Setup setup;
        setup.material = std::make_shared<MeshBasicMaterial>();
        auto shared = geometryOf(kLowerLeft);
        for (size_t i = 0; i < 3; ++i) {
            setup.meshes[i] = std::make_shared<Mesh>(shared, kit::Value(setup.material));
            // Fixes the order of the draws. The hook sits on the second mesh and the checks count
            // entries by position, so sorting by anything else would mix them up.
            setup.meshes[i]->renderOrder = static_cast<int64_t>(i);
        }
        if (row.arrange) {
            row.arrange(setup);
        }
        for (size_t i = 0; i < 3; ++i) {
            // Done after `arrange`, so that a replaced material reaches all three meshes,
            // including those a row has swapped for new ones.
            setup.meshes[i]->material = kit::Value(setup.material);
            // Offsets of 0, 0.1 and 0.2 make the object matrices differ from draw to draw, small
            // enough for the row's other differences to stay the point.
            setup.meshes[i]->position().x += 0.1 * static_cast<double>(i);
            scene->add(setup.meshes[i]);
        }
        {
            kit::ConsoleCapture quiet;
            // Makes the programs and uploads the geometries as arranged, so that the second frame
            // shows switching between draws and not the first setup.
            render();
            if (row.afterFirst) {
                row.afterFirst(setup);
            }
            // Only where the row has one: a hook is code of the game's own, after which a draw
            // checks everything again anyway.
            bool hooked = false;
            if (row.hook) {
                // The function refers to `hooked`, which ends with this block, so the render below
                // has to be the last one that draws this mesh.
                setup.meshes[1]->onBeforeRender() = [&](const BeforeRenderArgs&) {
                    // The step runs once for the row even if the hook is called again, as several
                    // steps add something (a light, a plane, a nested render) that must not pile
                    // up.
                    if (!hooked) {
                        hooked = true;
                        row.hook(setup);
                    }
                };
            }
            // Drops the first frame's calls. The entries and draws handed to the check are then
            // those of the second frame alone, including what the hook itself does.
            gl->clear();
            render();
        }
        const std::vector<Calls> between = betweenDraws();
        // The checks read entries 0 and 1 without looking at the size, and with three meshes drawn
        // there are at least two.
        ASSERT_GE(between.size(), 2u);
        row.check(setup, between, draws());
        expectUnwound();
    }
    // The renderer is moved off the second target before that is disposed, since the row that
    // switches targets leaves it set there.
    renderer->setRenderTarget(target);
    second->dispose();
}

// Two meshes share a geometry whose upload callback disposes it while the first is walked: the
// second brings it up to date again (registered anew) and both are drawn.
TEST_F(FrameTest, AGeometryDisposedByItsUploadIsBroughtUpToDateForTheNextNode) {
    auto geometry = geometryOf(kLowerLeft);
    // Raw for the same reason as in the index test above: the callback lives in an attribute of
    // the geometry it disposes, and a shared pointer would close a circle.
    BufferGeometry* raw = geometry.get();
    bool disposed = false;
    (*geometry->attributes.find("position"))->onUploadCallback = [raw, &disposed] {
        // The geometry is uploaded again for the second mesh, which runs the callback again.
        // Without the flag that upload would dispose the geometry once more.
        if (!disposed) {
            disposed = true;
            raw->dispose();
        }
    };
    auto material = tinted(1, 0, 0);
    auto first = std::make_shared<Mesh>(geometry, kit::Value(material));
    auto second = std::make_shared<Mesh>(geometry, kit::Value(material));
    second->position().x = 1;
    scene->add(first);
    scene->add(second);
    renderer->info->autoReset = false;
    kit::ConsoleCapture console;
    render();
    EXPECT_TRUE(disposed);
    // Registered twice within the render, but the disposal took the first registration back, so it
    // counts once.
    EXPECT_EQ(renderer->info->memory.geometries, 1);
    // The first mesh is drawn as well, although its buffers were given back after it had been
    // walked: by the time of the draws the second walk has uploaded them anew.
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(read().pixel(8, 55), kRed);
    EXPECT_EQ(read().pixel(40, 55), kRed);
    expectUnwound();
}

} // namespace
} // namespace lib3d::test
