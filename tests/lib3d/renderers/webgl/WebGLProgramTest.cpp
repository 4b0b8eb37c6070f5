// Program assembly and compilation on the real context: the exact preludes, the version and
// compatibility lines, attribute 0, compile failures that leave no GL object behind, link
// failures reported on the console, safe shader names, and the kept uniform and attribute reads.
#include "lib3d/renderers/webgl/WebGLProgram.h"

#include "kit/Console.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/renderers/shaders/ShaderChunk.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

using Lines = std::vector<std::string>;

// The version line has to come first in a GLSL source. The defines after it let shaders written
// with attribute, varying and texture2D compile under version 410, where a vertex stage uses in,
// out and texture.
const char* kVertexCompat = "#version 410\n"
                            "precision mediump sampler2DArray;\n"
                            "#define attribute in\n"
                            "#define varying out\n"
                            "#define texture2D texture\n";

// Here varying becomes in, the reading side of what the vertex stage writes. The core language has
// no gl_FragColor, so an output is declared at location 0 and the old name is mapped to it. The
// lookups with EXT in their names go to the built-in functions that replaced them.
const char* kFragmentCompat = "#version 410\n"
                              "#define varying in\n"
                              "layout(location = 0) out highp vec4 pc_fragColor;\n"
                              "#define gl_FragColor pc_fragColor\n"
                              "#define gl_FragDepthEXT gl_FragDepth\n"
                              "#define texture2D texture\n"
                              "#define textureCube texture\n"
                              "#define texture2DProj textureProj\n"
                              "#define texture2DLodEXT textureLod\n"
                              "#define texture2DProjLodEXT textureProjLod\n"
                              "#define textureCubeLodEXT textureLod\n"
                              "#define texture2DGradEXT textureGrad\n"
                              "#define texture2DProjGradEXT textureProjGrad\n"
                              "#define textureCubeGradEXT textureGrad\n";

// The search moves on by one character and not by the length of the match, so overlapping matches
// count. This matters for patterns that begin and end with a newline: in "\n#define A\n#define
// A\n" the two lines share the middle newline, and both are found.
size_t occurrences(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1)) {
        ++n;
    }
    return n;
}

class WebGLProgramTest : public RenderTest {
protected:
    // The base set-up runs first, because the host is constructed from the context that the base
    // class holds.
    void SetUp() override {
        RenderTest::SetUp();
        host = std::make_unique<TestProgramHost>(gl);
    }
    // The record is taken by value, so a test can alter its own copy and build again. No binding
    // states are passed, and the tests call destroy themselves on the programs they get.
    std::unique_ptr<WebGLProgram> build(WebGLParameters p) {
        return std::make_unique<WebGLProgram>(*host, "key", std::move(p), nullptr);
    }
    std::unique_ptr<TestProgramHost> host;
};

