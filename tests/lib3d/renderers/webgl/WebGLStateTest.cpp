// The state cache on the real context: each row is a sequence of requests on a fresh cache and the
// exact GL calls that must come out of it.
#include "lib3d/renderers/webgl/WebGLState.h"

#include "kit/Console.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/ScriptedGlContext.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/textures/RenderTarget.h"

#include <algorithm>
#include <functional>

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;

// Turns a GL name or enum into the decimal text used in the log, so an expected line can be
// spliced together. The int64_t parameter takes both signed ints and uint32_t framebuffer or
// texture names without losing a value.
std::string n(int64_t v) {
    return std::to_string(v);
}

// What `reset` sends, in order; a new state sends it first.
const Calls kResetCalls{"disable(3042)",
                        "disable(2884)",
                        "disable(2929)",
                        "disable(32823)",
                        "disable(3089)",
                        "disable(2960)",
                        "disable(32926)",
                        "disable(36281)",
                        "blendEquation(32774)",
                        "blendFunc(1, 0)",
                        "blendFuncSeparate(1, 0, 1, 0)",
                        "colorMask(true, true, true, true)",
                        "clearColor(0.0, 0.0, 0.0, 0.0)",
                        "depthMask(true)",
                        "depthFunc(513)",
                        "clearDepth(1.0)",
                        "stencilMask(4294967295)",
                        "stencilFunc(519, 0, 4294967295)",
                        "stencilOp(7680, 7680, 7680)",
                        "clearStencil(0)",
                        "cullFace(1029)",
                        "frontFace(2305)",
                        "polygonOffset(0.0, 0.0)",
                        "activeTexture(33984)",
                        "bindFramebuffer(36009, null)",
                        "bindFramebuffer(36008, null)",
                        "useProgram(0)",
                        "lineWidth(1.0)",
                        "scissor(0, 0, 0, 0)",
                        "viewport(0, 0, 0, 0)"};

// The tests send requests to a WebGLState and compare the text log kept by `gl` with a list of
// calls. `gl->clear()` without an argument empties that log, while `gl->clear(bits)` is the GL
// clear itself. The two render targets supply real framebuffers, so binds made by the tests name
// objects that exist in GL.
class WebGLStateTest : public RenderTest {
protected:
    // The base class goes first because the targets and capabilities are built on its `gl`.
    // Building them is logged too, so the log is emptied last and a test starts from nothing.
    void SetUp() override {
        RenderTest::SetUp();
        target = std::make_unique<ColorTarget>(*gl, 4, 4);
        other = std::make_unique<ColorTarget>(*gl, 4, 4);
        auto extensions = std::make_shared<WebGLExtensions>(gl);
        capabilities = std::make_shared<WebGLCapabilities>(gl, extensions, kit::Map{});
        gl->clear();
    }
    void TearDown() override {
        // Leave GL as the next test expects it, straight on the real context.
        auto real = realContext();
        // Unbinding comes before the two targets are destroyed below, so no framebuffer of this
        // test is still bound when it goes away. No WebGLState is involved here, as the ones made
        // by the tests are already gone.
        real->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
        real->disable(C::BLEND);
        real->disable(C::SCISSOR_TEST);
        real->disable(C::POLYGON_OFFSET_FILL);
        real->disable(C::STENCIL_TEST);
        real->useProgram(0);
        target.reset();
        other.reset();
        RenderTest::TearDown();
    }

    // Builds a state and then drops what its constructor logged, so that a test sees its own calls
    // only. The cache is not blank afterwards: depth test on, LessEqualDepth, clear colour (0, 0,
    // 0, 1), clear depth 1, clear stencil 0, unflipped front faces and back-face culling are
    // already known. Requests for these same values therefore log nothing, whereas masks, line
    // width and program are still unknown.
    std::unique_ptr<WebGLState> freshState() {
        auto state = std::make_unique<WebGLState>(gl, capabilities);
        gl->clear();
        return state;
    }

    std::shared_ptr<WebGLCapabilities> capabilities;
    // Two targets are needed because several rows must tell a repeated bind of one framebuffer
    // from a change to another.
    std::unique_ptr<ColorTarget> target;
    std::unique_ptr<ColorTarget> other;
};

