// Vertex-array binding on the real context: each case is a setup, an action and the exact GL calls.
#include "lib3d/renderers/webgl/WebGLBindingStates.h"

#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/renderers/support/RawProgram.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;

// Any valid output will do: the cases compare recorded calls and draw nothing.
const char* const kFragment = "#version 330 core\nout vec4 color;\n"
                              "void main() { color = vec4(1.0); }\n";

// The array is given only a length and no values, since only sizes and layouts matter to these
// cases. As before, n counts floats and not vertices.
std::shared_ptr<Float32BufferAttribute> floats(int64_t n, int64_t itemSize) {
    return std::make_shared<Float32BufferAttribute>(std::make_shared<zgl::Float32Array>(n),
                                                    itemSize);
}

class WebGLBindingStatesTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        attributes = std::make_shared<WebGLAttributes>(gl);
        bindingStates = std::make_unique<WebGLBindingStates>(gl, nullptr, attributes, nullptr);
        // The main function uses all three inputs on purpose. A GLSL compiler may drop an input
        // that does not affect the result, and the binding code would then have no location to set
        // up for it.
        program = std::make_unique<RawProgram>(
                gl,
                "#version 330 core\nlayout(location = 0) in vec3 position;\n"
                "layout(location = 1) in vec2 uv;\nlayout(location = 2) in vec3 color;\n"
                "void main() { gl_Position = vec4(position + vec3(uv, 0.0) + color, 1.0); }\n",
                kFragment);
        // Each attribute describes three vertices: 9 / 3 for position and color, 6 / 2 for uv.
        // Their names match the program's inputs at locations 0, 1 and 2.
        geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", floats(9, 3));
        geometry->setAttribute("uv", floats(6, 2));
        geometry->setAttribute("color", floats(9, 3));
        // The buffers are made here and their calls cleared, so a case that calls setup first sees
        // only the vertex array work.
        upload(*geometry);
        gl->clear();
    }
    // The binding states go first, then vertex array 0 is bound so that none of a test's own
    // arrays stays current.
    void TearDown() override {
        bindingStates.reset();
        realContext()->bindVertexArray(0);
        RenderTest::TearDown();
    }

    // Gives each attribute of the geometry an up-to-date buffer. It can be repeated freely,
    // because update skips an attribute whose version has not changed. Attributes have to pass
    // through here before setup can point at their buffers.
    void upload(const BufferGeometry& g) {
        for (const auto& [name, attribute] : g.attributes) {
            attributes->update(attribute, C::ARRAY_BUFFER);
        }
    }
    // The record is dereferenced without a check, so the attribute must be in the geometry and
    // already uploaded.
    std::string buffer(const std::string& attribute, const BufferGeometry& g) {
        return "Buffer(" +
               std::to_string(attributes->get(g.getAttribute(attribute))->buffer.bufferId) + ")";
    }
    // The id of the vertex array that is current now, or 0 if the current state has none. It
    // changes with each switch, so a case that needs an id later has to save it.
    std::string vao() { return std::to_string(bindingStates->currentState->object.value_or(0)); }

    std::shared_ptr<WebGLAttributes> attributes;
    std::unique_ptr<WebGLBindingStates> bindingStates;
    std::unique_ptr<RawProgram> program;
    std::shared_ptr<BufferGeometry> geometry;
    MeshBasicMaterial material;
};

