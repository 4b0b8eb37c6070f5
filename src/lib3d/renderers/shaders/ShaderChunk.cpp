#include "lib3d/renderers/shaders/ShaderChunk.h"

namespace lib3d {

const ShaderChunks& ShaderChunk() {
    // The GLSL texts are embedded here at build time; until then the library holds none, and a
    // program that asks for a text learns its name from ShaderLib.
    static const ShaderChunks chunks;
    return chunks;
}

} // namespace lib3d
