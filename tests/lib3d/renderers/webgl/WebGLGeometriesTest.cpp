// Geometries and the once-per-frame object update on the real context.
#include "lib3d/renderers/webgl/WebGLGeometries.h"

#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/support/RawProgram.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLState.h"

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;

// These tests check the wireframe indices built from geometries, the once-per-frame upload of
// geometry buffers, and the release of GL objects on dispose or when a geometry is dropped; the
// last one draws a quad and reads its pixels back. In a frame, info->reset() comes first,
// objects->update() registers the geometry and uploads its buffers, and bindingStates->setup()
// then prepares the vertex array for the draw. The context records its calls, and gl->clear()
// without an argument empties that record so that a test counts only what follows. The position
// arrays are never filled, as their lengths are all that matters.
std::shared_ptr<Float32BufferAttribute> positions(int64_t vertices) {
    return std::make_shared<Float32BufferAttribute>(
            std::make_shared<zgl::Float32Array>(vertices * 3), 3);
}

// Widens the entries to int64_t, so that 16-bit and 32-bit indices can be compared with the same
// expected list.
std::vector<int64_t> contents(const BufferAttribute& attribute) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < attribute.array()->length(); ++i) {
        out.push_back(static_cast<int64_t>(*attribute.getAt(i)));
    }
    return out;
}

class WebGLGeometriesTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        info = std::make_shared<WebGLInfo>(gl);
        attributes = std::make_shared<WebGLAttributes>(gl);
        bindingStates = std::make_shared<WebGLBindingStates>(gl, nullptr, attributes, nullptr);
        // Each object is built from those made before it, so the order is fixed. The clear() at
        // the end drops calls recorded during construction.
        geometries = std::make_shared<WebGLGeometries>(gl, attributes, info, bindingStates);
        objects = std::make_unique<WebGLObjects>(geometries, attributes, info);
        gl->clear();
    }
    void TearDown() override {
        // Released in the reverse order of construction and before the base class's TearDown(),
        // with the vertex array unbound on the real context in between.
        objects.reset();
        geometries.reset();
        bindingStates.reset();
        realContext()->bindVertexArray(0);
        RenderTest::TearDown();
    }

    std::shared_ptr<WebGLInfo> info;
    std::shared_ptr<WebGLAttributes> attributes;
    std::shared_ptr<WebGLBindingStates> bindingStates;
    std::shared_ptr<WebGLGeometries> geometries;
    std::unique_ptr<WebGLObjects> objects;
};