TEST_F(WebGLProgramTest, AllFalsePreludesExactly) {
    auto program = build(allFalse());
    // The whole text is compared, so a line added by a flag that is not set, or a changed order,
    // fails here. The order is compatibility lines, precision, name, uniforms, attributes and then
    // the material's source. The name line ends in a blank because the material's own name is
    // empty.
    EXPECT_EQ(program->vertexShader,
              std::string(kVertexCompat) +
                      "precision highp float;\nprecision highp int;\n#define HIGH_PRECISION\n"
                      "#define SHADER_NAME ShaderMaterial - \n"
                      "uniform mat4 modelMatrix;\nuniform mat4 modelViewMatrix;\n"
                      "uniform mat4 projectionMatrix;\nuniform mat4 viewMatrix;\n"
                      "uniform mat3 normalMatrix;\nuniform vec3 cameraPosition;\n"
                      "uniform bool isOrthographic;\n"
                      "#ifdef USE_INSTANCING\n\tattribute mat4 instanceMatrix;\n#endif\n"
                      "#ifdef USE_INSTANCING_COLOR\n\tattribute vec3 instanceColor;\n#endif\n"
                      "attribute vec3 position;\nattribute vec3 normal;\nattribute vec2 uv;\n"
                      "#ifdef USE_TANGENT\n\tattribute vec4 tangent;\n#endif\n"
                      "#if defined( USE_COLOR_ALPHA )\n\tattribute vec4 color;\n"
                      "#elif defined( USE_COLOR )\n\tattribute vec3 color;\n#endif\n"
                      "#if ( defined( USE_MORPHTARGETS ) && ! defined( MORPHTARGETS_TEXTURE ) )\n"
                      "\tattribute vec3 morphTarget0;\n\tattribute vec3 morphTarget1;\n"
                      "\tattribute vec3 morphTarget2;\n\tattribute vec3 morphTarget3;\n"
                      "\t#ifdef USE_MORPHNORMALS\n"
                      "\t\tattribute vec3 morphNormal0;\n\t\tattribute vec3 morphNormal1;\n"
                      "\t\tattribute vec3 morphNormal2;\n\t\tattribute vec3 morphNormal3;\n"
                      "\t#else\n"
                      "\t\tattribute vec3 morphTarget4;\n\t\tattribute vec3 morphTarget5;\n"
                      "\t\tattribute vec3 morphTarget6;\n\t\tattribute vec3 morphTarget7;\n"
                      "\t#endif\n#endif\n"
                      "#ifdef USE_SKINNING\n\tattribute vec4 skinIndex;\n"
                      "\tattribute vec4 skinWeight;\n#endif\n\n" +
                      ShaderMaterial::defaultVertexShader);
    // The fragment stage declares fewer uniforms and has the encoding functions put in front of
    // the source, followed by the linearToOutputTexel wrapper that calls one of them.
    EXPECT_EQ(program->fragmentShader,
              std::string(kFragmentCompat) +
                      "precision highp float;\nprecision highp int;\n#define HIGH_PRECISION\n"
                      "#define SHADER_NAME ShaderMaterial - \n"
                      "uniform mat4 viewMatrix;\nuniform vec3 cameraPosition;\n"
                      "uniform bool isOrthographic;\n" +
                      *ShaderChunk().find("encodings_pars_fragment") + "\n" +
                      "vec4 linearToOutputTexel( vec4 value ) { return LinearToLinear( value ); "
                      "}\n\n" +
                      ShaderMaterial::defaultFragmentShader);
    // A new program already counts its first user.
    EXPECT_EQ(program->usedTimes, 1);
    EXPECT_EQ(gl->getProgramParameter(*program->program, gl->LINK_STATUS), 1);
    // Both shaders are deleted although the program lives on: once it is linked it no longer needs
    // them.
    EXPECT_EQ(gl->count("attachShader"), 2);
    EXPECT_EQ(gl->count("deleteShader"), 2);
    // Nothing is bound to attribute 0 when the record has neither morph targets nor a name for
    // that attribute.
    EXPECT_EQ(gl->count("bindAttribLocation"), 0);
    program->destroy();
}