TEST_F(WebGLBindingStatesTest, FirstDrawSetsUpSecondDrawOnlyCompares) {
    // The last argument is the index; null means a draw without one, which is why no bind to 34963
    // is expected.
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // The list is built after setup because the vertex array id does not exist before. In each
    // group the buffer is bound ahead of its pointer call, since the pointer captures the bound
    // buffer. The strides are tightly packed: 3 * 4 = 12 and 2 * 4 = 8 bytes.
    const Calls expected{"createVertexArray()",
                         "bindVertexArray(" + vao() + ")",
                         "enableVertexAttribArray(0)",
                         "bindBuffer(34962, " + buffer("position", *geometry) + ")",
                         "vertexAttribPointer(0, 3, 5126, false, 12, 0)",
                         "enableVertexAttribArray(1)",
                         "bindBuffer(34962, " + buffer("uv", *geometry) + ")",
                         "vertexAttribPointer(1, 2, 5126, false, 8, 0)",
                         "enableVertexAttribArray(2)",
                         "bindBuffer(34962, " + buffer("color", *geometry) + ")",
                         "vertexAttribPointer(2, 3, 5126, false, 12, 0)"};
    EXPECT_EQ(gl->calls(), expected);

    gl->clear();
    // Nothing changed since the first call: the same vertex array is still bound and its
    // remembered attributes match, so not even a bind is sent.
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    EXPECT_TRUE(gl->calls().empty()) << "no pointer, enable or index call on a second draw";
}

TEST_F(WebGLBindingStatesTest, WireframeUsesItsOwnVertexArray) {
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // Saved now, because vao() will name the wireframe array after the next setup.
    const std::string solid = vao();
    material.wireframe = true;
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    EXPECT_EQ(gl->count("createVertexArray"), 1);
    // The wireframe flag is part of what selects a vertex array, so the same geometry and program
    // now have two.
    EXPECT_NE(vao(), solid);
    material.wireframe = false;
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // Going back finds the first array again. The single bind shows that its stored pointers were
    // compared and still hold.
    EXPECT_EQ(gl->calls(), Calls{"bindVertexArray(" + solid + ")"});
}

TEST_F(WebGLBindingStatesTest, ANewAttributeObjectRebindsAVersionBumpDoesNot) {
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);

    gl->clear();
    // The upload writes into the existing buffer, so the pointers stored in the vertex array still
    // refer to the right place.
    geometry->getAttribute("uv")->needsUpdate();
    upload(*geometry);
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    EXPECT_TRUE(gl->calls().empty()) << "same buffer object behind the attribute";

    // A new attribute object gets a buffer of its own, and the stored pointer for uv would go on
    // reading the old one.
    geometry->setAttribute("uv", floats(6, 2));
    upload(*geometry);
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // One changed attribute makes setup send the pointers of all three again, not only that of uv.
    EXPECT_EQ(gl->count("vertexAttribPointer"), 3);
    EXPECT_EQ(gl->count("enableVertexAttribArray"), 0) << "arrays stay enabled";

    // A new index object binds its buffer into the vertex array.
    auto index = std::make_shared<Uint16BufferAttribute>(zgl::Uint16Array::from({0, 1, 2}), 1);
    gl->clear();
    // The index was never passed to update here: setup uploads it itself, 3 values of 2 bytes
    // being 6.
    bindingStates->setup(nullptr, material, *program, geometry, index);
    const std::string b = "Buffer(" + std::to_string(attributes->get(index)->buffer.bufferId) + ")";
    EXPECT_EQ(gl->callsOf("bufferData"), Calls{"bufferData(34963, 6, Uint16Array(3), 35044)"});
    // The index binding is stored in the vertex array, so it has to be made while that array is
    // bound. It is the last bind of the sequence.
    EXPECT_EQ(gl->callsOf("bindBuffer").back(), "bindBuffer(34963, " + b + ")");
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, index);
    EXPECT_TRUE(gl->calls().empty());
}

