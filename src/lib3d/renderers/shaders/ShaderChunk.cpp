/*
 * Turns the GLSL files embedded at build time into one table of texts by name and hands out a
 * single shared instance of it. The embedded entries are first indexed by name, then a fixed order
 * list decides which texts come first, two of its names being read from another name's file.
 * Whatever that list leaves over follows in the embedded order. The table sits in a function-local
 * static, so the first caller pays for the build and later callers get the same object.
 */
#include "lib3d/renderers/shaders/ShaderChunk.h"

#include "lib3d/renderers/shaders/detail/EmbeddedChunks.h"

#include <string_view>
#include <unordered_map>

namespace lib3d {

namespace {

// The listing order of the chunks; the program sources follow, by name. A file missing from the
// tree is simply not listed.
constexpr std::string_view kChunkOrder[] = {
        "alphamap_fragment",
        "alphamap_pars_fragment",
        "alphatest_fragment",
        "aomap_fragment",
        "alphatest_pars_fragment",
        "aomap_pars_fragment",
        "begin_vertex",
        "beginnormal_vertex",
        "bsdfs",
        "bumpmap_pars_fragment",
        "clipping_planes_fragment",
        "clipping_planes_pars_fragment",
        "clipping_planes_pars_vertex",
        "clipping_planes_vertex",
        "color_fragment",
        "colorspace_fragment",
        "colorspace_pars_fragment",
        "color_pars_fragment",
        "color_pars_vertex",
        "color_vertex",
        "common",
        "cube_uv_reflection_fragment",
        "defaultnormal_vertex",
        "displacementmap_pars_vertex",
        "displacementmap_vertex",
        "emissivemap_fragment",
        "emissivemap_pars_fragment",
        "encodings_fragment",
        "encodings_pars_fragment",
        "envmap_fragment",
        "envmap_common_pars_fragment",
        "envmap_pars_fragment",
        "envmap_pars_vertex",
        "envmap_physical_pars_fragment",
        "envmap_vertex",
        "fog_vertex",
        "fog_pars_vertex",
        "fog_fragment",
        "fog_pars_fragment",
        "gradientmap_pars_fragment",
        "lightmap_fragment",
        "lightmap_pars_fragment",
        "lights_lambert_vertex",
        "lights_pars_begin",
        "lights_toon_fragment",
        "lights_toon_pars_fragment",
        "lights_phong_fragment",
        "lights_phong_pars_fragment",
        "lights_physical_fragment",
        "lights_physical_pars_fragment",
        "lights_fragment_begin",
        "lights_fragment_maps",
        "lights_fragment_end",
        "logdepthbuf_fragment",
        "logdepthbuf_pars_fragment",
        "logdepthbuf_pars_vertex",
        "logdepthbuf_vertex",
        "map_fragment",
        "map_pars_fragment",
        "map_particle_fragment",
        "map_particle_pars_fragment",
        "metalnessmap_fragment",
        "metalnessmap_pars_fragment",
        "morphcolor_vertex",
        "morphnormal_vertex",
        "morphtarget_pars_vertex",
        "morphtarget_vertex",
        "normal_fragment_begin",
        "normal_fragment_maps",
        "normal_pars_fragment",
        "normal_pars_vertex",
        "normal_vertex",
        "normalmap_pars_fragment",
        "output_fragment",
        "clearcoat_normal_fragment_begin",
        "clearcoat_normal_fragment_maps",
        "clearcoat_pars_fragment",
        "packing",
        "premultiplied_alpha_fragment",
        "project_vertex",
        "dithering_fragment",
        "dithering_pars_fragment",
        "roughnessmap_fragment",
        "roughnessmap_pars_fragment",
        "shadowmap_pars_fragment",
        "shadowmap_pars_vertex",
        "shadowmap_vertex",
        "shadowmask_pars_fragment",
        "skinbase_vertex",
        "skinning_pars_vertex",
        "skinning_vertex",
        "skinnormal_vertex",
        "specularmap_fragment",
        "specularmap_pars_fragment",
        "tonemapping_fragment",
        "tonemapping_pars_fragment",
        "transmission_fragment",
        "transmission_pars_fragment",
        "uv_pars_fragment",
        "uv_pars_vertex",
        "uv_vertex",
        "uv2_pars_fragment",
        "uv2_pars_vertex",
        "uv2_vertex",
        "worldpos_vertex",
};

// Names that share one file's text: the alias and the file it reads.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
        {"colorspace_fragment", "encodings_fragment"},
        {"normal_pars_vertex", "normal_pars_fragment"},
};

// Two passes fill the table: the listed names first, then the embedded files not yet present. The
// second pass cannot replace a text the first one set, so an alias keeps the text of the file it
// points to.
ShaderChunks buildChunks() {
    std::unordered_map<std::string_view, std::string_view> files;
    for (const detail::EmbeddedChunk& chunk : detail::embeddedShaderChunks()) {
        // The views point into the embedded data instead of copying it; the index is needed only
        // during the build. When a name occurs twice, emplace keeps the first entry.
        files.emplace(chunk.name, chunk.text);
    }
    auto textOf = [&](std::string_view name) -> const std::string_view* {
        // The alias is swapped for its file before the lookup: "normal_pars_vertex" is looked up
        // as "normal_pars_fragment". Neither target is an alias itself, so the loop can run on
        // without a break; a target that was also an alias in a later pair would be replaced
        // again.
        for (const auto& [alias, file] : kAliases) {
            if (alias == name) {
                name = file;
            }
        }
        auto it = files.find(name);
        // Null means that no such file was embedded, while an empty file still gives a pointer and
        // is listed. The pointer stays valid because the index is not changed after the loop
        // above.
        return it == files.end() ? nullptr : &it->second;
    };
    ShaderChunks chunks;
    for (std::string_view name : kChunkOrder) {
        if (const std::string_view* text = textOf(name)) {
            chunks.set(std::string(name), std::string(*text));
        }
    }
    for (const detail::EmbeddedChunk& chunk : detail::embeddedShaderChunks()) {
        // "meshbasic_vert", for example, is not in kChunkOrder and is added here, whereas "common"
        // was set by the first pass and is skipped.
        if (!chunks.contains(chunk.name)) {
            chunks.set(chunk.name, std::string(chunk.text));
        }
    }
    return chunks;
}

} // namespace

const ShaderChunks& ShaderChunk() {
    // Threads that arrive during the first call wait until the build is done.
    static const ShaderChunks chunks = buildChunks();
    return chunks;
}

} // namespace lib3d