// The state is built directly, not through `freshState`, since the constructor's own log is what
// is compared. The expected list has three parts: the reset calls, then the unit limit and the two
// placeholder textures, then the defaults the renderer starts from.
TEST_F(WebGLStateTest, ConstructionSequence) {
    gl->clear();
    WebGLState state(gl, capabilities);
    // GL picks the texture names at run time, so the expected text takes them from the state that
    // has just been built.
    const std::string t2d = n(state.emptyTextures.at(C::TEXTURE_2D));
    const std::string tcube = n(state.emptyTextures.at(C::TEXTURE_CUBE_MAP));
    Calls expected = kResetCalls;
    expected.insert(expected.end(),
                    {"getParameter(35661)", "createTexture()", "bindTexture(3553, " + t2d + ")",
                     "texParameteri(3553, 10241, 9728)", "texParameteri(3553, 10240, 9728)",
                     "texImage2D(3553, 0, 6408, 1, 1, 0, 6408, 5121, <4 bytes>)", "createTexture()",
                     "bindTexture(34067, " + tcube + ")", "texParameteri(34067, 10241, 9728)",
                     "texParameteri(34067, 10240, 9728)"});
    // The six cube face targets are consecutive enums, so face 0 gives 34069 and face 5 gives
    // 34074. Each face needs its own 1 x 1 image; a cube map with faces left out is incomplete for
    // sampling.
    for (int face = 0; face < 6; ++face) {
        expected.push_back("texImage2D(" + n(34069 + face) +
                           ", 0, 6408, 1, 1, 0, 6408, 5121, <4 bytes>)");
    }
    // After the reset every cached item is unknown, so each setting reaches GL, the front face too;
    // blending is off already.
    for (const char* call :
         {"clearColor(0.0, 0.0, 0.0, 1.0)", "clearDepth(1.0)", "clearStencil(0)", "enable(2929)",
          "depthFunc(515)", "frontFace(2305)", "enable(2884)", "cullFace(1029)"}) {
        expected.push_back(call);
    }
    // The whole list is compared in order, so an added, dropped or reordered call in the
    // constructor fails here. Such a change usually has to be made in `kResetCalls` as well if it
    // belongs to `reset`.
    EXPECT_EQ(gl->calls(), expected);
    // The expected limit is asked of the real context and not written as a number, because it
    // differs between GPUs.
    EXPECT_EQ(state.maxTextures, realContext()->getParameter(C::MAX_COMBINED_TEXTURE_IMAGE_UNITS));
}

// `freshState` has dropped the constructor's log, so the second, explicit reset must produce the
// whole list again by itself: `reset` sends its calls whatever the cache held before.
TEST_F(WebGLStateTest, ResetSequenceAndAfterwards) {
    auto state = freshState();
    state->reset();
    const Calls& expected = kResetCalls;
    EXPECT_EQ(gl->calls(), expected);

    // After a reset every request reaches GL again, except the rectangles just given.
    gl->clear();
    // Logs nothing: the reset sent this empty rectangle and also remembered it. The clear colour a
    // few lines down is treated differently, as reset sends (0, 0, 0, 0) but leaves the cache
    // unknown, so asking for the same value is logged.
    state->viewport(math::Vector4(0, 0, 0, 0));
    state->enable(C::DEPTH_TEST);
    state->colorBuffer.setClear(0, 0, 0, 0);
    state->depthBuffer.setClear(1);
    state->setFlipSided(false);
    state->setBlending(NormalBlending);
    // A rectangle that differs from the remembered empty one is sent as usual, which shows that
    // the silence of the first viewport request came from the comparison.
    state->viewport(math::Vector4(0, 0, 4, 4));
    EXPECT_EQ(gl->calls(),
              (Calls{"enable(2929)", "clearColor(0.0, 0.0, 0.0, 0.0)", "clearDepth(1.0)",
                     "frontFace(2305)", "enable(3042)", "blendEquation(32774)",
                     "blendFuncSeparate(770, 771, 1, 771)", "viewport(0, 0, 4, 4)"}));
}

// One line of the call table. Requests and expectations are functions and not plain lists, because
// framebuffer and placeholder names exist only once the fixture and the state have been built.
// `lines` may be left out, and then any console output fails the row.
struct Row {
    const char* name;
    // The requests, on a fresh state; `fb` and `fb2` are two complete framebuffers.
    std::function<void(WebGLState&, uint32_t fb, uint32_t fb2)> requests;
    // The GL calls expected, given the state (for texture names) and the framebuffers.
    std::function<Calls(WebGLState&, uint32_t fb, uint32_t fb2)> expected;
    // Console lines expected.
    Calls lines = {};
};

// Expectation for rows whose requests must not reach GL at all; the log is then compared with an
// empty list.
Calls none(WebGLState&, uint32_t, uint32_t) {
    return {};
}

