// The chunk library as text: every include of the program sources names an entry, chunks include
// nothing, the alias pairs share one text, every marked loop is one the unroll scanner reads, and
// the prelude chunks hold nothing that assembly would have to process.
#include "lib3d/renderers/shaders/ShaderChunk.h"

#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/renderers/webgl/WebGLProgramExtra.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {
namespace {

// The program sources written so far, each a _vert and a _frag entry.
const char* const kPrograms[] = {"meshbasic",    "points",     "sprite",     "depth",
                                 "distanceRGBA", "linedashed", "meshnormal", "meshmatcap",
                                 "background",   "cube",       "equirect"};

bool isProgramSource(std::string_view name) {
    return name.ends_with("_vert") || name.ends_with("_frag");
}

// The names of the include directives of a text, in order.
std::vector<std::string> includesOf(const std::string& text) {
    std::vector<std::string> names;
    const std::string directive = "#include";
    for (size_t pos = text.find(directive); pos != std::string::npos;
         pos = text.find(directive, pos + 1)) {
        size_t open = text.find('<', pos);
        size_t close = text.find('>', open);
        names.push_back(text.substr(open + 1, close - open - 1));
    }
    return names;
}

TEST(ShaderChunk, ProgramSourcesIncludeOnlyEntriesAndChunksIncludeNothing) {
    for (const char* program : kPrograms) {
        for (const char* stage : {"_vert", "_frag"}) {
            const std::string name = std::string(program) + stage;
            SCOPED_TRACE(name);
            const std::string* text = ShaderChunk().find(name);
            ASSERT_NE(text, nullptr);
            for (const std::string& include : includesOf(*text)) {
                EXPECT_NE(ShaderChunk().find(include), nullptr) << include;
            }
        }
    }
    for (const auto& [name, text] : ShaderChunk()) {
        if (!isProgramSource(name)) {
            EXPECT_EQ(text.find("#include"), std::string::npos) << name;
        }
    }
}

TEST(ShaderChunk, AliasPairsGiveOneText) {
    const auto& chunks = ShaderChunk();
    ASSERT_NE(chunks.find("encodings_fragment"), nullptr);
    ASSERT_NE(chunks.find("normal_pars_fragment"), nullptr);
    EXPECT_EQ(*chunks.find("colorspace_fragment"), *chunks.find("encodings_fragment"));
    EXPECT_EQ(*chunks.find("normal_pars_vertex"), *chunks.find("normal_pars_fragment"));
}

// Assembly places these two straight into the fragment prelude, which it does not process.
TEST(ShaderChunk, PreludeChunksNeedNoProcessing) {
    for (const char* name : {"encodings_pars_fragment", "tonemapping_pars_fragment"}) {
        SCOPED_TRACE(name);
        const std::string& text = *ShaderChunk().find(name);
        EXPECT_EQ(text.find("#include"), std::string::npos);
        EXPECT_EQ(text.find("NUM_"), std::string::npos);
        EXPECT_EQ(text.find("UNION_CLIPPING_PLANES"), std::string::npos);
        EXPECT_EQ(text.find("#pragma unroll_loop"), std::string::npos);
    }
}

// Every loop marked for unrolling must be one the scanner reads, for any count including 0: after
// the counts are written in and the loops unrolled, no marker and no "[ i ]" index is left.
TEST(ShaderChunk, EveryMarkedLoopUnrollsForEveryCount) {
    for (int count : {0, 1, 3}) {
        WebGLParameters p;
        p.numDirLights = p.numPointLights = p.numSpotLights = count;
        p.numRectAreaLights = p.numHemiLights = count;
        p.numDirLightShadows = p.numPointLightShadows = p.numSpotLightShadows = count;
        p.numClippingPlanes = count;
        p.numClipIntersection = count / 2;
        for (const auto& [name, text] : ShaderChunk()) {
            if (text.find("#pragma unroll_loop_start") == std::string::npos) {
                continue;
            }
            SCOPED_TRACE(name + " with counts " + std::to_string(count));
            std::string out = WebGLProgramExtra::replaceLightNums(text, p);
            out = WebGLProgramExtra::replaceClippingPlaneNums(out, p);
            out = WebGLProgramExtra::unrollLoops(out);
            EXPECT_EQ(out.find("#pragma unroll_loop"), std::string::npos);
            EXPECT_EQ(out.find("[ i ]"), std::string::npos);
        }
    }
}

} // namespace
} // namespace lib3d
