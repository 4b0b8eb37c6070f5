/*
 * Filters the renderer's GL state requests against cached copies, so that repeated ones cost a
 * comparison instead of a GL call. A draw's material enters through setMaterial, which returns at
 * once if neither the material nor the shared change count has moved, and otherwise fans out to
 * the blending, culling, depth, stencil and colour setters. The three buffer objects switch
 * capabilities through callbacks into WebGLState and raise the same count. Calling reset sends GL
 * its defaults first and then clears the caches to match; the constructor depends on it before
 * making textures or setting values.
 */
#include "lib3d/renderers/webgl/WebGLState.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/NumberText.h"
#include "lib3d/core/Constants.h"
#include "lib3d/materials/Material.h"
#include "lib3d/textures/ImageElement.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

// Rectangles arrive as reals; GL takes integers, truncated.
int32_t truncated(math::Scalar v) {
    // The clamp works on 64 bits, before the narrowing: 3000000000 becomes 2147483647, where a
    // bare cast to 32 bits would turn it negative.
    const int64_t i = v.toInt();
    return static_cast<int32_t>(std::clamp<int64_t>(i, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

// --- ColorBuffer ---

void ColorBuffer::setMask(bool colorMask) {
    // An empty optional compares unequal to both true and false, so the first request after a
    // reset reaches GL whichever value it carries. The other optional caches here rely on the same
    // rule.
    if (currentColorMask != colorMask) {
        gl->colorMask(colorMask, colorMask, colorMask, colorMask);
        currentColorMask = colorMask;
        ++*changes;
    }
}

void ColorBuffer::setClear(double r, double g, double b, double a, bool premultipliedAlpha) {
    // Multiplied before the comparison, so the cache holds what GL receives: (1, 0.5, 0) with
    // alpha 0.5 is compared and sent as (0.5, 0.25, 0, 0.5).
    if (premultipliedAlpha) {
        r *= a;
        g *= a;
        b *= a;
    }
    // Stored even when the GL call below is skipped, so color follows the latest request.
    color = math::Vector4(r, g, b, a);
    if (!currentColorClear.equals(color)) {
        gl->clearColor(r, g, b, a);
        currentColorClear = color;
        ++*changes;
    }
}

// Forgets the cached values without touching GL. WebGLState::reset sends the matching defaults
// before it calls this.
void ColorBuffer::reset() {
    currentColorMask.reset();
    ++*changes;
    // A red outside 0..1, so that the next clear colour of any colour reaches GL.
    currentColorClear = math::Vector4(-1, 0, 0, 0);
}

// --- DepthBuffer ---

void DepthBuffer::setTest(bool depthTest) {
    // No flag is cached here: the callback goes to the owning state's capability list, which
    // decides whether GL is called and raises the change count itself.
    if (depthTest) {
        enable(C::DEPTH_TEST);
    } else {
        disable(C::DEPTH_TEST);
    }
}

// GL's clear obeys the write mask as well, so depth writing has to be on before a depth clear can
// have an effect.
void DepthBuffer::setMask(bool depthMask) {
    if (currentDepthMask != depthMask) {
        gl->depthMask(depthMask);
        currentDepthMask = depthMask;
        ++*changes;
    }
}

void DepthBuffer::setFunc(int depthFunc) {
    // The library defines one depth function.
    if (currentDepthFunc != depthFunc) {
        gl->depthFunc(C::LEQUAL);
        // The cache keeps the library's number, not the GL enum sent, because later requests
        // arrive as library numbers.
        currentDepthFunc = depthFunc;
        ++*changes;
    }
}

void DepthBuffer::setClear(double depth) {
    if (currentDepthClear != depth) {
        gl->clearDepth(depth);
        currentDepthClear = depth;
        ++*changes;
    }
}

void DepthBuffer::reset() {
    // Moving the count makes setMaterial's shortcut miss, so the next material goes through the
    // emptied caches and is sent again.
    ++*changes;
    currentDepthMask.reset();
    currentDepthFunc.reset();
    currentDepthClear.reset();
}

// --- StencilBuffer ---

void StencilBuffer::setTest(bool stencilTest) {
    if (stencilTest) {
        enable(C::STENCIL_TEST);
    } else {
        disable(C::STENCIL_TEST);
    }
}

// Limits which stencil bits draws may write, and a stencil clear too. It is separate from the mask
// in setFunc, which applies to the comparison.
void StencilBuffer::setMask(uint32_t stencilMask) {
    if (currentStencilMask != stencilMask) {
        gl->stencilMask(stencilMask);
        currentStencilMask = stencilMask;
        ++*changes;
    }
}

void StencilBuffer::setFunc(int stencilFunc, int stencilRef, uint32_t stencilMask) {
    // GL takes the three values in one call, so a change in one resends all: going from reference
    // 1 to 2 with the same function and mask makes one stencilFunc call.
    if (currentStencilFunc != stencilFunc || currentStencilRef != stencilRef ||
        currentStencilFuncMask != stencilMask) {
        gl->stencilFunc(stencilFunc, stencilRef, stencilMask);
        currentStencilFunc = stencilFunc;
        currentStencilRef = stencilRef;
        currentStencilFuncMask = stencilMask;
        ++*changes;
    }
}

void StencilBuffer::setOp(int stencilFail, int stencilZFail, int stencilZPass) {
    // As in setFunc, the three operations travel together, and all three caches must be updated
    // together or a later comparison would mix old and new values.
    if (currentStencilFail != stencilFail || currentStencilZFail != stencilZFail ||
        currentStencilZPass != stencilZPass) {
        gl->stencilOp(stencilFail, stencilZFail, stencilZPass);
        currentStencilFail = stencilFail;
        currentStencilZFail = stencilZFail;
        currentStencilZPass = stencilZPass;
        ++*changes;
    }
}

void StencilBuffer::setClear(int stencil) {
    if (currentStencilClear != stencil) {
        gl->clearStencil(stencil);
        currentStencilClear = stencil;
        ++*changes;
    }
}

void StencilBuffer::reset() {
    ++*changes;
    currentStencilMask.reset();
    currentStencilFunc.reset();
    currentStencilRef.reset();
    currentStencilFuncMask.reset();
    currentStencilFail.reset();
    currentStencilZFail.reset();
    currentStencilZPass.reset();
    currentStencilClear.reset();
}

// --- WebGLState ---

WebGLState::WebGLState(std::shared_ptr<zgl::GlContext> glContext,
                       std::shared_ptr<WebGLCapabilities> capabilities)
    : gl(std::move(glContext)), capabilities(std::move(capabilities)),
      colorBuffer(
              gl, [this](int id) { enable(id); }, [this](int id) { disable(id); }, changes),
      depthBuffer(
              gl, [this](int id) { enable(id); }, [this](int id) { disable(id); }, changes),
      stencilBuffer(
              gl, [this](int id) { enable(id); }, [this](int id) { disable(id); }, changes) {
    // The caches below assume GL's defaults (blending off, counter-clockwise front faces, the
    // default framebuffer bound...): send them rather than trust the context's history.
    reset();
    // Needed before activeTexture is called without a unit, since that default is computed from
    // it.
    maxTextures = gl->getParameter(C::MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    // Made after reset, which left TEXTURE0 active: createTexture binds straight through GL and
    // leaves its texture bound on the active unit.
    emptyTextures[C::TEXTURE_2D] = createTexture(C::TEXTURE_2D, C::TEXTURE_2D, 1);
    emptyTextures[C::TEXTURE_CUBE_MAP] =
            createTexture(C::TEXTURE_CUBE_MAP, C::TEXTURE_CUBE_MAP_POSITIVE_X, 6);

    // These reach GL because reset left the clear caches at values that match no such request.
    colorBuffer.setClear(0, 0, 0, 1);
    depthBuffer.setClear(1);
    stencilBuffer.setClear(0);
    enable(C::DEPTH_TEST);
    // Replaces the LESS that reset sent; the cache was left empty, so this request gets through.
    depthBuffer.setFunc(LessEqualDepth);
    setFlipSided(false);
    setCullFace(C::BACK);
    // Sends nothing at this point: reset has already disabled blending and recorded it as off. It
    // states the starting mode.
    setBlending(NoBlending);
}

namespace {

// The capabilities every draw sets, each with a slot of its own.
int knownCapability(int id) {
    // The results index knownEntries_, so they must stay distinct and within its six elements. A
    // capability without a slot, such as the scissor test, gets -1 and is found by scanning.
    switch (id) {
        case C::CULL_FACE:
            return 0;
        case C::BLEND:
            return 1;
        case C::DEPTH_TEST:
            return 2;
        case C::STENCIL_TEST:
            return 3;
        case C::SAMPLE_ALPHA_TO_COVERAGE:
            return 4;
        case C::POLYGON_OFFSET_FILL:
            return 5;
        default:
            return -1;
    }
}

} // namespace

// Returns a reference into the vector, valid until the next entry is added. The callers finish
// with it before asking for another capability.
bool& WebGLState::capability(int id, bool initial) {
    // A draw sets five or six capabilities: those find their entries without a scan.
    const int known = knownCapability(id);
    // A remembered position can be stale, because reset empties the list but keeps the positions.
    // With position 4 and a rebuilt list of 2 entries the size test fails; if the position exists
    // but holds another capability, the key test below fails. Both cases fall through to the scan.
    if (known >= 0 && knownEntries_[known] >= 0 &&
        static_cast<size_t>(knownEntries_[known]) < enabledCapabilities.size()) {
        auto& [key, on] = enabledCapabilities[static_cast<size_t>(knownEntries_[known])];
        if (key == id) {
            return on;
        }
    }
    for (size_t i = 0; i < enabledCapabilities.size(); ++i) {
        if (enabledCapabilities[i].first == id) {
            if (known >= 0) {
                knownEntries_[known] = static_cast<int>(i);
            }
            return enabledCapabilities[i].second;
        }
    }
    if (known >= 0) {
        // The size before the append is the index the new entry will get, so this must come before
        // emplace_back.
        knownEntries_[known] = static_cast<int>(enabledCapabilities.size());
    }
    return enabledCapabilities.emplace_back(id, initial).second;
}

void WebGLState::enable(int id) {
    // Absent reads as "not enabled": the request reaches GL.
    bool& on = capability(id, false);
    if (!on) {
        gl->enable(id);
        // Writes through the reference into the list, so the next enable of the same id stops at
        // the comparison.
        on = true;
        ++changes;
    }
}

void WebGLState::disable(int id) {
    // Absent reads as "not disabled": the request reaches GL.
    bool& on = capability(id, true);
    if (on) {
        gl->disable(id);
        on = false;
        ++changes;
    }
}

// A real toggle raises the change count although no material reads the scissor test. The next
// setMaterial then walks its caches once more, but still sends nothing that is already set.
void WebGLState::setScissorTest(bool on) {
    if (on) {
        enable(C::SCISSOR_TEST);
    } else {
        disable(C::SCISSOR_TEST);
    }
}

void WebGLState::setFramebufferSRGB(bool on) {
    if (on) {
        enable(FRAMEBUFFER_SRGB);
    } else {
        disable(FRAMEBUFFER_SRGB);
    }
}

bool WebGLState::useProgram(uint32_t program) {
    // After a reset the cache is empty rather than 0, so even useProgram(0) reaches GL then. The
    // change count stays as it is, because setMaterial does not depend on the program.
    if (currentProgram == program) {
        return false;
    }
    gl->useProgram(program);
    currentProgram = program;
    return true;
}

bool WebGLState::bindFramebuffer(int target, std::optional<uint32_t> framebuffer) {
    // An absent entry reads as none: the default framebuffer is what a fresh context has bound.
    auto found = currentBoundFramebuffers.find(target);
    const std::optional<uint32_t> current =
            found == currentBoundFramebuffers.end() ? std::nullopt : found->second;
    // Compares two optionals: none equals none, so asking for the default framebuffer right after
    // a reset makes no call and returns false.
    if (current == framebuffer) {
        return false;
    }
    gl->bindFramebuffer(target, framebuffer);
    currentBoundFramebuffers[target] = framebuffer;
    // FRAMEBUFFER binds both the draw and the read binding; DRAW_FRAMEBUFFER is its draw half.
    if (target == C::DRAW_FRAMEBUFFER) {
        currentBoundFramebuffers[C::FRAMEBUFFER] = framebuffer;
    }
    // Keeps the separate entries in step: after FRAMEBUFFER is bound to 5, a request for
    // READ_FRAMEBUFFER with 5 finds it here and returns false.
    if (target == C::FRAMEBUFFER) {
        currentBoundFramebuffers[C::DRAW_FRAMEBUFFER] = framebuffer;
        currentBoundFramebuffers[C::READ_FRAMEBUFFER] = framebuffer;
    }
    return true;
}

void WebGLState::drawBuffers(const RenderTarget* renderTarget,
                             std::optional<uint32_t> framebuffer) {
    std::vector<int>* list = &defaultDrawbuffers;
    int wanted = C::BACK;
    if (renderTarget != nullptr) {
        // Creates an empty list on the first use of a framebuffer name, so the emptiness test
        // below must precede the look at element 0. GL applies the call to the framebuffer bound
        // at that moment, so bindFramebuffer has to come first.
        list = &currentDrawbuffers[framebuffer.value_or(0)];
        wanted = C::COLOR_ATTACHMENT0;
    }
    if (!list->empty() && (*list)[0] == wanted) {
        return;
    }
    // Recorded per framebuffer because GL keeps the setting with it: binding framebuffer 3 again
    // later needs no second call.
    list->assign(1, wanted);
    const std::array<uint32_t, 1> buffers{static_cast<uint32_t>(wanted)};
    gl->drawBuffers(buffers);
}

void WebGLState::activeTexture(std::optional<int> unit) {
    // The unit is a GL enum, not an index. With 32 units the default is TEXTURE0 + 31, the last
    // one.
    const int slot = unit.value_or(C::TEXTURE0 + maxTextures - 1);
    if (currentTextureSlot != slot) {
        gl->activeTexture(slot);
        currentTextureSlot = slot;
    }
}

void WebGLState::bindTexture(int target, std::optional<uint32_t> texture) {
    // The bookkeeping needs a known unit. After a reset none is recorded, so the last unit is made
    // active first and the texture lands there.
    if (!currentTextureSlot) {
        activeTexture();
    }
    BoundTexture& bound = currentBoundTextures[*currentTextureSlot];
    if (texture) {
        gl->bindTexture(target, *texture);
    } else {
        // Targets without a placeholder (3D, 2D array) get no texture at all.
        auto empty = emptyTextures.find(target);
        gl->bindTexture(target, empty == emptyTextures.end() ? 0 : empty->second);
    }
    bound.type = target;
    // Keeps the request, so none stays none even though GL has the placeholder bound.
    bound.texture = texture;
}

// Bypasses the bound-texture records and leaves the new texture bound on the active unit,
// replacing whatever was bound there for that type.
uint32_t WebGLState::createTexture(int type, int target, int count) {
    const std::array<uint8_t, 4> pixel{0, 0, 0, 0};
    const uint32_t texture = gl->createTexture();
    gl->bindTexture(type, texture);
    // GL's default minification filter expects mipmaps. With just level 0 supplied the texture
    // would be incomplete, so a filter without mipmaps is needed.
    gl->texParameteri(type, C::TEXTURE_MIN_FILTER, C::NEAREST);
    gl->texParameteri(type, C::TEXTURE_MAG_FILTER, C::NEAREST);
    for (int i = 0; i < count; ++i) {
        // The six cube face enums are consecutive, so starting at POSITIVE_X with count 6 fills
        // each face; a cube map lacking one would be incomplete. For TEXTURE_2D the count is 1 and
        // the target stays as given.
        gl->texImage2D(target + i, 0, C::RGBA, 1, 1, 0, C::RGBA, C::UNSIGNED_BYTE,
                       std::span<const uint8_t>(pixel));
    }
    return texture;
}

void WebGLState::viewport(const math::Vector4& v) {
    // Compares the reals before truncation, so a move from 100.2 to 100.7 still makes a call, with
    // the same integers.
    if (!currentViewport.equals(v)) {
        gl->viewport(truncated(v.x), truncated(v.y), truncated(v.z), truncated(v.w));
        currentViewport = v;
    }
}

void WebGLState::scissor(const math::Vector4& v) {
    if (!currentScissor.equals(v)) {
        gl->scissor(truncated(v.x), truncated(v.y), truncated(v.z), truncated(v.w));
        currentScissor = v;
    }
}

// --- Blending and material state ---

std::optional<int> WebGLState::equationToGL(int equation) {
    // A library equation has to be listed here before custom blending can use it: none makes
    // setBlending log and refuse the request.
    switch (equation) {
        case AddEquation:
            return C::FUNC_ADD;
        case SubtractEquation:
            return C::FUNC_SUBTRACT;
        case ReverseSubtractEquation:
            return C::FUNC_REVERSE_SUBTRACT;
        case MinEquation:
            return C::MIN;
        case MaxEquation:
            return C::MAX;
        default:
            return std::nullopt;
    }
}

// Serves source and destination factors, for colour and alpha alike. As with equations, a factor
// outside the table causes the whole custom request to be refused.
std::optional<int> WebGLState::factorToGL(int factor) {
    switch (factor) {
        case ZeroFactor:
            return C::ZERO;
        case OneFactor:
            return C::ONE;
        case SrcColorFactor:
            return C::SRC_COLOR;
        case OneMinusSrcColorFactor:
            return C::ONE_MINUS_SRC_COLOR;
        case SrcAlphaFactor:
            return C::SRC_ALPHA;
        case OneMinusSrcAlphaFactor:
            return C::ONE_MINUS_SRC_ALPHA;
        case DstAlphaFactor:
            return C::DST_ALPHA;
        case OneMinusDstAlphaFactor:
            return C::ONE_MINUS_DST_ALPHA;
        case DstColorFactor:
            return C::DST_COLOR;
        case OneMinusDstColorFactor:
            return C::ONE_MINUS_DST_COLOR;
        case SrcAlphaSaturateFactor:
            return C::SRC_ALPHA_SATURATE;
        default:
            return std::nullopt;
    }
}

void WebGLState::setBlending(int blending, std::optional<int> blendEquation,
                             std::optional<int> blendSrc, std::optional<int> blendDst,
                             std::optional<int> blendEquationAlpha,
                             std::optional<int> blendSrcAlpha, std::optional<int> blendDstAlpha,
                             std::optional<bool> premultipliedAlpha) {
    if (blending == NoBlending) {
        // Turning blending off leaves the cached equation, factors and mode alone, since GL keeps
        // them too. Returning to the same mode later then costs one enable.
        if (currentBlendingEnabled) {
            disable(C::BLEND);
            currentBlendingEnabled = false;
            // The capability switch may have counted this already. Counting twice does no harm,
            // because the count is compared for equality and not read as a number of calls.
            ++changes;
        }
        return;
    }

    if (blending == CustomBlending) {
        // Every caller passes none for the alpha equation: it follows the colour equation.
        (void)blendEquationAlpha;
        // Filled in before the lookups and comparisons, so a request that leaves the alpha factors
        // out and one that repeats the colour factors are the same to the cache.
        if (!blendSrcAlpha) {
            blendSrcAlpha = blendSrc;
        }
        if (!blendDstAlpha) {
            blendDstAlpha = blendDst;
        }
        // A value outside the tables has no GL enum: say so and leave GL's blending as it is.
        const std::optional<int> equation =
                blendEquation ? equationToGL(*blendEquation) : std::nullopt;
        // All factors are looked up before the first GL call, so a refused request cannot leave GL
        // half changed.
        const std::array<std::optional<int>, 4> factors{
                blendSrc ? factorToGL(*blendSrc) : std::nullopt,
                blendDst ? factorToGL(*blendDst) : std::nullopt,
                blendSrcAlpha ? factorToGL(*blendSrcAlpha) : std::nullopt,
                blendDstAlpha ? factorToGL(*blendDstAlpha) : std::nullopt};
        if (!equation || std::any_of(factors.begin(), factors.end(),
                                     [](const std::optional<int>& f) { return !f; })) {
            kit::console::log("LIB3D.WebGLState: Invalid custom blending: equation " +
                              kit::numberText(blendEquation) + ", factors " +
                              kit::numberText(blendSrc) + ", " + kit::numberText(blendDst) + ", " +
                              kit::numberText(blendSrcAlpha) + ", " +
                              kit::numberText(blendDstAlpha));
            // Tells setMaterial not to remember this material as applied.
            blendingRefused_ = true;
            return;
        }
        if (!currentBlendingEnabled) {
            enable(C::BLEND);
            currentBlendingEnabled = true;
            ++changes;
        }
        // Both cached equations are compared with the one requested, because a single call sets
        // colour and alpha together.
        if (blendEquation != currentBlendEquation || blendEquation != currentBlendEquationAlpha) {
            gl->blendEquationSeparate(*equation, *equation);
            currentBlendEquation = blendEquation;
            currentBlendEquationAlpha = blendEquation;
            ++changes;
        }
        if (blendSrc != currentBlendSrc || blendDst != currentBlendDst ||
            blendSrcAlpha != currentBlendSrcAlpha || blendDstAlpha != currentBlendDstAlpha) {
            gl->blendFuncSeparate(*factors[0], *factors[1], *factors[2], *factors[3]);
            currentBlendSrc = blendSrc;
            currentBlendDst = blendDst;
            currentBlendSrcAlpha = blendSrcAlpha;
            currentBlendDstAlpha = blendDstAlpha;
            ++changes;
        }
        // Tests whether a premultiplied setting is stored, not whether it is true: a stored false
        // counts too. Recording the custom mode makes a later built-in mode miss its own
        // comparison and send its factors.
        if (currentBlending != blending || currentPremultipliedAlpha) {
            currentBlending = blending;
            currentPremultipliedAlpha.reset();
            ++changes;
        }
        return;
    }

    if (!currentBlendingEnabled) {
        enable(C::BLEND);
        currentBlendingEnabled = true;
        ++changes;
    }
    // The mode and the premultiplied setting together stand for the factors of a built-in mode.
    // None and false differ here, although both lead to the same factors below.
    if (currentBlending == blending && currentPremultipliedAlpha == premultipliedAlpha) {
        return;
    }
    // Custom blending may have left another equation, and the built-in modes all add. Both caches
    // are set because blendEquation changes colour and alpha at once.
    if (currentBlendEquation != AddEquation || currentBlendEquationAlpha != AddEquation) {
        gl->blendEquation(C::FUNC_ADD);
        currentBlendEquation = AddEquation;
        currentBlendEquationAlpha = AddEquation;
    }
    const bool premultiplied = premultipliedAlpha.value_or(false);
    switch (blending) {
        case NormalBlending:
            if (premultiplied) {
                // The colour already contains its alpha, so it is added whole; multiplying again
                // would darken translucent edges.
                gl->blendFuncSeparate(C::ONE, C::ONE_MINUS_SRC_ALPHA, C::ONE,
                                      C::ONE_MINUS_SRC_ALPHA);
            } else {
                // Colour 1 at alpha 0.25 over 0.2 gives 0.25 + 0.15 = 0.4. Alpha uses ONE as its
                // source factor so that an opaque target stays opaque: 0.25 + 0.75 = 1, where
                // SRC_ALPHA would give 0.0625 + 0.75 = 0.8125.
                gl->blendFuncSeparate(C::SRC_ALPHA, C::ONE_MINUS_SRC_ALPHA, C::ONE,
                                      C::ONE_MINUS_SRC_ALPHA);
            }
            break;
        case AdditiveBlending:
            if (premultiplied) {
                gl->blendFunc(C::ONE, C::ONE);
            } else {
                // Source 0.6 at alpha 0.5 over 0.3 gives 0.3 + 0.3 = 0.6; the target is never
                // dimmed.
                gl->blendFunc(C::SRC_ALPHA, C::ONE);
            }
            break;
        case SubtractiveBlending:
            // The target is scaled by one minus the source colour: 0.8 under a source of 0.25
            // becomes 0.6. Its alpha is kept unchanged.
            gl->blendFuncSeparate(C::ZERO, C::ONE_MINUS_SRC_COLOR, C::ZERO, C::ONE);
            break;
        case MultiplyBlending:
            if (premultiplied) {
                gl->blendFuncSeparate(C::ZERO, C::SRC_COLOR, C::ZERO, C::SRC_ALPHA);
            } else {
                // In the alpha channel SRC_COLOR stands for the source alpha, so this also scales
                // the target's alpha, as the separate factors above do.
                gl->blendFunc(C::ZERO, C::SRC_COLOR);
            }
            break;
        default:
            kit::console::log("LIB3D.WebGLState: Invalid blending: " + kit::numberText(blending));
            blendingRefused_ = true;
            break;
    }
    // The built-in factors are not recorded one by one. Emptying these caches forces the next
    // custom request to send its own, even if it repeats the last custom ones.
    currentBlendSrc.reset();
    currentBlendDst.reset();
    currentBlendSrcAlpha.reset();
    currentBlendDstAlpha.reset();
    currentBlending = blending;
    currentPremultipliedAlpha = premultipliedAlpha;
    ++changes;
}

bool WebGLState::MaterialState::matches(const Material& m, bool cw, Faces drawn) const {
    // A property that applyMaterial reads must be compared here too, or changing it alone would
    // leave the old state in GL. Properties that are inactive, such as stencil values with
    // stencilWrite off, are compared as well; a difference there costs a pass through the caches.
    return side == m.side && blending == m.blending && blendEquation == m.blendEquation &&
           blendSrc == m.blendSrc && blendDst == m.blendDst && blendSrcAlpha == m.blendSrcAlpha &&
           blendDstAlpha == m.blendDstAlpha && depthFunc == m.depthFunc &&
           stencilWriteMask == m.stencilWriteMask && stencilFunc == m.stencilFunc &&
           stencilRef == m.stencilRef && stencilFuncMask == m.stencilFuncMask &&
           stencilFail == m.stencilFail && stencilZFail == m.stencilZFail &&
           stencilZPass == m.stencilZPass && polygonOffsetFactor == m.polygonOffsetFactor &&
           polygonOffsetUnits == m.polygonOffsetUnits && transparent == m.transparent &&
           premultipliedAlpha == m.premultipliedAlpha && depthTest == m.depthTest &&
           depthWrite == m.depthWrite && colorWrite == m.colorWrite &&
           stencilWrite == m.stencilWrite && polygonOffset == m.polygonOffset &&
           frontFaceCW == cw && faces == drawn;
}

void WebGLState::setMaterial(const Material& material, bool frontFaceCW, Faces faces) {
    // Most draws ask again for what the draw before set: seen without going through each cache,
    // field by field in place (building the record first cost as much as the comparison).
    if (appliedMaterial_ && appliedChanges_ == changes &&
        appliedMaterial_->matches(material, frontFaceCW, faces)) {
        return;
    }
    // A copy of the values rather than a pointer to the material, so editing the same material
    // between two draws is noticed.
    const MaterialState wanted{.side = material.side,
                               .blending = material.blending,
                               .blendEquation = material.blendEquation,
                               .blendSrc = material.blendSrc,
                               .blendDst = material.blendDst,
                               .blendSrcAlpha = material.blendSrcAlpha,
                               .blendDstAlpha = material.blendDstAlpha,
                               .depthFunc = material.depthFunc,
                               .stencilWriteMask = material.stencilWriteMask,
                               .stencilFunc = material.stencilFunc,
                               .stencilRef = material.stencilRef,
                               .stencilFuncMask = material.stencilFuncMask,
                               .stencilFail = material.stencilFail,
                               .stencilZFail = material.stencilZFail,
                               .stencilZPass = material.stencilZPass,
                               .polygonOffsetFactor = material.polygonOffsetFactor,
                               .polygonOffsetUnits = material.polygonOffsetUnits,
                               .transparent = material.transparent,
                               .premultipliedAlpha = material.premultipliedAlpha,
                               .depthTest = material.depthTest,
                               .depthWrite = material.depthWrite,
                               .colorWrite = material.colorWrite,
                               .stencilWrite = material.stencilWrite,
                               .polygonOffset = material.polygonOffset,
                               .frontFaceCW = frontFaceCW,
                               .faces = faces};
    // Cleared first because setBlending raises the flag but does not lower it.
    blendingRefused_ = false;
    applyMaterial(material, frontFaceCW, faces);
    if (blendingRefused_) {
        // Without a record the next request cannot take the shortcut and goes through
        // applyMaterial again.
        appliedMaterial_.reset();
    } else {
        appliedMaterial_ = wanted;
        // Taken after applying, since applyMaterial itself moves the count; an earlier value would
        // make the shortcut miss after each real change.
        appliedChanges_ = changes;
    }
}

void WebGLState::applyMaterial(const Material& material, bool frontFaceCW, Faces faces) {
    // GL is told which faces to drop, hence the reversal: showing the back faces means culling the
    // front ones.
    if (faces == Faces::back) {
        setCullFace(C::FRONT);
    } else if (faces == Faces::front || material.side != DoubleSide) {
        setCullFace(C::BACK);
    } else {
        disable(C::CULL_FACE);
    }
    // A back-sided material still culls BACK but swaps the winding that counts as front.
    // Unmirrored, it gets CW, so counter-clockwise triangles are dropped; a mirroring matrix
    // reverses the winding once more, and the two flips cancel to CCW.
    bool flipSided = faces == Faces::material && material.side == BackSide;
    if (frontFaceCW) {
        flipSided = !flipSided;
    }
    setFlipSided(flipSided);

    // An opaque material with normal blending would pay for reading the target without need, so
    // blending goes off, whatever alpha its pixels have.
    if (material.blending == NormalBlending && !material.transparent) {
        setBlending(NoBlending);
    } else {
        setBlending(material.blending, material.blendEquation, material.blendSrc, material.blendDst,
                    std::nullopt, material.blendSrcAlpha, material.blendDstAlpha,
                    material.premultipliedAlpha);
    }

    depthBuffer.setFunc(material.depthFunc);
    // With the test off GL writes no depth either, even if depthWrite is true.
    depthBuffer.setTest(material.depthTest);
    depthBuffer.setMask(material.depthWrite);
    colorBuffer.setMask(material.colorWrite);

    stencilBuffer.setTest(material.stencilWrite);
    // While the stencil test is off its values have no effect on drawing, so they are not sent. GL
    // and the caches keep the previous ones until a material turns the test on.
    if (material.stencilWrite) {
        // The material holds signed masks. The cast keeps the bits, so -1 becomes 0xFFFFFFFF, all
        // bits set.
        stencilBuffer.setMask(static_cast<uint32_t>(material.stencilWriteMask));
        stencilBuffer.setFunc(material.stencilFunc, material.stencilRef,
                              static_cast<uint32_t>(material.stencilFuncMask));
        stencilBuffer.setOp(material.stencilFail, material.stencilZFail, material.stencilZPass);
    }

    setPolygonOffset(material.polygonOffset, material.polygonOffsetFactor,
                     material.polygonOffsetUnits);
    // Materials carry no alpha-to-coverage switch.
    disable(C::SAMPLE_ALPHA_TO_COVERAGE);
}

void WebGLState::setFlipSided(bool flipSided) {
    // Compares the flag, not the GL enum. After a reset it is empty, so false is also sent once.
    if (currentFlipSided != flipSided) {
        gl->frontFace(flipSided ? C::CW : C::CCW);
        currentFlipSided = flipSided;
        ++changes;
    }
}

void WebGLState::setCullFace(int face) {
    // Culling may have been switched off by a double-sided material while the cached face stayed
    // the same, so the switch is requested even when the face needs no call.
    enable(C::CULL_FACE);
    if (currentCullFace != face) {
        gl->cullFace(face);
        currentCullFace = face;
        ++changes;
    }
}

void WebGLState::setLineWidth(double width) {
    if (currentLineWidth != width) {
        gl->lineWidth(width);
        currentLineWidth = width;
        ++changes;
    }
}

void WebGLState::setPolygonOffset(bool polygonOffset, double factor, double units) {
    // Factor and units stay in GL and in the cache while the offset is off; turning it on again
    // with the same pair sends just the enable.
    if (!polygonOffset) {
        disable(C::POLYGON_OFFSET_FILL);
        return;
    }
    enable(C::POLYGON_OFFSET_FILL);
    if (currentPolygonOffsetFactor != factor || currentPolygonOffsetUnits != units) {
        gl->polygonOffset(factor, units);
        currentPolygonOffsetFactor = factor;
        currentPolygonOffsetUnits = units;
        ++changes;
    }
}

// --- Texture uploads ---

void WebGLState::texImage2D(int target, int level, int internalFormat, int width, int height, int,
                            int format, int type, const zgl::GlPixels& pixels) {
    // Uploads are not cached: they act on the texture bound on the active unit, so bindTexture
    // must come first. The border is sent as 0, the one value modern GL accepts.
    gl->texImage2D(target, level, internalFormat, width, height, 0, format, type, pixels);
}

void WebGLState::texImage3D(int target, int, int internalFormat, int width, int height, int, int,
                            int format, int type, const zgl::GlPixels&) {
    // Allocates level 0 with one layer and no contents. The caller's level, depth, border and
    // pixels are not used.
    gl->texImage3D(target, 0, internalFormat, width, height, 1, 0, format, type, nullptr);
}

// The offsets are ignored: the upload starts at the corner of the level, while the level itself is
// passed on.
void WebGLState::texSubImage2D(int target, int level, int, int, int width, int height, int format,
                               int type, const zgl::GlPixels& pixels) {
    // TEXTURE_2D, or a cube face.
    gl->texSubImage2D(target, level, 0, 0, width, height, format, type, pixels);
}

void WebGLState::texSubImage2D_IF(int format, int type, const ImageElement& image) {
    // Width and height come from the image, so its data has to match them in the given format and
    // type.
    gl->texSubImage2D(C::TEXTURE_2D, 0, 0, 0, image.width, image.height, format, type,
                      zgl::GlPixels(image.data));
}

void WebGLState::texSubImage3D(int target, int, int, int, int, int width, int height, int depth,
                               int format, int type, const zgl::GlPixels& pixels) {
    // Starts at the origin of level 0; width, height and depth give the extent to replace.
    gl->texSubImage3D(target, 0, 0, 0, 0, width, height, depth, format, type, pixels);
}

void WebGLState::texStorage2D(int target, int levels, int internalFormat, int width, int height) {
    // TEXTURE_2D, or TEXTURE_CUBE_MAP for the six faces at once.
    gl->texStorage2D(target, levels, internalFormat, width, height);
}

void WebGLState::texStorage3D(int target, int levels, int internalFormat, int width, int height,
                              int depth) {
    // Storage made this way is fixed in size and format. Contents follow through texSubImage3D,
    // since texImage3D on the same texture would be an error.
    gl->texStorage3D(target, levels, internalFormat, width, height, depth);
}

// --- Reset ---

void WebGLState::reset() {
    // Calls GL directly: the cached list may claim a capability is off when other code has turned
    // it on, and disable would then skip the call.
    for (int cap : {C::BLEND, C::CULL_FACE, C::DEPTH_TEST, C::POLYGON_OFFSET_FILL, C::SCISSOR_TEST,
                    C::STENCIL_TEST, C::SAMPLE_ALPHA_TO_COVERAGE, FRAMEBUFFER_SRGB}) {
        gl->disable(cap);
    }
    gl->blendEquation(C::FUNC_ADD);
    gl->blendFunc(C::ONE, C::ZERO);
    gl->blendFuncSeparate(C::ONE, C::ZERO, C::ONE, C::ZERO);
    gl->colorMask(true, true, true, true);
    gl->clearColor(0, 0, 0, 0);
    gl->depthMask(true);
    gl->depthFunc(C::LESS);
    gl->clearDepth(1);
    gl->stencilMask(0xFFFFFFFFu);
    gl->stencilFunc(C::ALWAYS, 0, 0xFFFFFFFFu);
    gl->stencilOp(C::KEEP, C::KEEP, C::KEEP);
    gl->clearStencil(0);
    gl->cullFace(C::BACK);
    gl->frontFace(C::CCW);
    gl->polygonOffset(0, 0);
    // Texture bindings themselves are not undone. Since bindTexture makes its GL call whatever is
    // recorded, old bindings cannot cause a request to be skipped.
    gl->activeTexture(C::TEXTURE0);
    gl->bindFramebuffer(C::DRAW_FRAMEBUFFER, std::nullopt);
    gl->bindFramebuffer(C::READ_FRAMEBUFFER, std::nullopt);
    gl->useProgram(0);
    gl->lineWidth(1);
    gl->scissor(0, 0, 0, 0);
    gl->viewport(0, 0, 0, 0);

    // An absent capability lets the next enable or disable through. The placeholder textures and
    // maxTextures are kept, as they remain valid for the context.
    enabledCapabilities.clear();
    currentBoundTextures.clear();
    currentBoundFramebuffers.clear();
    currentDrawbuffers.clear();
    defaultDrawbuffers.clear();
    currentTextureSlot.reset();
    currentProgram.reset();
    // Invalidates the remembered material, so materialApplied turns false and the next setMaterial
    // runs in full.
    ++changes;
    // A plain flag has no empty state, so it must equal what was sent above: blending disabled.
    currentBlendingEnabled = false;
    currentBlending.reset();
    currentBlendEquation.reset();
    currentBlendSrc.reset();
    currentBlendDst.reset();
    currentBlendEquationAlpha.reset();
    currentBlendSrcAlpha.reset();
    currentBlendDstAlpha.reset();
    currentPremultipliedAlpha = false;
    currentFlipSided.reset();
    currentCullFace.reset();
    currentLineWidth.reset();
    currentPolygonOffsetFactor.reset();
    currentPolygonOffsetUnits.reset();
    // Rectangles have no empty state either. The zeros match those sent to GL, so a request for a
    // zero rectangle may be skipped.
    currentScissor = math::Vector4(0, 0, 0, 0);
    currentViewport = math::Vector4(0, 0, 0, 0);
    colorBuffer.reset();
    depthBuffer.reset();
    stencilBuffer.reset();
}

} // namespace lib3d