// Rows do not depend on each other's cache, as each runs on its own state. They do share one GL
// context, so a row that binds a framebuffer ends by binding none, and a new row should do the
// same.
const Row kRows[] = {
        {"enable twice makes one call",
         [](WebGLState& s, uint32_t, uint32_t) {
             // The constructor has already turned the depth test on, so a lone enable would log
             // nothing. Turning it off first makes the next enable a real change, and the one
             // after it is the repeat that must vanish.
             s.disable(C::DEPTH_TEST);
             s.enable(C::DEPTH_TEST);
             s.enable(C::DEPTH_TEST);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"disable(2929)", "enable(2929)"};
         }},
        {"disable of an untouched capability reaches GL",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Reset sends disable(2960) but does not record the capability as off. The first
             // request therefore goes through, and only the second is recognised as a repeat.
             s.disable(C::STENCIL_TEST);
             s.disable(C::STENCIL_TEST);
         },
         [](WebGLState&, uint32_t, uint32_t) { return Calls{"disable(2960)"}; }},
        {"scissor test switch",
         [](WebGLState& s, uint32_t, uint32_t) {
             // The scissor switch goes through the same capability cache as `enable` and
             // `disable`: the repeated true is dropped, and the change to false is sent.
             s.setScissorTest(true);
             s.setScissorTest(true);
             s.setScissorTest(false);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3089)", "disable(3089)"};
         }},
        {"useProgram reports whether it called GL",
         [](WebGLState& s, uint32_t, uint32_t) {
             // True although reset has just sent useProgram(0), because reset leaves the current
             // program unknown. The return value lets a caller see whether the program really
             // changed, so the repeat must give false.
             EXPECT_TRUE(s.useProgram(0));
             EXPECT_FALSE(s.useProgram(0));
         },
         [](WebGLState&, uint32_t, uint32_t) { return Calls{"useProgram(0)"}; }},
        {"binding none on a fresh state issues nothing",
         [](WebGLState& s, uint32_t, uint32_t) {
             // An untracked binding point counts as bound to none, so both requests return false.
             // This differs from `useProgram(0)` on a fresh state, which does call GL.
             EXPECT_FALSE(s.bindFramebuffer(C::FRAMEBUFFER, std::nullopt));
             EXPECT_FALSE(s.bindFramebuffer(C::READ_FRAMEBUFFER, std::nullopt));
         },
         none},
        {"DRAW_FRAMEBUFFER then FRAMEBUFFER of the same framebuffer",
         [](WebGLState& s, uint32_t fb, uint32_t) {
             // A bind to DRAW_FRAMEBUFFER is also recorded for FRAMEBUFFER, so the next line finds
             // the framebuffer already bound and makes no call. Binding none afterwards is a
             // change and is logged with 36160.
             EXPECT_TRUE(s.bindFramebuffer(C::DRAW_FRAMEBUFFER, fb));
             EXPECT_FALSE(s.bindFramebuffer(C::FRAMEBUFFER, fb));
             s.bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
         },
         [](WebGLState&, uint32_t fb, uint32_t) {
             return Calls{"bindFramebuffer(36009, " + n(fb) + ")", "bindFramebuffer(36160, null)"};
         }},
        {"FRAMEBUFFER binds the read framebuffer too",
         [](WebGLState& s, uint32_t fb, uint32_t fb2) {
             s.bindFramebuffer(C::READ_FRAMEBUFFER, fb);
             // In GL, FRAMEBUFFER stands for both the draw and the read binding. The cache must
             // follow that, or it would still believe that `fb` is bound for reading and skip the
             // next request.
             s.bindFramebuffer(C::FRAMEBUFFER, fb2);
             EXPECT_TRUE(s.bindFramebuffer(C::READ_FRAMEBUFFER, fb));
             // Rebinding the read side leaves the draw side alone, so `fb2` is still the draw
             // framebuffer and no call is made. The log thus holds four binds for five requests.
             EXPECT_FALSE(s.bindFramebuffer(C::DRAW_FRAMEBUFFER, fb2));
             s.bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
         },
         [](WebGLState&, uint32_t fb, uint32_t fb2) {
             return Calls{"bindFramebuffer(36008, " + n(fb) + ")",
                          "bindFramebuffer(36160, " + n(fb2) + ")",
                          "bindFramebuffer(36008, " + n(fb) + ")", "bindFramebuffer(36160, null)"};
         }},
        {"draw buffers of the default framebuffer",
         [](WebGLState& s, uint32_t, uint32_t) {
             // A null target without a framebuffer means the default framebuffer, which draws to
             // its back buffer. The second request matches the remembered list and is dropped.
             s.drawBuffers(nullptr, std::nullopt);
             s.drawBuffers(nullptr, std::nullopt);
         },
         [](WebGLState&, uint32_t, uint32_t) { return Calls{"drawBuffers([1029])"}; }},
        {"draw buffers once per framebuffer",
         [](WebGLState& s, uint32_t fb, uint32_t fb2) {
             // This target only describes which buffers to draw to; the framebuffer name is passed
             // separately. `drawBuffers` acts on the framebuffer that is bound, hence each request
             // comes after the matching bind.
             RenderTarget renderTarget;
             s.bindFramebuffer(C::FRAMEBUFFER, fb);
             s.drawBuffers(&renderTarget, fb);
             s.drawBuffers(&renderTarget, fb);
             s.bindFramebuffer(C::FRAMEBUFFER, fb2);
             // The target is the same but the framebuffer is not. The draw buffer list belongs to
             // each framebuffer in GL, so the cache keeps it per framebuffer and has to send it
             // again here.
             s.drawBuffers(&renderTarget, fb2);
             s.bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
         },
         [](WebGLState&, uint32_t fb, uint32_t fb2) {
             return Calls{"bindFramebuffer(36160, " + n(fb) + ")", "drawBuffers([36064])",
                          "bindFramebuffer(36160, " + n(fb2) + ")", "drawBuffers([36064])",
                          "bindFramebuffer(36160, null)"};
         }},
        {"activeTexture without a unit takes the last one",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Without an argument the last unit is chosen, TEXTURE0 + maxTextures - 1. The next
             // line names the same unit explicitly and so logs nothing; with 16 units both mean
             // 33984 + 15 = 33999.
             s.activeTexture();
             s.activeTexture(C::TEXTURE0 + s.maxTextures - 1);
             s.activeTexture(C::TEXTURE0);
         },
         [](WebGLState& s, uint32_t, uint32_t) {
             return Calls{"activeTexture(" + n(C::TEXTURE0 + s.maxTextures - 1) + ")",
                          "activeTexture(33984)"};
         }},
        {"bindTexture of none binds the placeholder, every time",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Selecting a unit first keeps `bindTexture` from selecting one itself, which would
             // add a call to the log.
             s.activeTexture(C::TEXTURE0);
             s.bindTexture(C::TEXTURE_2D, std::nullopt);
             // Asking for none twice logs two binds of the same placeholder: a bind of none is not
             // dropped as a repeat, unlike most requests in this table.
             s.bindTexture(C::TEXTURE_2D, std::nullopt);
             s.bindTexture(C::TEXTURE_CUBE_MAP, std::nullopt);
         },
         [](WebGLState& s, uint32_t, uint32_t) {
             const std::string t = n(s.emptyTextures.at(C::TEXTURE_2D));
             return Calls{"activeTexture(33984)", "bindTexture(3553, " + t + ")",
                          "bindTexture(3553, " + t + ")",
                          "bindTexture(34067, " + n(s.emptyTextures.at(C::TEXTURE_CUBE_MAP)) + ")"};
         }},
        {"bindTexture of none on 3D and 2D-array targets binds 0",
         [](WebGLState& s, uint32_t, uint32_t) {
             s.activeTexture(C::TEXTURE0);
             // The constructor makes placeholders for the 2D and cube targets only, so on these
             // two targets a bind of none falls back to texture 0.
             s.bindTexture(C::TEXTURE_3D, std::nullopt);
             s.bindTexture(C::TEXTURE_2D_ARRAY, std::nullopt);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"activeTexture(33984)", "bindTexture(32879, 0)", "bindTexture(35866, 0)"};
         }},
        {"bindTexture without an active unit makes the last one active first",
         [](WebGLState& s, uint32_t, uint32_t) { s.bindTexture(C::TEXTURE_2D, std::nullopt); },
         [](WebGLState& s, uint32_t, uint32_t) {
             // A fresh state knows no active unit. `bindTexture` must settle one before binding,
             // and it picks the same unit as `activeTexture` without an argument.
             return Calls{"activeTexture(" + n(C::TEXTURE0 + s.maxTextures - 1) + ")",
                          "bindTexture(3553, " + n(s.emptyTextures.at(C::TEXTURE_2D)) + ")"};
         }},
        {"viewport compares numerically and truncates",
         [](WebGLState& s, uint32_t, uint32_t) {
             // A fresh state holds the empty rectangles its reset gave GL.
             s.viewport(math::Vector4(0, 0, 0, 0));
             s.viewport(math::Vector4(0.0, 0.0, 800.0, 600.0));
             // Integers and doubles of the same value count as equal, so this is a repeat of the
             // 800 by 600 request above and logs nothing.
             s.viewport(math::Vector4(0, 0, 800, 600));
             // The comparison uses the values as given, before truncation. 800.7 differs from 800,
             // so a call goes out, yet its logged numbers are 800 and 600 again. Expecting one
             // viewport call here would be wrong.
             s.viewport(math::Vector4(0, 0, 800.7, 600.2));
             s.scissor(math::Vector4(0, 0, 0, 0));
             // Coordinates are cut off and not rounded: 1.9 becomes 1.
             s.scissor(math::Vector4(1.9, 2, 3, 4));
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"viewport(0, 0, 800, 600)", "viewport(0, 0, 800, 600)",
                          "scissor(1, 2, 3, 4)"};
         }},
        {"normal blending twice",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Blending is known to be off, so the first request sends the switch, the equation
             // and the factors. The second finds all three in the cache.
             s.setBlending(NormalBlending);
             s.setBlending(NormalBlending);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3042)", "blendEquation(32774)",
                          "blendFuncSeparate(770, 771, 1, 771)"};
         }},
        {"normal blending, then premultiplied",
         [](WebGLState& s, uint32_t, uint32_t) {
             s.setBlending(NormalBlending, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, false);
             // Only the premultiplied flag changes between the two requests. Blending stays on and
             // the equation stays add, so just the factors are sent again, with the source colour
             // factor going from 770 to 1.
             s.setBlending(NormalBlending, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, true);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3042)", "blendEquation(32774)",
                          "blendFuncSeparate(770, 771, 1, 771)",
                          "blendFuncSeparate(1, 771, 1, 771)"};
         }},
        {"custom blending, then normal",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Alpha equation and alpha factors left out take the colour ones, which gives
             // blendEquationSeparate(32774, 32774) and the pair 770, 771 twice. An identical
             // request is then dropped.
             s.setBlending(CustomBlending, AddEquation, SrcAlphaFactor, OneMinusSrcAlphaFactor);
             s.setBlending(CustomBlending, AddEquation, SrcAlphaFactor, OneMinusSrcAlphaFactor);
             // Custom blending has left the add equation in place, so normal blending sends no
             // equation and only replaces the factors.
             s.setBlending(NormalBlending);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3042)", "blendEquationSeparate(32774, 32774)",
                          "blendFuncSeparate(770, 771, 770, 771)",
                          "blendFuncSeparate(770, 771, 1, 771)"};
         }},
        {"custom subtract, then additive restores the add equation",
         [](WebGLState& s, uint32_t, uint32_t) {
             // The missing alpha equation follows the colour one, so subtract is set for both,
             // while the alpha factors are given and differ from the colour ones:
             // blendFuncSeparate(1, 1, 0, 1).
             s.setBlending(CustomBlending, SubtractEquation, OneFactor, OneFactor, std::nullopt,
                           ZeroFactor, OneFactor);
             // Additive blending needs the add equation, and the cache knows that subtract is in
             // force. If custom blending did not record its equation, this mode would go on
             // subtracting.
             s.setBlending(AdditiveBlending);
             // Turning blending off sends the disable only; equation and factors have no effect
             // while it is off. The repeat logs nothing.
             s.setBlending(NoBlending);
             s.setBlending(NoBlending);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3042)",
                          "blendEquationSeparate(32778, 32778)",
                          "blendFuncSeparate(1, 1, 0, 1)",
                          "blendEquation(32774)",
                          "blendFunc(770, 1)",
                          "disable(3042)"};
         }},
        {"subtractive and multiply blending",
         [](WebGLState& s, uint32_t, uint32_t) {
             // The three modes all use the add equation, so it is sent once with the switch. After
             // that each change of mode or of the premultiplied flag costs one call for the
             // factors.
             s.setBlending(SubtractiveBlending);
             s.setBlending(MultiplyBlending);
             s.setBlending(MultiplyBlending, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, true);
             s.setBlending(AdditiveBlending, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, true);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3042)",
                          "blendEquation(32774)",
                          "blendFuncSeparate(0, 769, 0, 1)",
                          "blendFunc(0, 768)",
                          "blendFuncSeparate(0, 768, 0, 770)",
                          "blendFunc(1, 1)"};
         }},
        {"an invalid blending mode prints once",
         [](WebGLState& s, uint32_t, uint32_t) {
             // An unknown mode still turns blending on and sets the equation, but has no factors
             // to send. The mode is remembered all the same, so the second request is a repeat and
             // prints no further line.
             s.setBlending(7);
             s.setBlending(7);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(3042)", "blendEquation(32774)"};
         },
         {"LIB3D.WebGLState: Invalid blending: 7"}},
        {"custom blending outside the tables leaves GL blending alone",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Equation and factors are looked up before anything is sent, so even enable(3042) is
             // missing from the log. The message shows the values after the alpha defaults are
             // filled in, which is why 204, 205 appears twice.
             s.setBlending(CustomBlending, 105, SrcAlphaFactor, OneMinusSrcAlphaFactor);
             s.setBlending(CustomBlending, AddEquation, 199, OneFactor);
         },
         none,
         {"LIB3D.WebGLState: Invalid custom blending: equation 105, factors 204, 205, 204, 205",
          "LIB3D.WebGLState: Invalid custom blending: equation 100, factors 199, 201, 199, 201"}},
        {"flip side and cull face",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Unflipped faces and back-face culling are what the constructor set, so the first
             // and last requests are silent. Of the two flips only the first is a change, to
             // frontFace(2304).
             s.setFlipSided(false);
             s.setFlipSided(true);
             s.setFlipSided(true);
             s.setCullFace(C::BACK);
         },
         [](WebGLState&, uint32_t, uint32_t) { return Calls{"frontFace(2304)"}; }},
        {"line width",
         [](WebGLState& s, uint32_t, uint32_t) {
             // Reset sends lineWidth(1.0) without recording it, so this request still reaches GL;
             // the equal value after it does not.
             s.setLineWidth(1);
             s.setLineWidth(1.0);
             s.setLineWidth(2);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"lineWidth(1.0)", "lineWidth(2.0)"};
         }},
        {"polygon offset off keeps its factor cache",
         [](WebGLState& s, uint32_t, uint32_t) {
             s.setPolygonOffset(true, 1, 1);
             s.setPolygonOffset(false, 1, 1);
             // Turning the offset off touches the capability only and keeps the last factor and
             // units. Turning it on with the same 1, 1 thus needs just the enable, and the
             // following request sends both values because one of them changed.
             s.setPolygonOffset(true, 1, 1);
             s.setPolygonOffset(true, 2, 1);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(32823)", "polygonOffset(1.0, 1.0)", "disable(32823)",
                          "enable(32823)", "polygonOffset(2.0, 1.0)"};
         }},
        {"colour buffer",
         [](WebGLState& s, uint32_t, uint32_t) {
             s.colorBuffer.setMask(true);
             s.colorBuffer.setMask(true);
             s.colorBuffer.setClear(0, 0, 0, 1);
             // The last argument asks for premultiplied colour: each channel is multiplied by
             // alpha before it is compared and sent, so 1 x 0.5 gives clearColor(0.5, 0.5, 0.5,
             // 0.5).
             s.colorBuffer.setClear(1, 1, 1, 0.5, true);
             // Forgets the mask and the clear colour without calling GL. The proof is the last
             // request of the row: the mask is still true in GL, yet it is sent again.
             s.colorBuffer.reset();
             s.colorBuffer.setClear(0, 0, 0, 0);
             s.colorBuffer.setMask(true);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"colorMask(true, true, true, true)", "clearColor(0.5, 0.5, 0.5, 0.5)",
                          "clearColor(0.0, 0.0, 0.0, 0.0)", "colorMask(true, true, true, true)"};
         }},
        {"depth buffer",
         [](WebGLState& s, uint32_t, uint32_t) {
             s.depthBuffer.setTest(true);
             s.depthBuffer.setTest(false);
             s.depthBuffer.setMask(false);
             s.depthBuffer.setMask(false);
             s.depthBuffer.setFunc(LessEqualDepth);
             s.depthBuffer.setClear(1);
             // Before this reset, the function and the clear depth match what the constructor set
             // and log nothing. After it the same two requests both reach GL.
             s.depthBuffer.reset();
             s.depthBuffer.setFunc(LessEqualDepth);
             s.depthBuffer.setClear(1);
             s.depthBuffer.setMask(true);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"disable(2929)", "depthMask(false)", "depthFunc(515)", "clearDepth(1.0)",
                          "depthMask(true)"};
         }},
        {"stencil buffer",
         [](WebGLState& s, uint32_t, uint32_t) {
             s.stencilBuffer.setTest(true);
             s.stencilBuffer.setMask(255);
             s.stencilBuffer.setMask(255);
             s.stencilBuffer.setFunc(C::ALWAYS, 1, 255);
             s.stencilBuffer.setFunc(C::ALWAYS, 1, 255);
             // Function, reference and mask go to GL in one call, so a new reference alone sends
             // all three values again.
             s.stencilBuffer.setFunc(C::ALWAYS, 2, 255);
             s.stencilBuffer.setOp(C::KEEP, C::KEEP, C::KEEP);
             s.stencilBuffer.setOp(C::KEEP, C::KEEP, C::KEEP);
             s.stencilBuffer.setClear(0);
             // The mask 255 appears twice in the expected log, and the clear value 0 only once,
             // since before the reset it was known from the constructor.
             s.stencilBuffer.reset();
             s.stencilBuffer.setMask(255);
             s.stencilBuffer.setClear(0);
             s.stencilBuffer.setTest(false);
         },
         [](WebGLState&, uint32_t, uint32_t) {
             return Calls{"enable(2960)",
                          "stencilMask(255)",
                          "stencilFunc(519, 1, 255)",
                          "stencilFunc(519, 2, 255)",
                          "stencilOp(7680, 7680, 7680)",
                          "stencilMask(255)",
                          "clearStencil(0)",
                          "disable(2960)"};
         }},
};

