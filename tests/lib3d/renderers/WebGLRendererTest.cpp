// The renderer without its frame, on the real context: construction, size and viewport, target
// selection, clear; the texture manager's framebuffers, renderbuffers, resolve and mipmaps as call
// logs; and pixels through 4-sample targets, their textures and the default framebuffer.
#include "lib3d/renderers/WebGLRenderer.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/renderers/support/RawProgram.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webgl/WebGLTextures.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;

// The call log holds text, so ids and enum values are turned into text here before they are
// spliced into an expected call.
std::string n(int64_t v) {
    return std::to_string(v);
}

// Lets a case name just the options it varies, in the shared form that the target constructors
// take.
std::shared_ptr<WebGLRenderTargetOptions> optionsOf(const kit::Map& map) {
    return std::make_shared<WebGLRenderTargetOptions>(WebGLRenderTargetOptions::fromMap(map));
}

// A triangle over the lower-left half of the viewport, its long edge on the diagonal.
const char* const kHalfVertex = "#version 330 core\n"
                                "void main() {\n"
                                "  vec2 p = vec2(gl_VertexID == 1 ? 1.0 : -1.0,"
                                " gl_VertexID == 2 ? 1.0 : -1.0);\n"
                                "  gl_Position = vec4(p, 0.0, 1.0);\n}\n";
// One triangle over the whole viewport.
const char* const kFullVertex = "#version 330 core\n"
                                "void main() {\n"
                                "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0,"
                                " gl_VertexID == 2 ? 3.0 : -1.0);\n"
                                "  gl_Position = vec4(p, 0.0, 1.0);\n}\n";

// Fixture for one renderer on the inherited context. A test calls make() before any other helper,
// because they all go through renderer. A target must also have been selected once with
// setRenderTarget() before framebuffer() or readTarget() can look at it, since that selection is
// what creates its GL objects.
class WebGLRendererTest : public RenderTest {
protected:
    // The renderer was built on gl, so it is destroyed before the context state is reset and the
    // base fixture tears down. Left to the member's own destructor, it would go only after all of
    // that had happened.
    void TearDown() override {
        renderer.reset();
        resetContextState();
        RenderTest::TearDown();
    }

    // Replaces any earlier renderer, so a reference from a previous call dangles afterwards. The
    // new renderer is built before the old one is destroyed, and gl->clear() then empties the call
    // log, so counts in a test start after construction. With no argument, that clear() touches
    // the log and no pixels.
    WebGLRenderer& make(double width, double height) {
        renderer = std::make_unique<WebGLRenderer>(
                WebGLRendererOptions{.width = width, .height = height, .gl = gl});
        gl->clear();
        return *renderer;
    }

    RenderTargetProperties& record(const std::shared_ptr<RenderTarget>& target) {
        return renderer->properties->get(target);
    }
    // The index is the cube face; other targets have their plain framebuffer at 0. The optional is
    // dereferenced unchecked, so the target must be set up and not yet disposed.
    uint32_t framebuffer(const std::shared_ptr<RenderTarget>& target, size_t index = 0) {
        return record(target).webglFramebuffer->at(index);
    }

    // The colour attachment's pixels of the target's plain framebuffer.
    Image readTarget(const std::shared_ptr<RenderTarget>& target) {
        // For a multisampled target this framebuffer is the destination of the resolve, so its
        // pixels are current only after updateMultisampleRenderTarget().
        return readPixels(*renderer->state, framebuffer(target), target->width, target->height);
    }

    // Draws three vertices of `vertex` with `fragment` into whatever is bound.
    void draw(const std::string& vertex, const std::string& fragment,
              const std::function<void(uint32_t)>& uniforms = nullptr) {
        // The version line and the output are added here, so a fragment text starts after them and
        // writes its result to color.
        RawProgram program(gl, vertex, "#version 330 core\nout vec4 color;\n" + fragment);
        // A core profile refuses to draw without a bound vertex array. This one stays empty,
        // because the vertex shaders derive their positions from gl_VertexID.
        const uint32_t vao = gl->createVertexArray();
        gl->bindVertexArray(vao);
        renderer->state->useProgram(program.program());
        // Uniform calls write to the program in use, so the callback runs after useProgram() and
        // before the draw.
        if (uniforms) {
            uniforms(program.program());
        }
        gl->drawArrays(C::TRIANGLES, 0, 3);
        // Unbound through the state cache, so that it does not go on naming a program whose owner
        // leaves scope at the end of this method.
        renderer->state->useProgram(0);
        gl->bindVertexArray(0);
        gl->deleteVertexArray(vao);
    }