TEST_F(WebGLProgramTest, VersionLinesMorphLinesAndAttributeZero) {
    WebGLParameters es = allFalse();
    // This source declares its own output at location 0, so the two lines for pc_fragColor must be
    // missing; a second output at that place would clash with it. Each of them leaves an empty
    // line behind, hence the three newlines in a row.
    es.glslVersion = "300 es";
    es.fragmentShader = "layout(location = 0) out vec4 c;\nvoid main() { c = vec4( 1.0 ); }\n";
    auto program = build(es);
    EXPECT_EQ(program->fragmentShader.rfind("#version 410\n#define varying in\n\n\n"
                                            "#define gl_FragDepthEXT gl_FragDepth\n",
                                            0),
              0u);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The vertex stage keeps its usual lines.
    EXPECT_EQ(program->vertexShader.rfind(kVertexCompat, 0), 0u);
    program->destroy();

    // Flat shading is set together with morph normals to show that it wins: the define for the
    // normals is left out.
    WebGLParameters morph = allFalse();
    morph.morphTargets = true;
    morph.morphNormals = true;
    morph.flatShading = true;
    morph.morphTargetsCount = 3;
    morph.morphTextureStride = 1;
    gl->clear();
    program = build(morph);
    // Both morph lines are expected twice in the vertex text.
    EXPECT_EQ(occurrences(program->vertexShader, "\n#define MORPHTARGETS_TEXTURE\n"), 2u);
    EXPECT_EQ(occurrences(program->vertexShader, "\n#define MORPHTARGETS_COUNT 3\n"), 2u);
    // The pattern has to include the word define, since the prelude itself asks for the name in an
    // ifdef.
    EXPECT_EQ(occurrences(program->vertexShader, "#define USE_MORPHNORMALS"), 0u);
    // With morph targets on and no name given, position is the attribute bound to place 0.
    EXPECT_EQ(gl->callsOf("bindAttribLocation"),
              Lines{"bindAttribLocation(" + std::to_string(*program->program) +
                    ", 0, \"position\")"});
    program->destroy();

    // The morph targets are still on, so this shows that a given name goes before the position
    // default.
    morph.index0AttributeName = "normal";
    gl->clear();
    program = build(morph);
    EXPECT_EQ(
            gl->callsOf("bindAttribLocation"),
            Lines{"bindAttribLocation(" + std::to_string(*program->program) + ", 0, \"normal\")"});
    program->destroy();
}

TEST_F(WebGLProgramTest, UniformsAndAttributesAreReadOnce) {
    WebGLParameters p = allFalse();
    // The prelude also declares normal and uv, but this source does not use them. They are not
    // active in the linked program, and only placement and position are reported.
    p.vertexShader = "attribute mat4 placement;\n"
                     "uniform float scale;\n"
                     "void main() {\n"
                     "\tgl_Position = placement * vec4( position * scale, 1.0 );\n"
                     "}\n";
    auto program = build(p);
    // The calls made while building are dropped, so the two reads counted below belong to
    // getAttributes: they happen on the first request and not in the constructor.
    gl->clear();
    const ProgramAttributes& attributes = program->getAttributes();
    // The second request returns the same object, and as the count is taken after it, a repeated
    // read would show up as four calls.
    EXPECT_EQ(&program->getAttributes(), &attributes);
    EXPECT_EQ(gl->count("getActiveAttrib"), 2);
    auto placement = std::find_if(attributes.begin(), attributes.end(),
                                  [](const auto& a) { return a.first == "placement"; });
    ASSERT_NE(placement, attributes.end());
    EXPECT_EQ(placement->second.type, 35676);
    // A matrix attribute takes one location for each of its columns, so a mat4 covers four in a
    // row and the vec3 position only one.
    EXPECT_EQ(placement->second.locationSize, 4);
    EXPECT_GE(placement->second.location, 0);
    auto position = std::find_if(attributes.begin(), attributes.end(),
                                 [](const auto& a) { return a.first == "position"; });
    ASSERT_NE(position, attributes.end());
    EXPECT_EQ(position->second.locationSize, 1);

    WebGLUniforms& uniforms = program->getUniforms();
    EXPECT_EQ(&program->getUniforms(), &uniforms);
    EXPECT_NE(uniforms.find(UniformId(std::string("scale"))), nullptr);
    program->destroy();
}

