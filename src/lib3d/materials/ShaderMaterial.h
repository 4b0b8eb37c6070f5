#pragma once
// A material with its own shader texts and uniforms: the effects, the renderer's environment
// conversion and blur passes, the game page. Its uniforms map is the program's uniform source, read
// live at every draw; a copy or clone gets its own records (cloneUniforms).
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

#include <memory>
#include <string>

namespace lib3d {

class ShaderMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::Shader;
    // Draws plain red until given shader texts.
    static const std::string defaultVertexShader;
    static const std::string defaultFragmentShader;

    // A map holding "attributes" logs a hint and then fails like any key the table lacks.
    explicit ShaderMaterial(const kit::Map& parameters = {});

    // TypeError when the source's defines or extensions cannot be encoded as JSON; nothing changes
    // then.
    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
