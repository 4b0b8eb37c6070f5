/*
 * Turns three name and value tables into static constexpr int members of three linked classes. A
 * table is a macro that takes another macro as X and applies it once per row; a class body passes
 * in the declaring macro, and the preprocessor leaves a run of member declarations there. Names
 * are inherited down the chain, so code that holds the last class reaches the rows of all three
 * tables. The classes hold no per-object data and have no methods, so they need no setup or call
 * order. The declaring macro is dropped at the end, while the tables stay defined for includers.
 */
#pragma once
// The GL enum values that the context object carries as read-only integer properties under their GL
// names, so that the renderer and the shader programs write gl.TEXTURE_2D instead of bare numbers.
// Three classes form the base chain of every context: OpenGLEXTConstant <- OpenGL20Constant <-
// OpenGL30Constant. The values are class constants: every context answers the same ones, and
// nothing depends on the driver. Each table lists its class's constants in declaration order (ASCII
// order of the names, the two web-only keys last).

namespace zgl {

// The two rows are used in different places in GL: TEXTURE_MAX_ANISOTROPY_EXT (34046) is the
// texture parameter that sets the degree of filtering, and MAX_TEXTURE_MAX_ANISOTROPY_EXT (34047)
// is the key for asking the driver for the largest degree it accepts. Having the names here says
// nothing about whether the driver supports the extension, so a caller still has to test for that
// before using either. As in the tables below, a backslash must be the last character of each row
// but the final one, or the macro ends early.
#define ZGL_EXT_CONSTANTS(X)                                                                       \
    X(MAX_TEXTURE_MAX_ANISOTROPY_EXT, 34047)                                                       \
    X(TEXTURE_MAX_ANISOTROPY_EXT, 34046)

// Some rows are bases to count from. Texture unit n is TEXTURE0 + n, so unit 3 is 33984 + 3 =
// 33987; the six cube faces run from TEXTURE_CUBE_MAP_POSITIVE_X, 34069 to 34074; colour
// attachments count up from COLOR_ATTACHMENT0 in the same way. The three *_BUFFER_BIT rows are
// separate bits meant to be ORed for a clear: 16384 | 256 | 1024 = 17664. The MAX_* rows are query
// keys, not limits: 3379 is what is passed to ask for the largest texture size, and must not be
// used as a size itself.
#define ZGL_GL20_CONSTANTS(X)                                                                      \
    X(ACTIVE_ATTRIBUTES, 35721)                                                                    \
    X(ACTIVE_UNIFORMS, 35718)                                                                      \
    X(ALPHA, 6406)                                                                                 \
    X(ALWAYS, 519)                                                                                 \
    X(ARRAY_BUFFER, 34962)                                                                         \
    X(BACK, 1029)                                                                                  \
    X(BLEND, 3042)                                                                                 \
    X(BYTE, 5120)                                                                                  \
    X(CCW, 2305)                                                                                   \
    X(CLAMP_TO_EDGE, 33071)                                                                        \
    X(COLOR_ATTACHMENT0, 36064)                                                                    \
    X(COLOR_BUFFER_BIT, 16384)                                                                     \
    X(COMPILE_STATUS, 35713)                                                                       \
    X(CULL_FACE, 2884)                                                                             \
    X(CW, 2304)                                                                                    \
    X(DEPTH_ATTACHMENT, 36096)                                                                     \
    X(DEPTH_BUFFER_BIT, 256)                                                                       \
    X(DEPTH_COMPONENT, 6402)                                                                       \
    X(DEPTH_COMPONENT16, 33189)                                                                    \
    X(DEPTH_TEST, 2929)                                                                            \
    X(DST_ALPHA, 772)                                                                              \
    X(DST_COLOR, 774)                                                                              \
    X(ELEMENT_ARRAY_BUFFER, 34963)                                                                 \
    X(EQUAL, 514)                                                                                  \
    X(EXTENSIONS, 7939)                                                                            \
    X(FLOAT, 5126)                                                                                 \
    X(FLOAT_MAT2, 35674)                                                                           \
    X(FLOAT_MAT3, 35675)                                                                           \
    X(FLOAT_MAT4, 35676)                                                                           \
    X(FRAGMENT_SHADER, 35632)                                                                      \
    X(FRAMEBUFFER, 36160)                                                                          \
    X(FRONT, 1028)                                                                                 \
    X(FRONT_AND_BACK, 1032)                                                                        \
    X(FUNC_ADD, 32774)                                                                             \
    X(FUNC_REVERSE_SUBTRACT, 32779)                                                                \
    X(FUNC_SUBTRACT, 32778)                                                                        \
    X(GEQUAL, 518)                                                                                 \
    X(GREATER, 516)                                                                                \
    X(INFO_LOG_LENGTH, 35716)                                                                      \
    X(INT, 5124)                                                                                   \
    X(KEEP, 7680)                                                                                  \
    X(LEQUAL, 515)                                                                                 \
    X(LESS, 513)                                                                                   \
    X(LINEAR, 9729)                                                                                \
    X(LINEAR_MIPMAP_LINEAR, 9987)                                                                  \
    X(LINEAR_MIPMAP_NEAREST, 9985)                                                                 \
    X(LINES, 1)                                                                                    \
    X(LINE_LOOP, 2)                                                                                \
    X(LINE_STRIP, 3)                                                                               \
    X(LINK_STATUS, 35714)                                                                          \
    X(LUMINANCE, 6409)                                                                             \
    X(LUMINANCE_ALPHA, 6410)                                                                       \
    X(MAX_COMBINED_TEXTURE_IMAGE_UNITS, 35661)                                                     \
    X(MAX_CUBE_MAP_TEXTURE_SIZE, 34076)                                                            \
    X(MAX_FRAGMENT_UNIFORM_VECTORS, 36349)                                                         \
    X(MAX_TEXTURE_IMAGE_UNITS, 34930)                                                              \
    X(MAX_TEXTURE_SIZE, 3379)                                                                      \
    X(MAX_VARYING_VECTORS, 36348)                                                                  \
    X(MAX_VERTEX_ATTRIBS, 34921)                                                                   \
    X(MAX_VERTEX_TEXTURE_IMAGE_UNITS, 35660)                                                       \
    X(MAX_VERTEX_UNIFORM_VECTORS, 36347)                                                           \
    X(MIRRORED_REPEAT, 33648)                                                                      \
    X(NEAREST, 9728)                                                                               \
    X(NEAREST_MIPMAP_LINEAR, 9986)                                                                 \
    X(NEAREST_MIPMAP_NEAREST, 9984)                                                                \
    X(NEVER, 512)                                                                                  \
    X(NOTEQUAL, 517)                                                                               \
    X(ONE, 1)                                                                                      \
    X(ONE_MINUS_DST_ALPHA, 773)                                                                    \
    X(ONE_MINUS_DST_COLOR, 775)                                                                    \
    X(ONE_MINUS_SRC_ALPHA, 771)                                                                    \
    X(ONE_MINUS_SRC_COLOR, 769)                                                                    \
    X(POINTS, 0)                                                                                   \
    X(POLYGON_OFFSET_FILL, 32823)                                                                  \
    X(RENDERBUFFER, 36161)                                                                         \
    X(REPEAT, 10497)                                                                               \
    X(RGB, 6407)                                                                                   \
    X(RGB5_A1, 32855)                                                                              \
    X(RGBA, 6408)                                                                                  \
    X(RGBA4, 32854)                                                                                \
    X(SAMPLE_ALPHA_TO_COVERAGE, 32926)                                                             \
    X(SCISSOR_BOX, 3088)                                                                           \
    X(SCISSOR_TEST, 3089)                                                                          \
    X(SHORT, 5122)                                                                                 \
    X(SRC_ALPHA, 770)                                                                              \
    X(SRC_ALPHA_SATURATE, 776)                                                                     \
    X(SRC_COLOR, 768)                                                                              \
    X(STENCIL_BUFFER_BIT, 1024)                                                                    \
    X(STENCIL_TEST, 2960)                                                                          \
    X(TEXTURE0, 33984)                                                                             \
    X(TEXTURE_2D, 3553)                                                                            \
    X(TEXTURE_CUBE_MAP, 34067)                                                                     \
    X(TEXTURE_CUBE_MAP_POSITIVE_X, 34069)                                                          \
    X(TEXTURE_MAG_FILTER, 10240)                                                                   \
    X(TEXTURE_MIN_FILTER, 10241)                                                                   \
    X(TEXTURE_WRAP_S, 10242)                                                                       \
    X(TEXTURE_WRAP_T, 10243)                                                                       \
    X(TRIANGLES, 4)                                                                                \
    X(UNPACK_ALIGNMENT, 3317)                                                                      \
    X(UNSIGNED_BYTE, 5121)                                                                         \
    X(UNSIGNED_INT, 5125)                                                                          \
    X(UNSIGNED_SHORT, 5123)                                                                        \
    X(UNSIGNED_SHORT_4_4_4_4, 32819)                                                               \
    X(UNSIGNED_SHORT_5_5_5_1, 32820)                                                               \
    X(VALIDATE_STATUS, 35715)                                                                      \
    X(VERTEX_SHADER, 35633)                                                                        \
    X(VIEWPORT, 2978)                                                                              \
    X(ZERO, 0)

// Rows here are often used in sets that must agree, as GL rejects mismatched combinations:
// DEPTH24_STENCIL8 storage goes with the DEPTH_STENCIL format and the UNSIGNED_INT_24_8 type, and
// RGBA16F can be uploaded as RGBA with HALF_FLOAT. HALF_FLOAT is the core value 5131; the OES
// half-float extension uses another number, 36193, so the two can't be swapped. MIN and MAX are
// blend equations. The last two rows are pixel-store keys that exist in WebGL but not in desktop
// GL or GL ES, where the native pixel-store call reports an invalid enum for them.
#define ZGL_GL30_CONSTANTS(X)                                                                      \
    X(DEPTH24_STENCIL8, 35056)                                                                     \
    X(DEPTH_STENCIL, 34041)                                                                        \
    X(DEPTH_STENCIL_ATTACHMENT, 33306)                                                             \
    X(DRAW_FRAMEBUFFER, 36009)                                                                     \
    X(HALF_FLOAT, 5131)                                                                            \
    X(MAX, 32776)                                                                                  \
    X(MAX_SAMPLES, 36183)                                                                          \
    X(MIN, 32775)                                                                                  \
    X(NUM_EXTENSIONS, 33309)                                                                       \
    X(R16F, 33325)                                                                                 \
    X(R32F, 33326)                                                                                 \
    X(R8, 33321)                                                                                   \
    X(READ_FRAMEBUFFER, 36008)                                                                     \
    X(RED, 6403)                                                                                   \
    X(RED_INTEGER, 36244)                                                                          \
    X(RG, 33319)                                                                                   \
    X(RG16F, 33327)                                                                                \
    X(RG32F, 33328)                                                                                \
    X(RG8, 33323)                                                                                  \
    X(RGB16F, 34843)                                                                               \
    X(RGB32F, 34837)                                                                               \
    X(RGB8, 32849)                                                                                 \
    X(RGBA16F, 34842)                                                                              \
    X(RGBA32F, 34836)                                                                              \
    X(RGBA8, 32856)                                                                                \
    X(RGBA_INTEGER, 36249)                                                                         \
    X(RG_INTEGER, 33320)                                                                           \
    X(SRGB8_ALPHA8, 35907)                                                                         \
    X(TEXTURE_2D_ARRAY, 35866)                                                                     \
    X(TEXTURE_3D, 32879)                                                                           \
    X(TEXTURE_WRAP_R, 32882)                                                                       \
    X(UNSIGNED_INT_24_8, 34042)                                                                    \
    X(UNPACK_FLIP_Y_WEBGL, 37440)                                                                  \
    X(UNPACK_PREMULTIPLY_ALPHA_WEBGL, 37441)

// Writes one member for one row: X(BLEND, 3042) becomes static constexpr int BLEND = 3042; with
// the semicolon included, which is why rows need no separator. The name is neither quoted nor
// pasted, so it is macro-expanded first: if an earlier header defines a plain macro with the name
// of a row, the member is declared under the replacement text or fails to compile. A function-like
// MIN or MAX macro does no harm here, because no parenthesis follows the name. The type int holds
// the whole range, whose largest value is 37441, and converts to GL's unsigned enum type
// unchanged.
#define ZGL_DECLARE_CONSTANT(name, value) static constexpr int name = value;

// The two constants of the anisotropic filtering extension; the root of the chain, so every context
// has them.
class OpenGLEXTConstant {
public:
    // The table is handed the declaring macro as X, so this one line becomes two member
    // declarations. It has to stand after the public label, since class members are private by
    // default, and between the definition and the #undef of the declaring macro, which is looked
    // up when the table is expanded and not when it is defined. Being static, the members add no
    // storage to an object, yet they can still be read through an instance with the dot syntax as
    // well as through the class name.
    ZGL_EXT_CONSTANTS(ZGL_DECLARE_CONSTANT)
};

// The GL 2.0 / WebGL 1 constants.
class OpenGL20Constant : public OpenGLEXTConstant {
public:
    // The members are compile-time constants, so a qualified name such as OpenGL20Constant::FLOAT
    // can serve as a case label or template argument. Numbers are not unique across names: ZERO
    // and POINTS are both 0, ONE and LINES are both 1. A switch that lists both names of such a
    // pair doesn't compile, and a lookup from number back to name needs to know which kind of enum
    // it was given. A name entered twice in this table is a redeclaration error. Before C++17,
    // binding a member to a reference, as std::max does, also needs a definition outside the
    // class.
    ZGL_GL20_CONSTANTS(ZGL_DECLARE_CONSTANT)
};

// The GL 3.0 / WebGL 2 constants, and the two WebGL pixel-unpack keys, which keep WebGL's values.
class OpenGL30Constant : public OpenGL20Constant {
public:
    // No name in this table also appears in the two base tables, and new rows should keep it so. A
    // repeated name would compile without an error, because a derived member simply hides the
    // inherited one; code working through OpenGL20Constant would then read one value and code
    // working through this class the other. To add a constant, put a row in the table of the GL
    // level it belongs to, and it shows up here and in classes derived from this one. None of the
    // three classes has a virtual destructor, so a derived object must not be deleted through a
    // pointer to one of them.
    ZGL_GL30_CONSTANTS(ZGL_DECLARE_CONSTANT)
};

#undef ZGL_DECLARE_CONSTANT

} // namespace zgl
