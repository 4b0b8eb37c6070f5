/*
 * Gives a material working default shaders and empty uniforms, then lets the parameters replace
 * them. Copying first builds independent uniforms, defines and extensions from the source and only
 * then writes to the receiver, so a failure in that preparation leaves it as it was. clone runs
 * the same copy on a default material.
 */
#include "lib3d/materials/ShaderMaterial.h"

#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/materials/UniformsUtils.h"

namespace lib3d {

// Uses projectionMatrix, modelViewMatrix and position without declaring them, so whoever compiles
// the text has to put their declarations in front.
const std::string ShaderMaterial::defaultVertexShader =
        "void main() {\n\tgl_Position = projectionMatrix * modelViewMatrix * vec4( position, 1.0 "
        ");\n}\n";
const std::string ShaderMaterial::defaultFragmentShader =
        "void main() {\n\tgl_FragColor = vec4( 1.0, 0.0, 0.0, 1.0 );\n}\n";

ShaderMaterial::ShaderMaterial(const kit::Map& parameters)
    : Material(MaterialKind::Shader, "ShaderMaterial") {
    defines = kit::Map{};
    uniforms = Uniforms{};
    vertexShader = defaultVertexShader;
    fragmentShader = defaultFragmentShader;
    linewidth = 1;
    wireframeLinewidth = 1;
    fog = false;
    lights = false;
    clipping = false;
    extensions = kit::Map{{"derivatives", false},
                          {"fragDepth", false},
                          {"drawBuffers", false},
                          {"shaderTextureLOD", false}};
    attributeDefaults = kit::Map{
            {"color", kit::List{1, 1, 1}}, {"uv", kit::List{0, 0}}, {"uv2", kit::List{0, 0}}};
    uniformsDirty = false;
    // Only a hint is logged here, and a null entry does not trigger it; the map still goes to
    // setValues unchanged.
    if (const kit::Value* attributes = parameters.find("attributes");
        attributes && !attributes->isAbsent()) {
        kit::console::log("LIB3D.ShaderMaterial: attributes should now be defined in "
                          "LIB3D.BufferGeometry instead.");
    }
    setValues(parameters);
}

namespace {
// The JSON round trip gives nested maps and lists of their own, so later edits to the copy do not
// reach the source. An absent map stays absent and does not become an empty one.
std::optional<kit::Map> deepCopy(const std::optional<kit::Map>& map) {
    if (!map) {
        return std::nullopt;
    }
    return kit::jsonDeepCopy(kit::Value(*map)).asMap();
}
} // namespace

Material& ShaderMaterial::copy(const Material& source) {
    // Everything that can fail is prepared before anything is written.
    Uniforms uniformsCopy = cloneUniforms(source.uniforms);
    std::optional<kit::Map> definesCopy = deepCopy(source.defines);
    std::optional<kit::Map> extensionsCopy = deepCopy(source.extensions);

    Material::copy(source);
    fragmentShader = source.fragmentShader;
    vertexShader = source.vertexShader;
    // Moved in as a finished map, which also keeps copying a material onto itself sound: the
    // source's uniforms were read before this write.
    uniforms = std::move(uniformsCopy);
    defines = std::move(definesCopy);
    wireframe = source.wireframe;
    wireframeLinewidth = source.wireframeLinewidth;
    fog = source.fog;
    lights = source.lights;
    clipping = source.clipping;
    extensions = std::move(extensionsCopy);
    // The version is not taken from the source, and one the receiver already had is dropped.
    glslVersion.reset();
    return *this;
}

std::shared_ptr<Material> ShaderMaterial::clone() const {
    auto material = std::make_shared<ShaderMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