TEST_F(WebGLStateTest, CallLogTable) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto state = freshState();
        // The capture starts after the state is built and lives for one row, so `lines` holds only
        // what the row's requests printed.
        kit::ConsoleCapture capture;
        // The requests must run before the expectation is worked out, and on the same state, whose
        // placeholder names and unit count the expectation reads.
        row.requests(*state, target->framebuffer(), other->framebuffer());
        EXPECT_EQ(gl->calls(), row.expected(*state, target->framebuffer(), other->framebuffer()));
        EXPECT_EQ(capture.lines(), row.lines);
    }
}

// A row describes the step from one material to the next. Both start as a default
// MeshBasicMaterial that the row's function may change; the flag beside each says whether the
// object is mirrored, so that its front faces wind clockwise.
struct MaterialRow {
    const char* name;
    std::function<void(Material&)> first;
    bool firstCW;
    std::function<void(Material&)> second;
    bool secondCW;
    Calls expected; // of the second material only
};

// Back side and mirroring each flip the front face, so together they cancel out and log nothing,
// while mirroring alone gives frontFace(2304). After a double-sided material only the culling
// switch is sent, as the culled face is still cached.
const MaterialRow kMaterialRows[] = {
        {"an opaque normal-blended material leaves blending off; transparent turns it on",
         [](Material&) {},
         false,
         [](Material& m) { m.transparent = true; },
         false,
         {"enable(3042)", "blendEquation(32774)", "blendFuncSeparate(770, 771, 1, 771)"}},
        {"back side drawn mirrored faces counter-clockwise",
         [](Material&) {},
         false,
         [](Material& m) { m.side = BackSide; },
         true,
         {}},
        {"front side drawn mirrored faces clockwise",
         [](Material&) {},
         false,
         [](Material&) {},
         true,
         {"frontFace(2304)"}},
        {"double side disables culling, the next front side enables it",
         [](Material& m) { m.side = DoubleSide; },
         false,
         [](Material&) {},
         false,
         {"enable(2884)"}},
        {"stencil writes",
         [](Material&) {},
         false,
         [](Material& m) {
             // The first material wrote no stencil and sent only the disable, so mask, function
             // and operations are all still unknown here. Apart from the reference 3, the logged
             // values are the material's defaults.
             m.stencilWrite = true;
             m.stencilRef = 3;
         },
         false,
         {"enable(2960)", "stencilMask(255)", "stencilFunc(519, 3, 255)",
          "stencilOp(7680, 7680, 7680)"}},
        {"depth, colour and polygon offset",
         [](Material&) {},
         false,
         [](Material& m) {
             // Five switches leave their default values at once. The offset factor and units are
             // sent together with the enable; for a material without polygon offset they are not
             // sent at all.
             m.depthTest = false;
             m.depthWrite = false;
             m.colorWrite = false;
             m.polygonOffset = true;
             m.polygonOffsetFactor = 1;
             m.polygonOffsetUnits = 2;
         },
         false,
         {"disable(2929)", "depthMask(false)", "colorMask(false, false, false, false)",
          "enable(32823)", "polygonOffset(1.0, 2.0)"}},
};

