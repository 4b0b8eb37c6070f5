#pragma once
// WebGLExtensions: whether the GL driver offers an extension, from the driver's list read once.
// The desktop driver reports names with a "GL_" prefix; a few names that callers ask for are
// translated to it, every other name is looked up as given. Holds the GL context shared with the
// renderer.
#include "gl/openGL/GlContext.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace lib3d {

class WebGLCapabilities;

class WebGLExtensions {
public:
    explicit WebGLExtensions(std::shared_ptr<zgl::GlContext> gl);

    // Reads the driver's list on the first query that finds it empty.
    bool hasForApp(std::string_view name);
    bool getExtension(std::string_view name) { return hasForApp(name); }
    // Reads the driver's list during renderer construction.
    void init(const WebGLCapabilities& capabilities);

    // The name looked up for `name`: its alias, or the name itself.
    static std::string_view alias(std::string_view name);

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Every name the driver reported; empty until the first query.
    std::unordered_set<std::string, NameHash, std::equal_to<>> extensionNames;
    std::shared_ptr<zgl::GlContext> gl;
};

} // namespace lib3d
