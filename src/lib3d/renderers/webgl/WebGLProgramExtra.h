#pragma once
// The source processing of program assembly: include expansion from the chunk library, light and
// clipping-plane counts written into the text, marked loops unrolled, and the generated prelude
// pieces (precision, defines, extensions, output encoding, tone mapping, cube-UV size, the names of
// the environment-map and shadow-map defines). Pure text work, no GL.
//
// The include and unroll scanners are hand-written single passes, linear in the text, so long loop
// bodies and large sources cost no recursion.
#include "kit/Value.h"
#include "lib3d/renderers/shaders/ShaderChunk.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lib3d {

struct WebGLParameters;

// The layout of a cube-UV environment map for the CUBEUV defines.
struct CubeUVSize {
    double texelWidth = 0;
    double texelHeight = 0;
    int64_t maxMip = 0;
};

class WebGLProgramExtra {
public:
    // Expands every "#include <name>" (with the blanks and tabs before it) by the chunk's own text,
    // itself expanded. kit::StateError naming the chunk for a name the library does not hold.
    static std::string resolveIncludes(std::string_view text);
    static std::string resolveIncludes(std::string_view text, const ShaderChunks& chunks);

    static std::string replaceLightNums(std::string text, const WebGLParameters& parameters);
    static std::string replaceClippingPlaneNums(std::string text,
                                                const WebGLParameters& parameters);
    // Replaces each loop between "#pragma unroll_loop_start" and "#pragma unroll_loop_end" by one
    // copy of its body per index, with "[ i ]" and UNROLLED_LOOP_INDEX written as the index.
    static std::string unrollLoops(std::string_view text);

    static std::string generatePrecision(const WebGLParameters& parameters);
    static std::string generateDefines(const std::optional<kit::Map>& defines);
    static std::string generateExtensions(const WebGLParameters& parameters);
    static bool filterEmptyLine(std::string_view entry) { return !entry.empty(); }

    static std::pair<std::string, std::string> getEncodingComponents(int encoding);
    static std::string getTexelEncodingFunction(const std::string& functionName, int encoding);
    static std::string getToneMappingFunction(const std::string& functionName, int toneMapping);

    static std::optional<CubeUVSize> generateCubeUVSize(const WebGLParameters& parameters);
    static std::string generateEnvMapTypeDefine(const WebGLParameters& parameters);
    static std::string generateEnvMapModeDefine(const WebGLParameters& parameters);
    static std::string generateEnvMapBlendingDefine(const WebGLParameters& parameters);
    static std::string generateShadowMapTypeDefine(const WebGLParameters& parameters);

    // The material name made safe for "#define SHADER_NAME": control characters, "\" and each
    // character outside printable ASCII become "_", so a name cannot continue or end the line.
    static std::string safeShaderName(std::string_view name);
};

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

} // namespace lib3d