TEST_F(WebGLBindingStatesTest, PointerLayouts) {
    struct Row {
        const char* name;
        // The loop puts the version line and "layout(location = 3) " in front, so the text must
        // start with the "in" qualifier.
        const char* declaration; // the attribute "a" at location 3
        std::function<std::shared_ptr<BufferAttribute>()> attribute;
        Calls pointers;
    };
    // Strides and offsets are in bytes. The mat4 row has 16 floats per item, so its stride is 16 *
    // 4 = 64, and each column of 4 floats begins 16 bytes after the last. For the others the
    // stride is the item size times the component size: 4 for one Int32, 8 for two Uint32, 4 for
    // four Uint8.
    const Row rows[] = {
            {"a mat4 takes four locations, stride 64",
             "in mat4 a;\nvoid main() { gl_Position = a[0] + a[1] + a[2] + a[3]; }",
             [] { return floats(32, 16); },
             {"vertexAttribPointer(3, 4, 5126, false, 64, 0)",
              "vertexAttribPointer(4, 4, 5126, false, 64, 16)",
              "vertexAttribPointer(5, 4, 5126, false, 64, 32)",
              "vertexAttribPointer(6, 4, 5126, false, 64, 48)"}},
            {"Int32 takes the integer pointer",
             "in int a;\nvoid main() { gl_Position = vec4(float(a)); }",
             [] {
                 return std::make_shared<Int32BufferAttribute>(std::make_shared<zgl::Int32Array>(3),
                                                               1);
             },
             {"vertexAttribIPointer(3, 1, 5124, 4, 0)"}},
            {"Uint32 takes the integer pointer",
             "in uvec2 a;\nvoid main() { gl_Position = vec4(float(a.x + a.y)); }",
             [] {
                 return std::make_shared<Uint32BufferAttribute>(
                         std::make_shared<zgl::Uint32Array>(6), 2);
             },
             {"vertexAttribIPointer(3, 2, 5125, 8, 0)"}},
            {"normalized Uint8 takes the float pointer with the flag",
             "in vec4 a;\nvoid main() { gl_Position = a; }",
             [] {
                 // The third argument marks the values as normalized. It reappears as true in the
                 // pointer call, where the shader reads floats between 0 and 1.
                 return std::make_shared<Uint8BufferAttribute>(
                         std::make_shared<zgl::Uint8Array>(12), 4, true);
             },
             {"vertexAttribPointer(3, 4, 5121, true, 4, 0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawProgram raw(gl,
                       std::string("#version 330 core\nlayout(location = 3) ") + row.declaration,
                       kFragment);
        auto g = std::make_shared<BufferGeometry>();
        g->setAttribute("a", row.attribute());
        upload(*g);
        gl->clear();
        bindingStates->setup(nullptr, material, raw, g, nullptr);
        Calls pointers = gl->callsOf("vertexAttribPointer");
        // The two kinds of pointer calls are recorded under different names. Joining the lists
        // loses no order that matters, because each row expects only one kind.
        for (const std::string& call : gl->callsOf("vertexAttribIPointer")) {
            pointers.push_back(call);
        }
        EXPECT_EQ(pointers, row.pointers);
        // One array is enabled per location, so the mat4 row needs four.
        EXPECT_EQ(gl->count("enableVertexAttribArray"), static_cast<int64_t>(row.pointers.size()));
        // The vertex array made for this row is released while its geometry and program still
        // exist; both end with this pass.
        bindingStates->releaseStatesOfGeometry(*g);
    }
}

TEST_F(WebGLBindingStatesTest, SpriteLayoutPointsAtOneInterleavedBuffer) {
    // Five floats per vertex give a stride of 20 bytes, and uv starts after three of them, at byte
    // 12.
    auto buffer = std::make_shared<InterleavedBuffer>(std::make_shared<zgl::Float32Array>(20), 5);
    auto sprite = std::make_shared<BufferGeometry>();
    sprite->setAttribute("position", std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0));
    sprite->setAttribute("uv", std::make_shared<InterleavedBufferAttribute>(buffer, 2, 3));
    upload(*sprite);
    // The local variable named buffer hides the fixture's method, hence the this.
    const std::string b = this->buffer("position", *sprite);
    gl->clear();
    bindingStates->setup(nullptr, material, *program, sprite, nullptr);
    // Only two pointers are expected: the sprite has no color attribute for the program's third
    // input.
    EXPECT_EQ(gl->callsOf("vertexAttribPointer"),
              (Calls{"vertexAttribPointer(0, 3, 5126, false, 20, 0)",
                     "vertexAttribPointer(1, 2, 5126, false, 20, 12)"}));
    // The buffer is bound once per attribute, even though both share it.
    EXPECT_EQ(gl->callsOf("bindBuffer"),
              (Calls{"bindBuffer(34962, " + b + ")", "bindBuffer(34962, " + b + ")"}));
}