TEST_F(WebGLGeometriesTest, WireframeIndices) {
    struct Row {
        const char* name;
        std::vector<double> index; // empty with `vertices` set: no index
        int64_t vertices;
        std::string kind;
        std::vector<int64_t> lines; // empty: only the kind and length are checked
        int64_t length;
    };
    // The largest index value picks the array type, not the number of indices: 65535 is the last
    // value that fits 16 bits, and 65536 needs 32.
    std::vector<double> big{0, 1, 65535};
    std::vector<double> bigger{0, 1, 65536};
    // A triangle a, b, c becomes the lines ab, bc, ca, so 0, 1, 2 gives 0, 1, 1, 2, 2, 0. Edges
    // shared by two triangles are not merged: 1-2 and 2-1 both appear in the first row. Without an
    // index the vertices are taken in threes, so 8 vertices give two triangles and the last two
    // vertices are left out.
    const Row rows[] = {
            {"two triangles",
             {0, 1, 2, 2, 1, 3},
             0,
             "Uint16BufferAttribute",
             {0, 1, 1, 2, 2, 0, 2, 1, 1, 3, 3, 2},
             12},
            {"largest 65535", big, 0, "Uint16BufferAttribute", {0, 1, 1, 65535, 65535, 0}, 6},
            {"largest 65536", bigger, 0, "Uint32BufferAttribute", {0, 1, 1, 65536, 65536, 0}, 6},
            {"an incomplete last triple draws nothing",
             {0, 1, 2, 3, 4},
             0,
             "Uint16BufferAttribute",
             {0, 1, 1, 2, 2, 0},
             6},
            {"8 vertices without index: two triangles' lines",
             {},
             8,
             "Uint16BufferAttribute",
             {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3},
             12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto geometry = std::make_shared<BufferGeometry>();
        // An indexed row has 3 positions whatever its index values are. Nothing is drawn here, so
        // the values need not point at real vertices.
        geometry->setAttribute("position", positions(row.vertices > 0 ? row.vertices : 3));
        if (row.vertices == 0) {
            geometry->setIndex(row.index);
        }
        const auto wireframe = geometries->getWireframeAttribute(geometry);
        ASSERT_NE(wireframe, nullptr);
        EXPECT_EQ(wireframe->type, row.kind);
        EXPECT_EQ(wireframe->itemSize, 1);
        EXPECT_FALSE(wireframe->normalized);
        EXPECT_EQ(contents(*wireframe), row.lines);
    }

    // An empty index gives an empty 16-bit one.
    auto empty = std::make_shared<BufferGeometry>();
    // An index with no entries is still an index: this geometry has no position attribute that
    // could stand in for it.
    empty->setIndex(std::vector<double>{});
    const auto none = geometries->getWireframeAttribute(empty);
    EXPECT_EQ(none->type, "Uint16BufferAttribute");
    EXPECT_EQ(none->array()->length(), 0);
}

TEST_F(WebGLGeometriesTest, IndexVersionRebuildsAndDeletesTheOldBuffer) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", positions(4));
    geometry->setIndex(std::vector<double>{0, 1, 2, 2, 1, 3});
    const auto first = geometries->getWireframeAttribute(geometry);
    // The wireframe is uploaded by hand, as a draw would do. Without a buffer on the GL side there
    // would be no deletion to observe below.
    attributes->update(first, C::ELEMENT_ARRAY_BUFFER);
    const uint32_t old = attributes->get(first)->buffer.bufferId;
    EXPECT_EQ(geometries->getWireframeAttribute(geometry), first) << "kept while in step";

    gl->clear();
    geometry->index->needsUpdate();
    const auto second = geometries->getWireframeAttribute(geometry);
    EXPECT_NE(second, first);
    // The rebuilt wireframe takes over the index's version, which puts the two back in step.
    EXPECT_EQ(second->version, geometry->index->version);
    // Deleting the old buffer is the only GL call. The new wireframe gets its own buffer when it
    // is next uploaded.
    EXPECT_EQ(gl->calls(), Calls{"deleteBuffer(Buffer(" + std::to_string(old) + "))"});

    // Without an index the first wireframe stays, whatever the position version.
    auto soup = std::make_shared<BufferGeometry>();
    soup->setAttribute("position", positions(6));
    const auto lines = geometries->getWireframeAttribute(soup);
    soup->getAttribute("position")->needsUpdate();
    EXPECT_EQ(geometries->getWireframeAttribute(soup), lines);
}

TEST_F(WebGLGeometriesTest, SharedGeometryUploadsOncePerFrame) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", positions(3));
    // The morph attribute never changes after the first frame, so it must not show up among the
    // later writes.
    geometry->morphAttributes["position"] = {positions(3)};
    std::vector<std::shared_ptr<Mesh>> meshes;
    for (int i = 0; i < 10; ++i) {
        meshes.push_back(std::make_shared<Mesh>(geometry));
    }
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // Steps the frame number that the once-per-frame check goes by. Without it the updates of
        // the second and third pass would count as already done.
        info->reset();
        geometry->getAttribute("position")->needsUpdate();
        gl->clear();
        for (const auto& mesh : meshes) {
            EXPECT_EQ(objects->update(*mesh), geometry);
        }
        // The first frame makes both buffers (the morph attribute's too); later ones write the
        // moved attribute once.
        if (frame == 0) {
            EXPECT_EQ(gl->count("bufferData"), 2);
        } else {
            // Ten meshes ask for the update and one write results: 3 vertices * 3 floats = 9
            // floats, or 36 bytes.
            EXPECT_EQ(gl->callsOf("bufferSubData"),
                      Calls{"bufferSubData(34962, 0, Float32Array(9), 0, 36)"});
        }
    }
    EXPECT_EQ(info->memory.geometries, 1);
}