TEST_F(WebGLProgramTest, LinkFailureIsReportedOnceAndTheProgramStays) {
    WebGLParameters p = allFalse();
    // Each stage compiles by itself; only the link can fail, because shared is a vec3 on one side
    // and a vec4 on the other.
    p.vertexShader = "varying vec3 shared;\nvoid main() { shared = position; gl_Position = "
                     "vec4( 0.0 ); }\n";
    p.fragmentShader = "varying vec4 shared;\nvoid main() { gl_FragColor = shared; }\n";
    kit::ConsoleCapture console;
    auto program = build(p);
    // A failed link does not throw, unlike a failed compile. It is told in one console line, and
    // the compile status of 1 in it shows that the vertex stage was not the cause.
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(
            console.lines()[0].rfind("LIB3D.WebGLProgram: shader error: 0 gl.VALIDATE_STATUS ", 0),
            0u)
            << console.lines()[0];
    EXPECT_NE(console.lines()[0].find("vertex shader compile status 1"), std::string::npos);
    // The GL program is kept after the failure, so the caller still has to destroy it, but both
    // shaders are already gone.
    EXPECT_TRUE(program->program.has_value());
    EXPECT_EQ(gl->count("deleteShader"), 2);

    // Silent while the debug switch is off.
    console.clear();
    // The same mismatched pair is built again, so the silence comes from the switch and not from a
    // link that worked.
    host->settings.checkShaderErrors = false;
    auto quiet = build(p);
    EXPECT_TRUE(console.lines().empty());
    program->destroy();
    quiet->destroy();
}

TEST_F(WebGLProgramTest, CompileFailureDeletesEverythingAndThrowsTheText) {
    auto naming = std::make_shared<NamingGlContext>(realContext());
    // The host is given the context that keeps the names of the shaders and programs made through
    // it, so that each one can be matched with its deletion.
    host->gl = naming;
    // The second round shows that a failure leaves nothing behind that would change the next one;
    // the lists are emptied so that each round counts only its own objects.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        naming->shaders.clear();
        naming->programs.clear();
        naming->clear();
        WebGLParameters p = allFalse();
        p.fragmentShader = "void main() { broken }\n";
        kit::ConsoleCapture console;
        ExpectGlErrors compileErrors;
        try {
            // The constructor throws, and C++ does not run the destructor of an object whose
            // constructor failed. The constructor therefore has to delete the GL objects itself
            // before the error leaves it.
            build(p);
            FAIL() << "no error";
        } catch (const ShaderCompileError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind(" WebGLShader comile error.... _status: 0 ", 0), 0u) << text;
            // The error carries the full text given to the compiler, compatibility lines included,
            // and ends with the material's own source.
            const std::string tail = std::string(" ") + kFragmentCompat;
            EXPECT_NE(text.find(tail), std::string::npos);
            EXPECT_EQ(text.substr(text.size() - p.fragmentShader.size()), p.fragmentShader);
        }
        ASSERT_EQ(console.lines().size(), 1u) << "the stage's info log";
        EXPECT_FALSE(console.lines()[0].empty());
        // The vertex stage is valid, so both shaders and the program exist by the time the
        // fragment stage fails.
        ASSERT_EQ(naming->shaders.size(), 2u);
        ASSERT_EQ(naming->programs.size(), 1u);
        const Lines deleted = naming->callsOf("deleteShader");
        for (uint32_t shader : naming->shaders) {
            EXPECT_EQ(std::count(deleted.begin(), deleted.end(),
                                 "deleteShader(" + std::to_string(shader) + ")"),
                      1)
                    << shader;
        }
        EXPECT_EQ(naming->callsOf("deleteProgram"),
                  Lines{"deleteProgram(" + std::to_string(naming->programs[0]) + ")"});
        // The loop found each shader deleted once; a total of 2 also rules out deletions of any
        // other name.
        EXPECT_EQ(naming->count("deleteShader"), 2);
    }

    // A broken vertex stage: the fragment stage is never made.
    naming->shaders.clear();
    WebGLParameters p = allFalse();
    p.vertexShader = "void main() { broken }\n";
    kit::ConsoleCapture console;
    ExpectGlErrors compileErrors;
    EXPECT_THROW(build(p), ShaderCompileError);
    // Only the list of shaders was emptied above, so the single entry is the vertex shader of this
    // last build.
    EXPECT_EQ(naming->shaders.size(), 1u);
}