TEST_F(WebGLBindingStatesTest, MissingAttributesTakeTheMaterialsDefaults) {
    ShaderMaterial shader;
    auto g = std::make_shared<BufferGeometry>();
    // The position attribute is shared with the fixture's geometry and already has its buffer, so
    // no upload is needed here.
    g->setAttribute("position", geometry->getAttribute("position"));
    bindingStates->setup(nullptr, shader, *program, g, nullptr);
    // uv [0, 0] and color [1, 1, 1] as constants; their arrays stay disabled.
    EXPECT_EQ(gl->callsOf("vertexAttrib2fv"), Calls{"vertexAttrib2fv(1, [0.0, 0.0])"});
    EXPECT_EQ(gl->callsOf("vertexAttrib3fv"), Calls{"vertexAttrib3fv(2, [1.0, 1.0, 1.0])"});
    EXPECT_EQ(gl->callsOf("enableVertexAttribArray"), Calls{"enableVertexAttribArray(0)"});

    // A geometry that lost an attribute disables its array in the same vertex array.
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // The array for uv was enabled by the setup just before. Left enabled, it would go on feeding
    // location 1 from a buffer the geometry no longer uses.
    geometry->attributes.erase("uv");
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    EXPECT_EQ(gl->callsOf("disableVertexAttribArray"), Calls{"disableVertexAttribArray(1)"});
}

TEST_F(WebGLBindingStatesTest, ReleaseAndReset) {
    gl->clear();
    // Nothing is stored for a geometry until its first setup, so releasing it earlier is allowed
    // and sends no call.
    bindingStates->releaseStatesOfGeometry(*geometry);
    EXPECT_TRUE(gl->calls().empty()) << "never drawn";

    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    const std::string solid = vao();
    material.wireframe = true;
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // The geometry now owns two vertex arrays, and the wireframe one is current.
    const std::string lines = vao();

    // A reset forces the full set-up of the same vertex array at the next draw.
    gl->clear();
    {
        // The reset prints a line. The capture is confined to this block, so it covers the reset
        // alone.
        kit::ConsoleCapture capture;
        bindingStates->reset();
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{
                          " WebGLBindingStates  bindVertexArrayObject VAO is null"}));
    }
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // The material is still wireframe, so the array already made for it is bound again rather than
    // a new one created. All three pointers follow although no attribute changed, because the
    // reset discards what was remembered.
    EXPECT_EQ(gl->calls().front(), "bindVertexArray(" + lines + ")");
    EXPECT_EQ(gl->count("vertexAttribPointer"), 3);

    gl->clear();
    bindingStates->releaseStatesOfGeometry(*geometry);
    // One release deletes both the solid and the wireframe array of the geometry.
    EXPECT_EQ(gl->calls(),
              (Calls{"deleteVertexArray(" + solid + ")", "deleteVertexArray(" + lines + ")"}));
    // The current state was one of those just deleted, so it must fall back to the default one and
    // not refer to a dead array.
    EXPECT_EQ(bindingStates->currentState, &bindingStates->defaultState);
    // Drawn again after the release: a new vertex array.
    gl->clear();
    bindingStates->setup(nullptr, material, *program, geometry, nullptr);
    // The release also forgot the entry, otherwise this setup would bind a deleted id.
    EXPECT_EQ(gl->count("createVertexArray"), 1);
}

} // namespace
} // namespace lib3d::test