TEST_F(WebGLStateTest, MaterialTable) {
    // The first material of a fresh state sets everything once.
    {
        auto state = freshState();
        MeshBasicMaterial material;
        state->setMaterial(material, false);
        // Culling, the depth function and the depth test are the constructor's already.
        EXPECT_EQ(gl->calls(), (Calls{"depthMask(true)", "colorMask(true, true, true, true)",
                                      "disable(2960)", "disable(32823)", "disable(32926)"}));
        gl->clear();
        state->setMaterial(material, false);
        EXPECT_EQ(gl->calls(), Calls{}) << "a like material makes no GL call";
    }
    for (const MaterialRow& row : kMaterialRows) {
        SCOPED_TRACE(row.name);
        auto state = freshState();
        MeshBasicMaterial first;
        row.first(first);
        state->setMaterial(first, row.firstCW);
        // Drops the calls of the first material, so that the row checks only what the change to
        // the second one costs.
        gl->clear();
        MeshBasicMaterial second;
        row.second(second);
        state->setMaterial(second, row.secondCW);
        EXPECT_EQ(gl->calls(), row.expected);
    }
}

// The same material again after another request changed what it had set: GL gets the material's
// value back (a repeated material is not taken for a no-op while anything changed in between).
TEST_F(WebGLStateTest, SameMaterialAfterAnotherRequestSetsItsStateAgain) {
    // This local type hides the `Row` of the call table inside this test. Here one request comes
    // between two uses of the same material, and `expected` is what the second use must send.
    struct Row {
        const char* name;
        std::function<void(WebGLState&)> between;
        Calls expected;
    };
    // In the last row the whole cache is forgotten, so nearly every setting is sent again.
    // Blending is absent because reset both turns it off and records that.
    const Row rows[] = {
            {"culling off", [](WebGLState& s) { s.disable(C::CULL_FACE); }, {"enable(2884)"}},
            {"faces flipped", [](WebGLState& s) { s.setFlipSided(true); }, {"frontFace(2305)"}},
            {"blending on",
             [](WebGLState& s) { s.setBlending(AdditiveBlending); },
             {"disable(3042)"}},
            {"depth test off",
             [](WebGLState& s) { s.depthBuffer.setTest(false); },
             {"enable(2929)"}},
            {"depth writes off",
             [](WebGLState& s) { s.depthBuffer.setMask(false); },
             {"depthMask(true)"}},
            {"colour writes off",
             [](WebGLState& s) { s.colorBuffer.setMask(false); },
             {"colorMask(true, true, true, true)"}},
            {"stencil test on",
             [](WebGLState& s) { s.stencilBuffer.setTest(true); },
             {"disable(2960)"}},
            {"polygon offset on",
             [](WebGLState& s) { s.setPolygonOffset(true, 1, 1); },
             {"disable(32823)"}},
            {"caches reset",
             [](WebGLState& s) { s.reset(); },
             {"enable(2884)", "cullFace(1029)", "frontFace(2305)", "depthFunc(515)", "enable(2929)",
              "depthMask(true)", "colorMask(true, true, true, true)", "disable(2960)",
              "disable(32823)", "disable(32926)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = freshState();
        MeshBasicMaterial material;
        state->setMaterial(material, false);
        // The second use makes the material a known repeat before anything interferes. A shortcut
        // for repeated materials is then in force, and the request that follows must cancel it.
        state->setMaterial(material, false);
        row.between(*state);
        gl->clear();
        state->setMaterial(material, false);
        EXPECT_EQ(gl->calls(), row.expected);
        gl->clear();
        // Once its settings are back, the material must be a plain repeat again and cost nothing.
        state->setMaterial(material, false);
        EXPECT_EQ(gl->calls(), Calls{});
    }
    // A custom blending that has no GL form is reported on every request, not once.
    auto state = freshState();
    // 77 is not one of the blend equations, so nothing can be sent for this material. Using the
    // same object twice checks that the shortcut for repeated materials does not swallow the
    // second report.
    MeshBasicMaterial invalid;
    invalid.blending = CustomBlending;
    invalid.blendEquation = 77;
    kit::ConsoleCapture console;
    state->setMaterial(invalid, false);
    state->setMaterial(invalid, false);
    // The lines are kept in a variable because both iterators of the count below must come from
    // the same vector. Only the start of a line is compared, as the rest lists the equation and
    // factors.
    const std::vector<std::string> lines = console.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with(
                                        "LIB3D.WebGLState: Invalid custom blending");
                            }),
              2);
}