    void setClearColor(int r, int g, int b, int a) {
        // Takes bytes so that a test can expect the same numbers back: 51 becomes 0.2, which an
        // 8-bit channel stores as 51 again.
        renderer->state->buffers().color.setClear(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
    }

    // Counts exact matches with no tolerance. A count equal to width times height therefore proves
    // that the whole image has the one colour.
    static int countColour(const Image& image, const std::vector<uint8_t>& colour) {
        int count = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                count += image.pixel(x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }

    std::unique_ptr<WebGLRenderer> renderer;
};

// --- Construction, size and selection ---

TEST_F(WebGLRendererTest, ConstructionNeedsSizeAndContext) {
    // Each of these leaves out one required field, so the error type tells which check fired: a
    // missing width or height is a TypeError, a missing context an ArgumentError.
    EXPECT_THROW(WebGLRenderer(WebGLRendererOptions{.height = 1, .gl = gl}), kit::TypeError);
    EXPECT_THROW(WebGLRenderer(WebGLRendererOptions{.width = 1, .gl = gl}), kit::TypeError);
    EXPECT_THROW(WebGLRenderer(WebGLRendererOptions{.width = 1, .height = 1}), kit::ArgumentError);

    WebGLRenderer& r = make(1440, 900);
    EXPECT_EQ(r.width(), 1440);
    EXPECT_EQ(r.height(), 900);
    EXPECT_TRUE(r._viewport.equals(math::Vector4(0, 0, 1440, 900)));
    EXPECT_EQ(r._currentMaterialId, -1);
    // Empty means that no scissor state has been chosen yet, which differs from false, the value
    // left after the default framebuffer is selected.
    EXPECT_FALSE(r._currentScissorTest.has_value());
    EXPECT_EQ(r.getRenderTarget(), nullptr);
    EXPECT_FALSE(r.xr.enabled);
    EXPECT_TRUE(r.debug.checkShaderErrors);
    EXPECT_TRUE(r.autoClear);
    EXPECT_EQ(r.toneMapping, 0);
    EXPECT_EQ(r.outputEncoding, LinearEncoding);
    // The scene model's view of the switch is the renderer's own.
    RendererServices& services = r;
    // Written through the base reference and read through the renderer, which shows that both
    // reach one object and not a copy.
    services.xr.enabled = true;
    EXPECT_TRUE(r.xr.enabled);
}

TEST_F(WebGLRendererTest, ViewportFollowsSizeTimesPixelRatio) {
    struct Row {
        double width;
        double height;
        double ratio;
        math::Vector4 viewport;
        double bufferWidth;
    };
    // Sizes are multiplied by the ratio and then rounded down: 1001 * 1.5 is 1501.5 and gives
    // 1501, and 100.7 by 50.2 at ratio 1 gives 100 by 50.
    const Row rows[] = {
            {1440, 900, 2, {0, 0, 2880, 1800}, 2880},
            {1001, 900, 1.5, {0, 0, 1501, 1350}, 1501},
            {100.7, 50.2, 1, {0, 0, 100, 50}, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bufferWidth);
        WebGLRenderer& r = make(row.width, row.height);
        r.setPixelRatio(row.ratio);
        // The last viewport sent, by construction (a ratio of 1) or by the new ratio.
        EXPECT_TRUE(r.state->currentViewport.equals(row.viewport));
        math::Vector2 size;
        r.getDrawingBufferSize(size);
        EXPECT_EQ(size.x, row.bufferWidth);
        EXPECT_EQ(size.y, std::floor(row.height * row.ratio));
    }
    // A later setSize keeps the ratio.
    WebGLRenderer& r = make(10, 10);
    r.setPixelRatio(2);
    // Drops the viewport call that the new ratio caused, so the single call expected below comes
    // from setSize(): 30 * 2 by 20 * 2.
    gl->clear();
    r.setSize(30, 20);
    EXPECT_EQ(gl->callsOf("viewport"), Calls{"viewport(0, 0, 60, 40)"});
}

TEST_F(WebGLRendererTest, SelectingTargetsAndTheDefaultFramebuffer) {
    WebGLRenderer& r = make(100, 50);
    // With a ratio of 2 the default framebuffer is 200 by 100. The target's own viewport and
    // scissor below stay unscaled, so a ratio applied to the wrong one would show.
    r.setPixelRatio(2);
    auto target = std::make_shared<WebGLRenderTarget>(64, 32);
    target->scissorTest = true;
    target->scissor.set(1, 2, 3, 4);

    // Any value other than -1 would do; it stands for a material left over from earlier drawing,
    // which a change of target has to forget.
    r._currentMaterialId = 7;
    r.setRenderTarget(target);
    EXPECT_EQ(r.getRenderTarget(), target);
    EXPECT_EQ(r._currentMaterialId, -1);
    EXPECT_EQ(r.state->currentBoundFramebuffers[C::FRAMEBUFFER], framebuffer(target));
    // Only the last call counts here, because setPixelRatio() has already logged a viewport of its
    // own.
    EXPECT_EQ(gl->callsOf("viewport").back(), "viewport(0, 0, 64, 32)");
    EXPECT_EQ(gl->callsOf("scissor").back(), "scissor(1, 2, 3, 4)");
    EXPECT_EQ(gl->callsOf("enable").back(), "enable(3089)");

    // The same target again still resets the material.
    r._currentMaterialId = 7;
    gl->clear();
    r.setRenderTarget(target);
    EXPECT_EQ(r._currentMaterialId, -1);
    // The state cache already holds this framebuffer, and the target was set up by the first
    // selection, so nothing is bound or created again.
    EXPECT_EQ(gl->count("bindFramebuffer"), 0);
    EXPECT_EQ(gl->count("createFramebuffer"), 0);

    gl->clear();
    // Going back to the default framebuffer restores its scaled viewport and scissor box and turns
    // off the scissor test (3089) that the target had switched on.
    r.setRenderTarget(nullptr);
    EXPECT_EQ(gl->callsOf("bindFramebuffer"), Calls{"bindFramebuffer(36160, null)"});
    EXPECT_EQ(gl->callsOf("viewport"), Calls{"viewport(0, 0, 200, 100)"});
    EXPECT_EQ(gl->callsOf("scissor"), Calls{"scissor(0, 0, 200, 100)"});
    EXPECT_EQ(gl->callsOf("disable"), Calls{"disable(3089)"});
    EXPECT_EQ(r._currentScissorTest, false);
}

TEST_F(WebGLRendererTest, MultisampleAndCubeTargetsBindTheirOwnFramebuffers) {
    WebGLRenderer& r = make(16, 16);
    auto multisample = std::make_shared<WebGLMultisampleRenderTarget>(8, 8);
    r.setRenderTarget(multisample);
    // A multisampled target has two framebuffers: drawing goes to this one, while the plain one
    // carries the texture and receives the resolve.
    const uint32_t ms = *record(multisample).webglMultisampledFramebuffer;
    EXPECT_NE(ms, framebuffer(multisample));
    EXPECT_EQ(gl->callsOf("bindFramebuffer").back(), "bindFramebuffer(36160, " + n(ms) + ")");
    EXPECT_EQ(r.state->currentBoundFramebuffers[C::FRAMEBUFFER], ms);

    auto cube = std::make_shared<WebGLCubeRenderTarget>(8);
    r.setRenderTarget(cube, 0);
    // The first selection did the set-up. With the log emptied, what remains is the cost of
    // changing face: one bind and one attachment, where 34072 is the first face's 34069 plus 3.
    gl->clear();
    r.setRenderTarget(cube, 3, 0);
    const std::string texture = n(r.getRenderTargetGLTexture(cube));
    EXPECT_EQ(gl->callsOf("bindFramebuffer"),
              Calls{"bindFramebuffer(36160, " + n(framebuffer(cube, 3)) + ")"});
    EXPECT_EQ(gl->callsOf("framebufferTexture2D"),
              Calls{"framebufferTexture2D(36160, 36064, 34072, " + texture + ", 0)"});
    EXPECT_EQ(r._currentActiveCubeFace, 3);
    // Valid faces are 0 to 5. The refusal comes before the current face is written, so a failed
    // call leaves the earlier selection at 3.
    EXPECT_THROW(r.setRenderTarget(cube, 6), kit::RangeError);
    EXPECT_EQ(r._currentActiveCubeFace, 3);
}

TEST_F(WebGLRendererTest, ClearMasks) {
    WebGLRenderer& r = make(16, 16);
    // The masks are sums of colour 16384, depth 256 and stencil 1024. Without colour that is 1280,
    // with all three 17664, and with colour alone 16384.
    r.clear(false);
    r.clear();
    r.clear(true, false, false);
    EXPECT_EQ(gl->callsOf("clear"), (Calls{"clear(1280)", "clear(17664)", "clear(16384)"}));
}

TEST_F(WebGLRendererTest, GLTextureOfATargetNeverSelectedIsAStateError) {
    WebGLRenderer& r = make(16, 16);
    auto target = std::make_shared<WebGLRenderTarget>(4, 4);
    try {
        // Caught by hand instead of with EXPECT_THROW, because the message must also name the
        // target's size.
        r.getRenderTargetGLTexture(target);
        FAIL() << "no error";
    } catch (const kit::StateError& e) {
        EXPECT_NE(std::string(e.what()).find("4 x 4"), std::string::npos) << e.what();
    }
    r.setRenderTarget(target);
    // The id is stored in the record of the target's texture, not in the record of the target
    // itself.
    EXPECT_EQ(r.getRenderTargetGLTexture(target), *r.properties->get(target->texture).webglTexture);
}

TEST_F(WebGLRendererTest, TargetWithoutAGLFormatIsRefusedBeforeAnyGLObject) {
    WebGLRenderer& r = make(16, 16);
    auto target = std::make_shared<WebGLRenderTarget>(4, 4, optionsOf({{"format", 9999}}));
    EXPECT_THROW(r.setRenderTarget(target), kit::ArgumentError);
    EXPECT_EQ(r.getRenderTarget(), nullptr);
    // The format is checked before anything is created, so a refused target leaves no half-built
    // objects, no change in the texture count and no current target.
    EXPECT_EQ(gl->count("createTexture") + gl->count("createFramebuffer"), 0);
    EXPECT_EQ(r.info->memory.textures, 0);
}

// --- Set-up, resolve and release ---

TEST_F(WebGLRendererTest, SetUpOfAFourSampleTarget) {
    // The target asks for 4 samples and the limit caps it: a limit of 8 leaves 4, a limit of 2
    // gives 2. The limit is set before the selection, because that is when storage is allocated.
    for (const int maxSamples : {8, 2}) {
        SCOPED_TRACE("maxSamples " + n(maxSamples));
        WebGLRenderer& r = make(16, 16);
        r.textures->maxSamples = maxSamples;
        const int samples = std::min(maxSamples, 4);
        auto target = std::make_shared<WebGLMultisampleRenderTarget>(
                1440, 900, optionsOf({{"format", RGBAFormat}}));
        const int64_t texturesBefore = r.info->memory.textures;
        r.setRenderTarget(target);
        EXPECT_EQ(r.info->memory.textures, texturesBefore + 1);
        EXPECT_EQ(gl->count("createTexture"), 1);
        EXPECT_EQ(gl->count("createFramebuffer"), 2);
        // Three renderbuffers: multisampled colour and depth for the drawing framebuffer, and a
        // single-sampled depth buffer for the plain one, whose colour is the texture.
        EXPECT_EQ(gl->count("createRenderbuffer"), 3);
        EXPECT_EQ(gl->callsOf("texImage2D"),
                  Calls{"texImage2D(3553, 0, 32856, 1440, 900, 0, 6408, 5121, null)"});
        EXPECT_EQ(gl->callsOf("renderbufferStorage"),
                  Calls{"renderbufferStorage(36161, 33189, 1440, 900)"});
        EXPECT_EQ(gl->callsOf("renderbufferStorageMultisample"),
                  (Calls{"renderbufferStorageMultisample(36161, " + n(samples) +
                                 ", 32856, 1440, 900)",
                         "renderbufferStorageMultisample(36161, " + n(samples) +
                                 ", 33189, 1440, 900)"}));
        const RenderTargetProperties& rec = record(target);
        const std::string texture = n(r.getRenderTargetGLTexture(target));
        EXPECT_EQ(gl->callsOf("framebufferTexture2D"),
                  Calls{"framebufferTexture2D(36160, 36064, 3553, " + texture + ", 0)"});
        // The first two attachments belong to the multisample framebuffer, the third to the plain
        // one; all go through the same binding point, so their order tells them apart.
        EXPECT_EQ(gl->callsOf("framebufferRenderbuffer"),
                  (Calls{"framebufferRenderbuffer(36160, 36064, 36161, " +
                                 n(*rec.webglColorRenderbuffer) + ")",
                         "framebufferRenderbuffer(36160, 36096, 36161, " +
                                 n(*rec.webglDepthRenderbuffer) + ")",
                         "framebufferRenderbuffer(36160, 36096, 36161, " +
                                 n(rec.webglDepthbuffer->at(0)) + ")"}));
        // Disposed while this pass's renderer still exists, since the next make() replaces it.
        target->dispose();
    }
}

TEST_F(WebGLRendererTest, ResolveBlitsColourOnlyAndKeepsDrawingOnTheMultisampleFramebuffer) {
    WebGLRenderer& r = make(16, 16);
    auto target = std::make_shared<WebGLMultisampleRenderTarget>(32, 16);
    r.setRenderTarget(target);
    const std::string ms = n(*record(target).webglMultisampledFramebuffer);
    const std::string plain = n(framebuffer(target));
    gl->clear();
    // The blit mask is colour alone (16384), so depth is invalidated on both sides instead of
    // being copied. The multisample framebuffer is then bound for drawing again; otherwise later
    // draws would land in the resolved image.
    r.textures->updateMultisampleRenderTarget(target);
    // READ_FRAMEBUFFER already holds the multisample framebuffer: the cache makes no call.
    EXPECT_EQ(
            gl->calls(),
            (Calls{"bindFramebuffer(36009, " + plain + ")", "invalidateFramebuffer(36008, [36096])",
                   "invalidateFramebuffer(36009, [36096])",
                   "blitFramebuffer(0, 0, 32, 16, 0, 0, 32, 16, 16384, 9728)",
                   "bindFramebuffer(36008, null)", "bindFramebuffer(36009, " + ms + ")"}));
    EXPECT_EQ(r.state->currentBoundFramebuffers[C::DRAW_FRAMEBUFFER],
              record(target).webglMultisampledFramebuffer);
    EXPECT_EQ(r.state->currentBoundFramebuffers[C::READ_FRAMEBUFFER], std::nullopt);

    // Single-sampled and never set-up targets resolve nothing.
    gl->clear();
    auto plainTarget = std::make_shared<WebGLRenderTarget>(4, 4);
    r.setRenderTarget(plainTarget);
    gl->clear();
    r.textures->updateMultisampleRenderTarget(plainTarget);
    r.textures->updateMultisampleRenderTarget(std::make_shared<WebGLMultisampleRenderTarget>(4, 4));
    EXPECT_TRUE(gl->calls().empty());
    r.setRenderTarget(nullptr);
}

TEST_F(WebGLRendererTest, CubeTargetSetUpAndDispose) {
    WebGLRenderer& r = make(16, 16);
    auto cube = std::make_shared<WebGLCubeRenderTarget>(256);
    r.setRenderTarget(cube);
    // A copy, not a reference: dispose() empties the record, and the names are still needed
    // afterwards to check the deletions.
    const RenderTargetProperties rec = record(cube);
    ASSERT_EQ(rec.webglFramebuffer->size(), 6u);
    ASSERT_EQ(rec.webglDepthbuffer->size(), 6u);
    EXPECT_FALSE(rec.webglMultisampledFramebuffer.has_value());
    const std::string texture = n(r.getRenderTargetGLTexture(cube));
    Calls images;
    Calls attachments;
    for (int face = 0; face < 6; ++face) {
        images.push_back("texImage2D(" + n(34069 + face) +
                         ", 0, 32856, 256, 256, 0, 6408, 5121, null)");
        attachments.push_back("framebufferTexture2D(36160, 36064, " + n(34069 + face) + ", " +
                              texture + ", 0)");
    }
    // Set-up attaches each of the six faces to its own framebuffer; the selection then attaches
    // the requested face, 0 by default, once more. That makes seven calls.
    attachments.push_back("framebufferTexture2D(36160, 36064, 34069, " + texture + ", 0)");
    EXPECT_EQ(gl->callsOf("texImage2D"), images);
    EXPECT_EQ(gl->callsOf("framebufferTexture2D"), attachments);
    EXPECT_EQ(gl->callsOf("renderbufferStorage"),
              Calls(6, "renderbufferStorage(36161, 33189, 256, 256)"));
    EXPECT_EQ(gl->count("createTexture"), 1);

    r.setRenderTarget(nullptr);
    gl->clear();
    cube->dispose();
    Calls framebuffers;
    Calls renderbuffers;
    for (int face = 0; face < 6; ++face) {
        framebuffers.push_back("deleteFramebuffer(" + n(rec.webglFramebuffer->at(face)) + ")");
        renderbuffers.push_back("deleteRenderbuffer(" + n(rec.webglDepthbuffer->at(face)) + ")");
    }
    EXPECT_EQ(gl->callsOf("deleteTexture"), Calls{"deleteTexture(" + texture + ")"});
    EXPECT_EQ(gl->callsOf("deleteFramebuffer"), framebuffers);
    EXPECT_EQ(gl->callsOf("deleteRenderbuffer"), renderbuffers);
}

TEST_F(WebGLRendererTest, DisposeDeletesEveryObjectMadeOnce) {
    WebGLRenderer& r = make(16, 16);
    struct Row {
        const char* name;
        std::shared_ptr<WebGLRenderTarget> target;
        int64_t renderbuffers;
        int64_t framebuffers;
    };
    // Expected renderbuffers and framebuffers. A plain target has one depth buffer; multisampling
    // adds a colour buffer, a second depth buffer if depth is wanted, and a second framebuffer.
    // Hence 3 and 2 in the last row, and 1 and 2 without depth.
    const Row rows[] = {
            {"plain", std::make_shared<WebGLRenderTarget>(8, 8), 1, 1},
            {"no depth buffer",
             std::make_shared<WebGLRenderTarget>(8, 8, optionsOf({{"depthBuffer", false}})), 0, 1},
            {"multisample without depth",
             std::make_shared<WebGLMultisampleRenderTarget>(8, 8,
                                                            optionsOf({{"depthBuffer", false}})),
             1, 2},
            {"multisample", std::make_shared<WebGLMultisampleRenderTarget>(8, 8), 3, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t before = r.info->memory.textures;
        gl->clear();
        r.setRenderTarget(row.target);
        r.setRenderTarget(nullptr);
        EXPECT_EQ(gl->count("createRenderbuffer"), row.renderbuffers);
        EXPECT_EQ(gl->count("createFramebuffer"), row.framebuffers);
        EXPECT_EQ(r.info->memory.textures, before + 1);
        gl->clear();
        row.target->dispose();
        EXPECT_EQ(r.info->memory.textures, before);
        EXPECT_EQ(gl->count("deleteTexture"), 1);
        EXPECT_EQ(gl->count("deleteRenderbuffer"), row.renderbuffers);
        EXPECT_EQ(gl->count("deleteFramebuffer"), row.framebuffers);
        EXPECT_FALSE(r.properties->get(row.target).webglFramebuffer.has_value());
        // A second dispose finds nothing left to free.
        gl->clear();
        row.target->dispose();
        EXPECT_EQ(gl->count("deleteFramebuffer"), 0);
        EXPECT_EQ(r.info->memory.textures, before);
    }
}

TEST_F(WebGLRendererTest, TargetDroppedWithoutDisposeIsReleasedAtTheNextFrame) {
    WebGLRenderer& r = make(16, 16);
    const int64_t before = r.info->memory.textures;
    auto target = std::make_shared<WebGLMultisampleRenderTarget>(8, 8);
    r.setRenderTarget(target);
    // The renderer has to let go of the target first, so that reset() drops the last owner.
    r.setRenderTarget(nullptr);
    target.reset();
    gl->clear();
    // Called directly, as no frame is rendered here. The counts are those of an explicit dispose
    // of a multisampled target with depth.
    r.textures->releaseDropped();
    EXPECT_EQ(gl->count("deleteTexture"), 1);
    EXPECT_EQ(gl->count("deleteFramebuffer"), 2);
    EXPECT_EQ(gl->count("deleteRenderbuffer"), 3);
    EXPECT_EQ(r.info->memory.textures, before);
}

// --- Pixels ---

TEST_F(WebGLRendererTest, ClearIntoAFourSampleTargetResolvesExactly) {
    WebGLRenderer& r = make(16, 16);
    auto target = std::make_shared<WebGLMultisampleRenderTarget>(24, 12);
    r.setRenderTarget(target);
    setClearColor(51, 102, 153, 255);
    r.clear();
    r.textures->updateMultisampleRenderTarget(target);
    const Image image = readTarget(target);
    // Four equal samples average to the same value, so all 288 pixels must match exactly.
    EXPECT_EQ(countColour(image, {51, 102, 153, 255}), 24 * 12);
}

TEST_F(WebGLRendererTest, ResizingTheCurrentTargetSetsItUpAgain) {
    WebGLRenderer& r = make(16, 16);
    auto target = std::make_shared<WebGLMultisampleRenderTarget>(8, 8);
    r.setRenderTarget(target);
    // The old framebuffers go while bound; the state cache must not keep their names.
    target->setSize(20, 10);
    r.setRenderTarget(target);
    setClearColor(0, 255, 0, 255);
    r.clear();
    r.textures->updateMultisampleRenderTarget(target);
    // 200 is 20 times 10, the new size; framebuffers kept from the 8 by 8 set-up could not fill
    // it.
    EXPECT_EQ(countColour(readTarget(target), {0, 255, 0, 255}), 200);
}

TEST_F(WebGLRendererTest, FourSamplesSmoothTheDiagonalAndTheTextureSamplesTheSame) {
    WebGLRenderer& r = make(16, 16);
    const std::string red = "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    Image resolved;
    // The same drawing with and without multisampling; at 0 samples the resolve call below does
    // nothing.
    for (const int samples : {4, 0}) {
        SCOPED_TRACE("samples " + n(samples));
        auto target =
                std::make_shared<WebGLRenderTarget>(64, 64, optionsOf({{"samples", samples}}));
        r.setRenderTarget(target);
        setClearColor(0, 0, 0, 255);
        r.clear();
        draw(kHalfVertex, red);
        r.textures->updateMultisampleRenderTarget(target);
        const Image image = readTarget(target);
        int between = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t value = image.at(x, y)[0];
                // Rows come back top first: row y is GL row 63 - y.
                const int glY = 63 - y;
                // The long edge is the line x + y = 64 in pixel units. A pixel whose indices add
                // up to 62 has its far corner on that line and is fully covered, one at 64 only
                // touches it, and those at 63 are cut in half.
                if (x + glY < 63) {
                    EXPECT_EQ(value, 255) << x << ", " << glY;
                } else if (x + glY > 63) {
                    EXPECT_EQ(value, 0) << x << ", " << glY;
                }
                between += value > 0 && value < 255 ? 1 : 0;
            }
        }
        if (samples == 0) {
            EXPECT_EQ(between, 0);
            continue;
        }
        // The edge crosses 64 pixels, one per row, and the bounds allow 8 either way. With one
        // sample a pixel is covered or not, so no value in between may appear.
        EXPECT_GE(between, 56);
        EXPECT_LE(between, 72);
        resolved = image;

        // The resolved texture, fetched texel by texel in a second pass, shows the same.
        const uint32_t texture = r.getRenderTargetGLTexture(target);
        ColorTarget copy(*realContext(), 64, 64);
        r.setRenderTarget(nullptr);
        r.state->bindFramebuffer(C::FRAMEBUFFER, copy.framebuffer());
        // Leaving the target set the viewport to the renderer's own 16 by 16, so it has to be
        // widened to fill the copy.
        r.state->viewport(math::Vector4(0, 0, 64, 64));
        r.state->activeTexture(C::TEXTURE0);
        r.state->bindTexture(C::TEXTURE_2D, texture);
        // texelFetch reads one texel without filtering, and the copy has the same size, so the
        // comparison can be exact byte for byte. The uniform's 0 matches the texture unit made
        // active above.
        draw(kFullVertex,
             "uniform sampler2D map;\n"
             "void main() { color = texelFetch(map, ivec2(gl_FragCoord.xy), 0); }\n",
             [&](uint32_t program) { gl->uniform1i(gl->getUniformLocation(program, "map"), 0); });
        const Image sampled = readPixels(*r.state, copy.framebuffer(), 64, 64);
        EXPECT_EQ(sampled.pixels, resolved.pixels);
        r.state->bindTexture(C::TEXTURE_2D, std::nullopt);
        r.state->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
        target->dispose();
    }
}

TEST_F(WebGLRendererTest, HalfFloatTargetWithMipmapsResolvesAndRegenerates) {
    WebGLRenderer& r = make(16, 16);
    auto target = std::make_shared<WebGLMultisampleRenderTarget>(
            32, 32,
            optionsOf({{"type", HalfFloatType},
                       {"generateMipmaps", true},
                       {"minFilter", LinearMipmapLinearFilter}}));
    r.setRenderTarget(target);
    EXPECT_EQ(gl->callsOf("renderbufferStorageMultisample").front(),
              "renderbufferStorageMultisample(36161, 4, 34842, 32, 32)");
    // Set without the byte helper, because 1.5 lies above what an 8-bit channel can hold. All four
    // values are exact in half floats, so they can be compared for equality after the resolve.
    r.state->buffers().color.setClear(0.25, 1.5, 0.5, 1);
    r.clear();
    gl->clear();
    r.textures->updateMultisampleRenderTarget(target);
    // Runs after the resolve, because the smaller levels are computed from level 0, which holds
    // the drawn pixels only from then on.
    r.textures->updateRenderTargetMipmap(target);
    EXPECT_EQ(gl->callsOf("generateMipmap"), Calls{"generateMipmap(3553)"});
    const FloatImage image = readFloatPixels(*r.state, framebuffer(target), 32, 32);
    EXPECT_EQ(image.pixel(5, 5), (std::vector<float>{0.25f, 1.5f, 0.5f, 1.0f}));
    r.setRenderTarget(nullptr);
}

TEST_F(WebGLRendererTest, DefaultFramebufferClears) {
    // Sized to the harness's default framebuffer, so that the viewport and the pixels read back
    // cover all of it.
    WebGLRenderer& r = make(kDefaultFramebufferSize, kDefaultFramebufferSize);
    auto target = std::make_shared<WebGLRenderTarget>(4, 4);
    r.setRenderTarget(target);
    // Selecting a target and leaving it again makes the clear depend on the way back to the
    // default framebuffer, not on the binding that construction left.
    r.setRenderTarget(nullptr);
    EXPECT_EQ(r.state->currentBoundFramebuffers[C::FRAMEBUFFER], std::nullopt);
    setClearColor(255, 128, 0, 255);
    r.clear();
    const Image image =
            readPixels(*r.state, std::nullopt, kDefaultFramebufferSize, kDefaultFramebufferSize);
    EXPECT_EQ(countColour(image, {255, 128, 0, 255}),
              kDefaultFramebufferSize * kDefaultFramebufferSize);
}

} // namespace
} // namespace lib3d::test
