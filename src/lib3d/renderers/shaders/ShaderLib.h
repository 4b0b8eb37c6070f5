#pragma once
// The built-in programs: per program name, the template uniforms (merged from copies of the uniform
// groups and the program's own records) and the names of its vertex and fragment texts in the
// shader chunk library. Built on first use and never changed; programs take copies of the
// templates, never the records themselves.
#include "kit/OrderedMap.h"
#include "lib3d/materials/Uniform.h"

#include <memory>
#include <string>

namespace lib3d {

class ShaderLibEntry {
public:
    ShaderLibEntry(Uniforms uniforms, std::string vertexShaderName, std::string fragmentShaderName)
        : uniforms(std::move(uniforms)), vertexShaderName(std::move(vertexShaderName)),
          fragmentShaderName(std::move(fragmentShaderName)) {}

    // The very texts the chunk library holds under the two names; kit::StateError naming the chunk
    // when the library has no such text.
    const std::string& vertexShader() const;
    const std::string& fragmentShader() const;

    const Uniforms uniforms;
    const std::string vertexShaderName;
    const std::string fragmentShaderName;
};

// Program name to entry, in the order "basic", "lambert", "phong", "standard", "toon", "matcap",
// "points", "dashed", "depth", "normal", "sprite", "background", "cube", "equirect",
// "distanceRGBA", "shadow", "physical". A missing name finds null.
using ShaderLibTable = kit::OrderedMap<std::string, std::shared_ptr<const ShaderLibEntry>>;

const ShaderLibTable& ShaderLib();

// The "standard" entry, which "physical" extends; ShaderLib holds this same entry.
const std::shared_ptr<const ShaderLibEntry>& ShaderLibStandard();

} // namespace lib3d