TEST(WebGLStateScriptedTest, ActiveTextureWithoutAUnitTakesTheLastOfSixteen) {
    auto gl = std::make_shared<ScriptedGlContext>();
    // The limit has to be in place before the state is built, since the constructor reads it. With
    // 16 units the last one is 33984 + 15 = 33999, whatever GPU runs the test.
    gl->parameters = {{C::MAX_COMBINED_TEXTURE_IMAGE_UNITS, 16}};
    WebGLState state(gl, nullptr);
    gl->clear();
    state.activeTexture();
    EXPECT_EQ(gl->calls(), (Calls{"activeTexture(33999)"}));
}

TEST_F(WebGLStateTest, ReadTargetSurvivesRenderingIntoAnother) {
    auto state = freshState();
    state->viewport(math::Vector4(0, 0, 4, 4));
    // A GL clear obeys the colour mask, so colour writes must be on for the two clears below to
    // change any pixel.
    state->colorBuffer.setMask(true);
    state->bindFramebuffer(C::FRAMEBUFFER, target->framebuffer());
    state->colorBuffer.setClear(1, 0, 0, 1);
    gl->clear(C::COLOR_BUFFER_BIT);
    // Read A, render into B, read A again: the cache must rebind A for reading.
    EXPECT_EQ(readPixels(*state, target->framebuffer(), 1, 1).pixel(0, 0),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    // Binding through FRAMEBUFFER moves the read binding to `other` as well. The next `readPixels`
    // goes through the same state, which has to notice this and bind `target` for reading again.
    state->bindFramebuffer(C::FRAMEBUFFER, other->framebuffer());
    state->colorBuffer.setClear(0, 0, 1, 1);
    gl->clear(C::COLOR_BUFFER_BIT);
    // A stale read binding would show up here as blue, the colour just cleared into `other`, in
    // place of the red of `target`.
    EXPECT_EQ(readPixels(*state, target->framebuffer(), 1, 1).pixel(0, 0),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    // Checks the other half: the blue clear really landed in the second target, so the red above
    // does not come from a clear that did nothing.
    EXPECT_EQ(readPixels(*state, other->framebuffer(), 1, 1).pixel(0, 0),
              (std::vector<uint8_t>{0, 0, 255, 255}));
}

} // namespace
} // namespace lib3d::test