// Adds a material and a minimal program, so that a geometry can be taken through the binding step
// and own vertex arrays as well as buffers.
class GeometryReleaseTest : public WebGLGeometriesTest {
protected:
    // A geometry drawn once, solid and as wireframe, with an index and a morph attribute.
    std::shared_ptr<BufferGeometry> drawn(std::shared_ptr<Mesh>& mesh) {
        auto geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", positions(4));
        geometry->setIndex(std::vector<double>{0, 1, 2, 2, 1, 3});
        geometry->morphAttributes["position"] = {positions(4)};
        // The mesh goes out through the parameter because it holds a reference to the geometry. A
        // test that wants the geometry gone has to drop both the mesh and the returned pointer.
        mesh = std::make_shared<Mesh>(geometry);
        objects->update(*mesh);
        bindingStates->setup(nullptr, material, program, geometry, geometry->index);
        // With the wireframe flag set, setup() makes a second vertex array, this time with the
        // line index. The geometry ends up with two, the number that the release tests expect to
        // be deleted.
        material.wireframe = true;
        bindingStates->setup(nullptr, material, program, geometry,
                             geometries->getWireframeAttribute(geometry));
        material.wireframe = false;
        // The element buffer binding belongs to the bound vertex array, so a later index upload
        // would change this one if it stayed bound.
        realContext()->bindVertexArray(0);
        return geometry;
    }

    MeshBasicMaterial material;
    RawProgram program{realContext(),
                       "#version 330 core\nlayout(location = 0) in vec3 position;\n"
                       "void main() { gl_Position = vec4(position, 1.0); }\n",
                       "#version 330 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n"};
};

TEST_F(GeometryReleaseTest, DisposeGivesBackBuffersAndVertexArraysButNotMorphBuffers) {
    std::shared_ptr<Mesh> mesh;
    auto geometry = drawn(mesh);
    EXPECT_EQ(info->memory.geometries, 1);
    gl->clear();
    geometry->dispose();
    EXPECT_EQ(info->memory.geometries, 0);
    EXPECT_EQ(gl->count("deleteBuffer"), 3) << "index, position and the wireframe index";
    EXPECT_EQ(gl->count("deleteVertexArray"), 2);
    // The morph attribute's record is still there after dispose(), which is why three buffers were
    // deleted above and not four.
    EXPECT_NE(attributes->get(geometry->morphAttributes["position"][0]), nullptr);

    // Used again: registered again.
    objects->dispose();
    objects->update(*mesh);
    EXPECT_EQ(info->memory.geometries, 1);
}

// A geometry dropped without "dispose" gives back its GL objects at the next frame.
TEST_F(GeometryReleaseTest, ADroppedGeometryGivesBackItsGlObjectsAtTheNextFrame) {
    std::shared_ptr<Mesh> mesh;
    // The returned pointer and the mesh are the last two owners; after both resets nothing keeps
    // the geometry alive.
    drawn(mesh).reset();
    mesh.reset();
    gl->clear();
    info->reset();
    Object3D nothing; // draws nothing
    // The object has no geometry of its own: an update in the new frame is enough to trigger the
    // release.
    objects->update(nothing);
    EXPECT_EQ(gl->count("deleteVertexArray"), 2);
    // Index, position, morph position and the wireframe index.
    EXPECT_EQ(gl->count("deleteBuffer"), 4);
    EXPECT_EQ(info->memory.geometries, 0);
    gl->clear();
    info->reset();
    objects->update(nothing);
    EXPECT_TRUE(gl->calls().empty()) << "given back once";
}

