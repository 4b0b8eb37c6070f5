#pragma once
// The GLSL files of the shader folders, embedded at build time by cmake/EmbedShaderChunks.cmake.
#include <span>
#include <string_view>

namespace lib3d::detail {

struct EmbeddedChunk {
    const char* name;
    std::string_view text;
};

// One entry per .glsl file under shaders/chunks and shaders/lib, sorted by name.
std::span<const EmbeddedChunk> embeddedShaderChunks();

} // namespace lib3d::detail
