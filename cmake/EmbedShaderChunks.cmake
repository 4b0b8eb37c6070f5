# Run as a script: cmake -DOUTPUT=<file.cpp> -DSOURCES=<a.glsl;b.glsl;...> -P EmbedShaderChunks.cmake
# Writes the GLSL files as raw string literals, one entry per file named after the file without
# ".glsl", sorted by name; the chunk library orders and aliases them. Nothing is read at run time.
set(delimiter "zglsl")
list(SORT SOURCES COMPARE FILE_BASENAME)
set(body "")
foreach(source IN LISTS SOURCES)
    get_filename_component(name "${source}" NAME_WE)
    if(NOT name MATCHES "^[A-Za-z0-9_]+$")
        message(FATAL_ERROR "shader chunk file name is not a plain name: ${source}")
    endif()
    file(READ "${source}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "shader chunk holds the raw-string delimiter: ${source}")
    endif()
    string(APPEND body "        {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
set(content "// Generated from the .glsl files under src/lib3d/renderers/shaders; do not edit.
#include \"lib3d/renderers/shaders/detail/EmbeddedChunks.h\"

namespace lib3d::detail {

std::span<const EmbeddedChunk> embeddedShaderChunks() {
    static constexpr EmbeddedChunk chunks[] = {
${body}        {nullptr, {}},
    };
    return {chunks, std::size(chunks) - 1};
}

} // namespace lib3d::detail
")
# Rewrite only on a change, so an unchanged tree rebuilds nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