TEST_F(WebGLProgramTest, UnsafeNamesCompileWithReplacements) {
    // Left as they are, the first name would put "lines" on a source line of its own, and the
    // second would pull the next line into the define.
    const std::pair<std::string, std::string> names[] = {
            {"ShaderMaterial - two\nlines", "ShaderMaterial - two_lines"},
            {"ShaderMaterial - ends in \\", "ShaderMaterial - ends in _"},
            {"ShaderMaterial - caf\xC3\xA9 \xE6\x97\xA5", "ShaderMaterial - caf_ _"},
    };
    for (const auto& [name, define] : names) {
        SCOPED_TRACE(define);
        WebGLParameters p = allFalse();
        p.shaderName = name;
        auto program = build(p);
        // Only the define is altered; the program keeps the name as it was given.
        EXPECT_EQ(program->name, name);
        EXPECT_NE(program->vertexShader.find("\n#define SHADER_NAME " + define + "\n"),
                  std::string::npos);
        EXPECT_NE(program->fragmentShader.find("\n#define SHADER_NAME " + define + "\n"),
                  std::string::npos);
        EXPECT_EQ(gl->getProgramParameter(*program->program, gl->LINK_STATUS), 1);
        program->destroy();
    }
}

TEST_F(WebGLProgramTest, DestroyReleasesVertexArraysAndTheProgramOnce) {
    // The program gets a plain pointer to these states, so they are declared before it and outlive
    // it.
    WebGLBindingStates states(gl, nullptr, nullptr, nullptr);
    auto program = std::make_unique<WebGLProgram>(*host, "key", allFalse(), &states);
    // The GL name is copied now because destroy empties the field it is read from.
    const uint32_t name = *program->program;
    // A vertex-array object kept for this program over one geometry, one for another program.
    auto keep = [&](int64_t programId) {
        auto state = std::make_unique<WebGLBindingStates::BindingState>();
        state->object = gl->createVertexArray();
        states.bindingStates[7][programId][0] = std::move(state);
        return *states.bindingStates[7][programId][0]->object;
    };
    // The second array belongs to a program id well away from this one, under the same geometry.
    // It must survive, so the deletion has to go by program and not by geometry.
    const uint32_t mine = keep(program->id);
    keep(program->id + 1000);
    gl->clear();
    kit::ConsoleCapture console;
    program->destroy();
    // The second call must do nothing: one console line, one deleted array and one deleted program
    // are expected for both calls together.
    program->destroy();
    EXPECT_EQ(console.lines(), Lines{" WebGLBindingStates releaseStatesOfProgram "});
    EXPECT_EQ(gl->callsOf("deleteVertexArray"),
              Lines{"deleteVertexArray(" + std::to_string(mine) + ")"});
    EXPECT_EQ(gl->callsOf("deleteProgram"), Lines{"deleteProgram(" + std::to_string(name) + ")"});
    EXPECT_FALSE(program->program.has_value());
    // The program's entry is removed from the map, not just emptied.
    EXPECT_EQ(states.bindingStates[7].count(program->id), 0u);
    // The array of the other program is still held under geometry 7 and is released here, at the
    // end of the test.
    states.releaseStatesOfGeometry(7);
}

TEST_F(WebGLProgramTest, IdsGrowByOne) {
    // The number is read and not assumed, since programs built earlier in the same process have
    // already used up ids. Reading it does not advance it: the next program gets exactly this id.
    const int64_t first = WebGLProgram::nextId();
    auto a = build(allFalse());
    auto b = build(allFalse());
    EXPECT_EQ(a->id, first);
    EXPECT_EQ(b->id, first + 1);
    EXPECT_EQ(WebGLProgram::nextId(), first + 2);
    a->destroy();
    b->destroy();
}

} // namespace
} // namespace lib3d::test
