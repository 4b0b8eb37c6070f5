/*
 * Pins the GL constants to literal tables, so that a changed value, name or order in the constant
 * lists fails a test. `declared` expands each class's list macro into name and value pairs read
 * from the class itself, and the second test compares these with the tables. It then expands the
 * same macros against a context object, which shows that the constants are reachable through it.
 * The tables are written out by hand and share nothing with the macros, so a wrong edit to a macro
 * list cannot correct its own expectation.
 */
#include "gl/openGL/GlConstants.h"

#include "gl/openGL/OpenGLContextDesktop.h"

#include <gtest/gtest.h>
#include <string_view>
#include <utility>
#include <vector>

namespace zgl {
namespace {

// Reads the constants through a `GlContext` reference as well as through the desktop class, so
// they must be visible on the base interface.
TEST(GlConstantsTest, EveryContextAnswersTheSameValuesUnderTheGlNames) {
    OpenGLContextDesktop a;
    OpenGLContextDesktop b;
    const GlContext& context = a;
    // Shared values, the web-only keys and the extension's pair from the root of the chain.
    EXPECT_EQ(context.POINTS, 0);
    // Some GL names share a number: POINTS and ZERO are both 0, LINES and ONE both 1. A look-up
    // from number back to name would therefore be ambiguous.
    EXPECT_EQ(context.ZERO, 0);
    EXPECT_EQ(context.LINES, 1);
    EXPECT_EQ(context.ONE, 1);
    EXPECT_EQ(context.UNPACK_FLIP_Y_WEBGL, 37440);
    EXPECT_EQ(context.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 37441);
    EXPECT_EQ(OpenGLEXTConstant::TEXTURE_MAX_ANISOTROPY_EXT, 34046);
    EXPECT_EQ(OpenGLEXTConstant::MAX_TEXTURE_MAX_ANISOTROPY_EXT, 34047);
    EXPECT_EQ(a.TEXTURE_2D, b.TEXTURE_2D);
}

// Names as views of literals: a table of std::string pairs compiles to far more code than it
// checks.
using Constant = std::pair<std::string_view, int>;

// Each class's constants in declaration order, with their values.
// clang-format off
const std::vector<Constant> kExt = {
        {"MAX_TEXTURE_MAX_ANISOTROPY_EXT", 34047}, {"TEXTURE_MAX_ANISOTROPY_EXT", 34046},
};
// The order counts, because the vectors are compared element by element. A constant added to the
// class list needs its entry here at the same position.
const std::vector<Constant> kGl20 = {
        {"ACTIVE_ATTRIBUTES", 35721}, {"ACTIVE_UNIFORMS", 35718}, {"ALPHA", 6406}, {"ALWAYS", 519},
        {"ARRAY_BUFFER", 34962}, {"BACK", 1029}, {"BLEND", 3042}, {"BYTE", 5120}, {"CCW", 2305},
        {"CLAMP_TO_EDGE", 33071}, {"COLOR_ATTACHMENT0", 36064}, {"COLOR_BUFFER_BIT", 16384},
        {"COMPILE_STATUS", 35713}, {"CULL_FACE", 2884}, {"CW", 2304}, {"DEPTH_ATTACHMENT", 36096},
        {"DEPTH_BUFFER_BIT", 256}, {"DEPTH_COMPONENT", 6402}, {"DEPTH_COMPONENT16", 33189},
        {"DEPTH_TEST", 2929}, {"DST_ALPHA", 772}, {"DST_COLOR", 774},
        {"ELEMENT_ARRAY_BUFFER", 34963}, {"EQUAL", 514}, {"EXTENSIONS", 7939}, {"FLOAT", 5126},
        {"FLOAT_MAT2", 35674}, {"FLOAT_MAT3", 35675}, {"FLOAT_MAT4", 35676},
        {"FRAGMENT_SHADER", 35632}, {"FRAMEBUFFER", 36160}, {"FRONT", 1028},
        {"FRONT_AND_BACK", 1032}, {"FUNC_ADD", 32774}, {"FUNC_REVERSE_SUBTRACT", 32779},
        {"FUNC_SUBTRACT", 32778}, {"GEQUAL", 518}, {"GREATER", 516}, {"INFO_LOG_LENGTH", 35716},
        {"INT", 5124}, {"KEEP", 7680}, {"LEQUAL", 515}, {"LESS", 513}, {"LINEAR", 9729},
        {"LINEAR_MIPMAP_LINEAR", 9987}, {"LINEAR_MIPMAP_NEAREST", 9985}, {"LINES", 1},
        {"LINE_LOOP", 2}, {"LINE_STRIP", 3}, {"LINK_STATUS", 35714}, {"LUMINANCE", 6409},
        {"LUMINANCE_ALPHA", 6410}, {"MAX_COMBINED_TEXTURE_IMAGE_UNITS", 35661},
        {"MAX_CUBE_MAP_TEXTURE_SIZE", 34076}, {"MAX_FRAGMENT_UNIFORM_VECTORS", 36349},
        {"MAX_TEXTURE_IMAGE_UNITS", 34930}, {"MAX_TEXTURE_SIZE", 3379},
        {"MAX_VARYING_VECTORS", 36348}, {"MAX_VERTEX_ATTRIBS", 34921},
        {"MAX_VERTEX_TEXTURE_IMAGE_UNITS", 35660}, {"MAX_VERTEX_UNIFORM_VECTORS", 36347},
        {"MIRRORED_REPEAT", 33648}, {"NEAREST", 9728}, {"NEAREST_MIPMAP_LINEAR", 9986},
        {"NEAREST_MIPMAP_NEAREST", 9984}, {"NEVER", 512}, {"NOTEQUAL", 517}, {"ONE", 1},
        {"ONE_MINUS_DST_ALPHA", 773}, {"ONE_MINUS_DST_COLOR", 775}, {"ONE_MINUS_SRC_ALPHA", 771},
        {"ONE_MINUS_SRC_COLOR", 769}, {"POINTS", 0}, {"POLYGON_OFFSET_FILL", 32823},
        {"RENDERBUFFER", 36161}, {"REPEAT", 10497}, {"RGB", 6407}, {"RGB5_A1", 32855},
        {"RGBA", 6408}, {"RGBA4", 32854}, {"SAMPLE_ALPHA_TO_COVERAGE", 32926},
        {"SCISSOR_BOX", 3088}, {"SCISSOR_TEST", 3089}, {"SHORT", 5122}, {"SRC_ALPHA", 770},
        {"SRC_ALPHA_SATURATE", 776}, {"SRC_COLOR", 768}, {"STENCIL_BUFFER_BIT", 1024},
        {"STENCIL_TEST", 2960}, {"TEXTURE0", 33984}, {"TEXTURE_2D", 3553},
        {"TEXTURE_CUBE_MAP", 34067}, {"TEXTURE_CUBE_MAP_POSITIVE_X", 34069},
        {"TEXTURE_MAG_FILTER", 10240}, {"TEXTURE_MIN_FILTER", 10241}, {"TEXTURE_WRAP_S", 10242},
        {"TEXTURE_WRAP_T", 10243}, {"TRIANGLES", 4}, {"UNPACK_ALIGNMENT", 3317},
        {"UNSIGNED_BYTE", 5121}, {"UNSIGNED_INT", 5125}, {"UNSIGNED_SHORT", 5123},
        {"UNSIGNED_SHORT_4_4_4_4", 32819}, {"UNSIGNED_SHORT_5_5_5_1", 32820},
        {"VALIDATE_STATUS", 35715}, {"VERTEX_SHADER", 35633}, {"VIEWPORT", 2978}, {"ZERO", 0},
};
// The two web-only keys close this table, after UNSIGNED_INT_24_8, because the order must follow
// the class list and not the alphabet.
const std::vector<Constant> kGl30 = {
        {"DEPTH24_STENCIL8", 35056}, {"DEPTH_STENCIL", 34041}, {"DEPTH_STENCIL_ATTACHMENT", 33306},
        {"DRAW_FRAMEBUFFER", 36009}, {"HALF_FLOAT", 5131}, {"MAX", 32776}, {"MAX_SAMPLES", 36183},
        {"MIN", 32775}, {"NUM_EXTENSIONS", 33309}, {"R16F", 33325}, {"R32F", 33326}, {"R8", 33321},
        {"READ_FRAMEBUFFER", 36008}, {"RED", 6403}, {"RED_INTEGER", 36244}, {"RG", 33319},
        {"RG16F", 33327}, {"RG32F", 33328}, {"RG8", 33323}, {"RGB16F", 34843}, {"RGB32F", 34837},
        {"RGB8", 32849}, {"RGBA16F", 34842}, {"RGBA32F", 34836}, {"RGBA8", 32856},
        {"RGBA_INTEGER", 36249}, {"RG_INTEGER", 33320}, {"SRGB8_ALPHA8", 35907},
        {"TEXTURE_2D_ARRAY", 35866}, {"TEXTURE_3D", 32879}, {"TEXTURE_WRAP_R", 32882},
        {"UNSIGNED_INT_24_8", 34042}, {"UNPACK_FLIP_Y_WEBGL", 37440},
        {"UNPACK_PREMULTIPLY_ALPHA_WEBGL", 37441},
};
// clang-format on

template <class Class>
std::vector<Constant> declared();

// The list macros call this once for each constant. `#name` gives the text and `Class::name` the
// member's real value; `value` is left unused, so the comparison tests what the class holds and
// not the number in the list. `Class` is the alias that each specialization sets up.
#define ZGL_LIST_CONSTANT(name, value) {#name, Class::name},
// The primary template has no body, so a class needs a specialization like this one before
// `declared` can be used with it.
template <>
std::vector<Constant> declared<OpenGLEXTConstant>() {
    using Class = OpenGLEXTConstant;
    return {ZGL_EXT_CONSTANTS(ZGL_LIST_CONSTANT)};
}
template <>
std::vector<Constant> declared<OpenGL20Constant>() {
    using Class = OpenGL20Constant;
    return {ZGL_GL20_CONSTANTS(ZGL_LIST_CONSTANT)};
}
template <>
std::vector<Constant> declared<OpenGL30Constant>() {
    using Class = OpenGL30Constant;
    return {ZGL_GL30_CONSTANTS(ZGL_LIST_CONSTANT)};
}
#undef ZGL_LIST_CONSTANT

// Checks the class members first and then the same names through a context.
TEST(GlConstantsTest, EachClassDeclaresItsConstantsInOrderWithTheirValues) {
    EXPECT_EQ(declared<OpenGLEXTConstant>(), kExt);
    EXPECT_EQ(declared<OpenGL20Constant>(), kGl20);
    EXPECT_EQ(declared<OpenGL30Constant>(), kGl30);
    // The tables hold 2, 108 and 34 entries, 144 in all. Adding a constant means raising this
    // total along with its table.
    EXPECT_EQ(kExt.size() + kGl20.size() + kGl30.size(), 144u);

    // The context answers every one under its name, whichever class declared it, with the value
    // of the literal tables above.
    const OpenGLContextDesktop context;
// Same shape as the listing macro above, but the value is read from the `context` object, so a
// name that is missing or ambiguous there does not compile.
#define ZGL_ANSWER_OF_CONTEXT(name, value) {#name, context.name},
    const std::vector<Constant> answered = {
            ZGL_EXT_CONSTANTS(ZGL_ANSWER_OF_CONTEXT) ZGL_GL20_CONSTANTS(ZGL_ANSWER_OF_CONTEXT)
                    ZGL_GL30_CONSTANTS(ZGL_ANSWER_OF_CONTEXT)};
#undef ZGL_ANSWER_OF_CONTEXT
    // Joined in the order in which the three macros are expanded above: extension, 2.0, then 3.0.
    // A different order would fail although each value is right.
    std::vector<Constant> literal = kExt;
    literal.insert(literal.end(), kGl20.begin(), kGl20.end());
    literal.insert(literal.end(), kGl30.begin(), kGl30.end());
    EXPECT_EQ(answered, literal);
}

} // namespace
} // namespace zgl