// The whole path of a draw: object update, binding and the indexed draw call, for an indexed
// interleaved quad (position xy, colour rgb) that must cover the target in its colour. A wrong
// stride or offset reads positions as colours; a wrong index leaves a triangle uncovered.
TEST_F(GeometryReleaseTest, IndexedInterleavedQuadCoversTheTarget) {
    auto extensions = std::make_shared<WebGLExtensions>(gl);
    auto capabilities = std::make_shared<WebGLCapabilities>(gl, extensions, kit::Map{});
    WebGLState state(gl, capabilities);
    RawProgram colours(gl,
                       "#version 330 core\nlayout(location = 0) in vec2 position;\n"
                       "layout(location = 1) in vec3 color;\nout vec3 vColor;\n"
                       "void main() { vColor = color; gl_Position = vec4(position, 0.0, 1.0); }\n",
                       "#version 330 core\nin vec3 vColor;\nout vec4 outColor;\n"
                       "void main() { outColor = vec4(vColor, 1.0); }\n");
    // Each vertex takes five floats, xy at offset 0 and rgb at offset 2. The four corners span -1
    // to 1, the whole of clip space, and all carry the colour (0, 1, 0.5).
    auto buffer = std::make_shared<InterleavedBuffer>(
            zgl::Float32Array::from({-1, -1, 0, 1, 0.5, 1, -1, 0, 1, 0.5, //
                                     -1, 1,  0, 1, 0.5, 1, 1,  0, 1, 0.5}),
            5);
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", std::make_shared<InterleavedBufferAttribute>(buffer, 2, 0));
    geometry->setAttribute("color", std::make_shared<InterleavedBufferAttribute>(buffer, 3, 2));
    geometry->setIndex(std::vector<double>{0, 1, 2, 2, 1, 3});
    Mesh mesh(geometry);

    ColorTarget target(*realContext(), 4, 4);
    state.bindFramebuffer(C::FRAMEBUFFER, target.framebuffer());
    state.viewport(math::Vector4(0, 0, 4, 4));
    // Cleared to black, so an uncovered pixel reads green as 0 where the quad would give 255. The
    // clear() with a mask is the GL call, unlike the one without an argument that empties the call
    // record.
    state.colorBuffer.setClear(0, 0, 0, 1);
    gl->clear(C::COLOR_BUFFER_BIT);
    state.useProgram(colours.program());
    // Coverage must depend on positions and indices alone, not on the winding of the two
    // triangles. Culling is turned on again at the end.
    state.disable(C::CULL_FACE);

    WebGLIndexedBufferRenderer draw(gl, info, capabilities);
    // Has to precede the update and the draw: it starts the frame and sets the triangle count to
    // zero for the check at the end.
    info->reset();
    objects->update(mesh);
    bindingStates->setup(&mesh, material, colours, geometry, geometry->index);
    draw.setMode(C::TRIANGLES);
    // The draw takes the element type and size from the index's buffer record, so this must follow
    // the update that uploads the index.
    draw.setIndex(*attributes->get(geometry->index));
    draw.render(0, 6);

    const Image image = readPixels(state, target.framebuffer(), 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const std::vector<uint8_t> pixel = image.pixel(x, y);
            EXPECT_EQ(pixel[0], 0);
            EXPECT_EQ(pixel[1], 255);
            // 0.5 * 255 is 127.5, which may be rounded either way.
            EXPECT_NEAR(pixel[2], 128, 1);
        }
    }
    EXPECT_EQ(info->render.triangles, 2);
    // Leaves no program, target or vertex array of this test bound on the context.
    state.useProgram(0);
    state.bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
    realContext()->bindVertexArray(0);
    realContext()->enable(C::CULL_FACE);
}

} // namespace
} // namespace lib3d::test
