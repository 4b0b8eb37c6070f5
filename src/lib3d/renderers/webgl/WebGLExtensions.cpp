#include "lib3d/renderers/webgl/WebGLExtensions.h"

#include <array>
#include <utility>

namespace lib3d {

namespace {

// Names callers ask for without the driver's prefix. The ASTC rows map to themselves: they are
// listed so the table says which names are known to carry the prefix already.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> extensionAliases{{
        {"EXT_color_buffer_float", "GL_EXT_color_buffer_float"},
        {"EXT_texture_filter_anisotropic", "GL_EXT_texture_filter_anisotropic"},
        {"EXT_color_buffer_half_float", "GL_EXT_color_buffer_half_float"},
        {"GL_OES_texture_compression_astc", "GL_OES_texture_compression_astc"},
        {"GL_KHR_texture_compression_astc_ldr", "GL_KHR_texture_compression_astc_ldr"},
        {"GL_KHR_texture_compression_astc_hdr", "GL_KHR_texture_compression_astc_hdr"},
        {"GL_KHR_texture_compression_astc_sliced_3d", "GL_KHR_texture_compression_astc_sliced_3d"},
        {"GL_EXT_texture_compression_astc_decode_mode",
         "GL_EXT_texture_compression_astc_decode_mode"},
        {"GL_EXT_texture_compression_astc_decode_mode_rgb9e5",
         "GL_EXT_texture_compression_astc_decode_mode_rgb9e5"},
}};

} // namespace

WebGLExtensions::WebGLExtensions(std::shared_ptr<zgl::GlContext> gl) : gl(std::move(gl)) {}

std::string_view WebGLExtensions::alias(std::string_view name) {
    for (const auto& [asked, lookedUp] : extensionAliases) {
        if (asked == name) {
            return lookedUp;
        }
    }
    return name;
}

bool WebGLExtensions::hasForApp(std::string_view name) {
    if (extensionNames.empty()) {
        // The context answers the whole list whatever name it is given.
        for (std::string& listed : gl->getExtension(name)) {
            extensionNames.insert(std::move(listed));
        }
    }
    return extensionNames.find(alias(name)) != extensionNames.end();
}

void WebGLExtensions::init(const WebGLCapabilities&) {
    hasForApp("EXT_color_buffer_float");
    hasForApp("OES_texture_float_linear");
    hasForApp("EXT_color_buffer_half_float");
}

} // namespace lib3d
