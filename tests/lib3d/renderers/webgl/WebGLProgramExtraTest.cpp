// Source processing: include expansion, count substitution, loop unrolling and the generated
// prelude pieces, on small texts; the scanners on very long input.
#include "lib3d/renderers/webgl/WebGLProgramExtra.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/renderers/shaders/ShaderChunk.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lib3d {
namespace {

using X = WebGLProgramExtra;
using Lines = std::vector<std::string>;

// The chunks nest one level (outer pulls in inner), and none ends in a newline, so the line end
// after an expanded include comes from the including text. The static local is built once and
// handed out by reference.
const ShaderChunks& testChunks() {
    static const ShaderChunks chunks = {
            {"common", "#define PI 3.14\nfloat pow2( float x ) { return x * x; }"},
            {"outer", "// outer\n#include <inner>\nfloat outer;"},
            {"inner", "float inner;"},
            {"dir/name.v2", "float odd;"},
    };
    return chunks;
}

TEST(WebGLProgramExtra, IncludesExpandWithoutTheirIndentation) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The blanks before a directive go with it, even after other text on the line: "x #include
    // <inner>" becomes "xfloat inner;". At least one blank is needed between the word and the
    // bracket, none after the hash, and the name may not be empty; text that misses this is left
    // as it stands and raises no error.
    const Case cases[] = {
            {"tab inside a function", "void main() {\n\t#include <common>\n}",
             "void main() {\n#define PI 3.14\nfloat pow2( float x ) { return x * x; }\n}"},
            {"nested", "#include <outer>\nvoid main() {}",
             "// outer\nfloat inner;\nfloat outer;\nvoid main() {}"},
            {"blanks between word and name", "  \t #include    <inner>x", "float inner;x"},
            {"name with points and slashes", "#include <dir/name.v2>", "float odd;"},
            {"twice", "#include <inner>\n#include <inner>", "float inner;\nfloat inner;"},
            {"not a directive", "#include<inner>\n#include <>\n# include <inner>\n#include",
             "#include<inner>\n#include <>\n# include <inner>\n#include"},
            {"no directive", "void main() {}", "void main() {}"},
            {"mid-line", "x #include <inner>", "xfloat inner;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X::resolveIncludes(c.text, testChunks()), c.expected);
    }
}

TEST(WebGLProgramExtra, UnknownIncludeFailsNamingIt) {
    try {
        // The first include can be resolved, so the message must name the one that failed and not
        // simply the first in the text.
        X::resolveIncludes("#include <inner>\n#include <nowhere>", testChunks());
        FAIL() << "no error";
    } catch (const kit::StateError& e) {
        EXPECT_EQ(std::string(e.what()), "Can not resolve #include <nowhere>");
    }
    // A cycle ends in an error, not in a stack overflow.
    const ShaderChunks cycle = {{"a", "#include <b>"}, {"b", "#include <a>"}};
    EXPECT_THROW(X::resolveIncludes("#include <a>", cycle), kit::StateError);
}

TEST(WebGLProgramExtra, CountsAndUnrolling) {
    // The union count is derived and not a field: 3 planes less 1 for intersection gives the 2
    // expected for UNION_CLIPPING_PLANES. The hemisphere count is left at its default, which the
    // placeholder row expects as 0.
    WebGLParameters p;
    p.numDirLights = 2;
    p.numPointLights = 0;
    p.numDirLightShadows = 1;
    p.numClippingPlanes = 3;
    p.numClipIntersection = 1;
    // The body holds every form of index: with blanks, without blanks, inside a sum, and as the
    // named placeholder. The bracketed i and the placeholder become the number, while "[ i + 1 ]"
    // stays as written.
    const std::string loop = "#pragma unroll_loop_start\n"
                             "for ( int i = 0; i < NUM_DIR_LIGHTS; i ++ ) {\n"
                             "\td = lights[ i ].x + shadows[i] + a[ i + 1 ] * float( "
                             "UNROLLED_LOOP_INDEX );\n"
                             "}\n#pragma unroll_loop_end";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Copies of the body are joined with nothing between them, so a limit of 0 leaves only the
    // text around the loop. A body ends at the first closing brace that is followed by blanks and
    // the end marker: in "{ a } b }" the brace after a has b behind it and stays in the body, and
    // the one after b closes the loop. A start marker without an end marker, or a header that
    // counts with a name other than i, leaves the whole text unchanged.
    const Case cases[] = {
            {"two lights", "A\n" + loop + "\nB",
             "A\n\n\td = lights[0].x + shadows[0] + a[ i + 1 ] * float( 0 );\n"
             "\n\td = lights[1].x + shadows[1] + a[ i + 1 ] * float( 1 );\n\nB"},
            {"no lights",
             "A\n#pragma unroll_loop_start\nfor ( int i = 0; i < NUM_POINT_LIGHTS; i ++ ) {\n"
             "\tx[ i ];\n}\n#pragma unroll_loop_end\nB",
             "A\n\nB"},
            {"placeholders",
             "NUM_DIR_LIGHTS NUM_DIR_LIGHT_SHADOWS NUM_CLIPPING_PLANES "
             "UNION_CLIPPING_PLANES NUM_HEMI_LIGHTS",
             "2 1 3 2 0"},
            {"start above zero",
             "#pragma unroll_loop_start for(int i=1;i<3;i++){[i]}\t#pragma unroll_loop_end",
             "[1][2]"},
            {"shortest body",
             "#pragma unroll_loop_start for ( int i = 0; i < 1; i ++ ) { a } b }\n"
             "#pragma unroll_loop_end } \n#pragma unroll_loop_end",
             " a } b  } \n#pragma unroll_loop_end"},
            {"no end marker", "#pragma unroll_loop_start for ( int i = 0; i < 2; i ++ ) { x }",
             "#pragma unroll_loop_start for ( int i = 0; i < 2; i ++ ) { x }"},
            {"header not a counted loop",
             "#pragma unroll_loop_start for ( int j = 0; j < 2; j ++ ) { x }\n"
             "#pragma unroll_loop_end",
             "#pragma unroll_loop_start for ( int j = 0; j < 2; j ++ ) { x }\n"
             "#pragma unroll_loop_end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts go in before the unrolling, so that "i < NUM_DIR_LIGHTS" already reads "i <
        // 2" when the loop header is matched.
        std::string text = X::replaceLightNums(c.text, p);
        text = X::replaceClippingPlaneNums(std::move(text), p);
        EXPECT_EQ(X::unrollLoops(text), c.expected);
    }
    // The limit has twenty digits and is above the largest 64-bit value, so it must be refused and
    // not wrap round to some other loop count.
    EXPECT_THROW(X::unrollLoops("#pragma unroll_loop_start for ( int i = 0; i < "
                                "99999999999999999999; i ++ ) { x }\n#pragma unroll_loop_end"),
                 kit::RangeError);
}

TEST(WebGLProgramExtra, ScannersStayLinearOnLongInput) {
    // A 100,000-character body, and a 1 MB text of near-misses for both scanners.
    const std::string body(100000, 'x');
    // The body has no brace of its own, so the scanner has to walk all of it before it meets the
    // end; the limit of 2 then gives the body twice.
    const std::string loop = "#pragma unroll_loop_start\nfor ( int i = 0; i < 2; i ++ ) {" + body +
                             "}\n#pragma unroll_loop_end";
    EXPECT_EQ(X::unrollLoops(loop), body + body);

    std::string big;
    // No line completes either pattern: the braces are followed by an include in place of the end
    // marker, and the include has no closing bracket. At 75 characters a line this gives about
    // 13,000 start markers, and a scanner that ran to the end of the text from each of them would
    // take quadratic time.
    while (big.size() < 1000000) {
        big += "#pragma unroll_loop_start for ( int i = 0; i < 2; i ++ ) { } }\t#include <x\n";
    }
    EXPECT_EQ(X::unrollLoops(big), big);
    EXPECT_EQ(X::resolveIncludes(big, testChunks()), big);
    std::string includes;
    while (includes.size() < 1000000) {
        includes += "\t#include <inner>\n";
    }
    // Each source line has 18 characters, with its tab and newline, and becomes the 13 of "float
    // inner;" and its newline, since the tab is dropped: 55,556 lines give 722,228 characters.
    EXPECT_EQ(X::resolveIncludes(includes, testChunks()).size(),
              includes.size() / 18 * std::string("float inner;\n").size());
}

TEST(WebGLProgramExtra, GeneratedLines) {
    WebGLParameters p;
    EXPECT_EQ(X::generatePrecision(p),
              "precision highp float;\nprecision highp int;\n#define HIGH_PRECISION");
    p.precision = "mediump";
    EXPECT_EQ(X::generatePrecision(p),
              "precision mediump float;\nprecision mediump int;\n#define MEDIUM_PRECISION");
    p.precision = "lowp";
    EXPECT_EQ(X::generatePrecision(p),
              "precision lowp float;\nprecision lowp int;\n#define LOW_PRECISION");
    // A precision outside the three known ones is still written into both statements, but gets no
    // define line.
    p.precision = "other";
    EXPECT_EQ(X::generatePrecision(p), "precision other float;\nprecision other int;");

    EXPECT_EQ(X::generateDefines(std::nullopt), "");
    EXPECT_EQ(X::generateDefines(kit::Map{}), "");
    // Only false drops an entry; an empty string and null are both written. The lines keep the
    // order in which the entries are listed, and 2.0 keeps its decimal point, without which GLSL
    // would read an integer.
    EXPECT_EQ(X::generateDefines(kit::Map{{"OFF", false},
                                          {"ONE", 1},
                                          {"ON", true},
                                          {"HALF", 0.5},
                                          {"REAL", 2.0},
                                          {"STANDARD", ""},
                                          {"NONE", nullptr}}),
              "#define ONE 1\n#define ON true\n#define HALF 0.5\n#define REAL 2.0\n"
              "#define STANDARD \n#define NONE null");

    WebGLParameters none;
    EXPECT_EQ(X::generateExtensions(none), "");
    // Three of the flags are named after extensions and envMap is not, yet it takes part in the
    // result: the texture lookup line is expected beside the other three. The draw buffers line
    // says require, the others enable.
    WebGLParameters all;
    all.extensionDerivatives = true;
    all.extensionFragDepth = true;
    all.extensionDrawBuffers = true;
    all.envMap = true;
    EXPECT_EQ(X::generateExtensions(all), "#extension GL_OES_standard_derivatives : enable\n"
                                          "#extension GL_EXT_frag_depth : enable\n"
                                          "#extension GL_EXT_draw_buffers : require\n"
                                          "#extension GL_EXT_shader_texture_lod : enable");
}

TEST(WebGLProgramExtra, EncodingAndToneMappingLines) {
    kit::ConsoleCapture console;
    EXPECT_EQ(X::getTexelEncodingFunction("linearToOutputTexel", 3001),
              "vec4 linearToOutputTexel( vec4 value ) { return LinearTosRGB( value ); }");
    EXPECT_EQ(X::getTexelEncodingFunction("f", 3005),
              "vec4 f( vec4 value ) { return LinearToRGBM( value, 16.0 ); }");
    // The known encodings must not have written anything, so that the line checked next can only
    // come from the unknown one.
    EXPECT_TRUE(console.lines().empty());
    // An unknown encoding is reported, but still yields a function that can be compiled, with the
    // linear conversion in it; an unknown tone mapping is treated the same way below.
    EXPECT_EQ(X::getTexelEncodingFunction("f", 3003),
              "vec4 f( vec4 value ) { return LinearToLinear( value ); }");
    EXPECT_EQ(console.lines(), Lines{"LIB3D.WebGLProgram: Unsupported encoding: 3003"});
    console.clear();
    EXPECT_EQ(X::getToneMappingFunction("toneMapping", 4),
              "vec3 toneMapping( vec3 color ) { return ACESFilmicToneMapping( color ); }");
    EXPECT_EQ(X::getToneMappingFunction("toneMapping", 9),
              "vec3 toneMapping( vec3 color ) { return LinearToneMapping( color ); }");
    EXPECT_EQ(console.lines(), Lines{"LIB3D.WebGLProgram: Unsupported toneMapping: 9"});
}

TEST(WebGLProgramExtra, CubeUVSizeAndDefineNames) {
    WebGLParameters p;
    EXPECT_FALSE(X::generateCubeUVSize(p).has_value());
    // For 256 the mip is log2(256) - 2 = 6. The width does not simply follow the height: a quarter
    // of 256 is 64, and 3 * 64 = 192 lies below the expected 336 = 3 * 112, which acts as a floor.
    // For 1024 the quarter is 256 and 3 * 256 = 768 is above it.
    p.cubeUVHeight = 256;
    auto size = X::generateCubeUVSize(p);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->maxMip, 6);
    EXPECT_EQ(size->texelHeight, 1.0 / 256);
    EXPECT_EQ(size->texelWidth, 1.0 / 336);
    p.cubeUVHeight = 1024;
    EXPECT_EQ(X::generateCubeUVSize(p)->texelWidth, 1.0 / 768);
    // A height of 0 differs from no height: the unset one gives no size, while 0 has neither a
    // logarithm nor a reciprocal and throws.
    p.cubeUVHeight = 0;
    EXPECT_THROW(X::generateCubeUVSize(p), kit::Error);

    WebGLParameters e;
    EXPECT_EQ(X::generateEnvMapTypeDefine(e), "ENVMAP_TYPE_CUBE");
    EXPECT_EQ(X::generateEnvMapModeDefine(e), "ENVMAP_MODE_REFLECTION");
    EXPECT_EQ(X::generateEnvMapBlendingDefine(e), "ENVMAP_BLENDING_NONE");
    e.envMap = true;
    e.envMapMode = 306;
    e.combine = 1;
    EXPECT_EQ(X::generateEnvMapTypeDefine(e), "ENVMAP_TYPE_CUBE_UV");
    EXPECT_EQ(X::generateEnvMapBlendingDefine(e), "ENVMAP_BLENDING_MIX");
    // A mode can decide both the type and the mode define: 302 gives the plain cube with
    // refraction. The combine value 7 is unknown and falls back to no blending, even with an
    // environment map set.
    e.envMapMode = 302;
    e.combine = 7;
    EXPECT_EQ(X::generateEnvMapTypeDefine(e), "ENVMAP_TYPE_CUBE");
    EXPECT_EQ(X::generateEnvMapModeDefine(e), "ENVMAP_MODE_REFRACTION");
    EXPECT_EQ(X::generateEnvMapBlendingDefine(e), "ENVMAP_BLENDING_NONE");
    // The last row is an unknown type, which ends in the same name as type 0.
    const std::pair<int, const char*> shadows[] = {{0, "SHADOWMAP_TYPE_BASIC"},
                                                   {1, "SHADOWMAP_TYPE_PCF"},
                                                   {2, "SHADOWMAP_TYPE_PCF_SOFT"},
                                                   {3, "SHADOWMAP_TYPE_VSM"},
                                                   {4, "SHADOWMAP_TYPE_BASIC"}};
    for (const auto& [type, name] : shadows) {
        e.shadowMapType = type;
        EXPECT_EQ(X::generateShadowMapTypeDefine(e), name);
    }
}

TEST(WebGLProgramExtra, ShaderNamesAreMadeSafe) {
    EXPECT_EQ(X::safeShaderName("ShaderMaterial - plain name"), "ShaderMaterial - plain name");
    // A line break would end the define early, and a backslash at its end would join the next line
    // to it.
    EXPECT_EQ(X::safeShaderName("a\nb\\"), "a_b_");
    // The replacement is made per character and not per byte: the two bytes of the accented letter
    // and the three of the last sign give one underscore each.
    EXPECT_EQ(X::safeShaderName("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"), "_t_ _"); // "été 日"
    // The length is passed because the text holds a zero byte, at which a plain C string would end
    // after the x.
    EXPECT_EQ(X::safeShaderName(std::string("x\0y\x7F", 4)), "x_y_");
}

TEST(ShaderChunk, EmbeddedTextsAndAliases) {
    const ShaderChunks& chunks = ShaderChunk();
    for (const char* name : {"encodings_pars_fragment", "tonemapping_pars_fragment"}) {
        SCOPED_TRACE(name);
        // The check is fatal because the pointer is dereferenced after the loop.
        ASSERT_NE(chunks.find(name), nullptr);
    }
    EXPECT_NE(chunks.find("encodings_pars_fragment")->find("LinearTosRGB"), std::string::npos);
    ASSERT_NE(chunks.find("colorspace_fragment"), nullptr);
    // The texts are compared and not the pointers, so the alias may hold its own copy.
    EXPECT_EQ(*chunks.find("colorspace_fragment"), *chunks.find("encodings_fragment"));
    // Listed in the library's order: the alias before the file it reads.
    const auto keys = chunks.keys();
    EXPECT_LT(std::find(keys.begin(), keys.end(), "colorspace_fragment"),
              std::find(keys.begin(), keys.end(), "encodings_fragment"));
    // A failed lookup gives null here; the error for an unknown include is raised by
    // resolveIncludes.
    EXPECT_EQ(chunks.find("no_such_chunk"), nullptr);
}

} // namespace
} // namespace lib3d
