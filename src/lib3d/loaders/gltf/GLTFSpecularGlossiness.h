#pragma once
// The specular-glossiness model of glTF materials.
//
// GLTFMeshStandardSGMaterial: a standard material whose specular colour, glossiness and their two
// maps live in four uniform records of its own ("specular", "glossiness", "specularMap",
// "glossinessMap"). The renderer draws it with the physical program; the material's compile hook
// shares the records with the program and swaps the metalness-roughness parts of the fragment text
// for the specular-glossiness ones.
//
// GLTFMaterialsPbrSpecularGlossinessExtension: the extension object that turns a material's
// "KHR_materials_pbrSpecularGlossiness" object into parameters and builds the material.
#include "kit/Future.h"
#include "kit/Value.h"
#include "lib3d/loaders/gltf/GLTFExtensions.h"
#include "lib3d/materials/MeshStandardMaterial.h"

#include <memory>
#include <string>

namespace lib3d {
struct WebGLParameters;
}

namespace lib3d::loaders {

class GLTFParser;

class GLTFMeshStandardSGMaterial : public MeshStandardMaterial {
public:
    static constexpr MaterialKind ownKind = MaterialKind::GLTFMeshStandardSG;
    // The standard defaults, then the map; then the map once more now that the records exist, so
    // that "specular" and "specularMap" land in them.
    explicit GLTFMeshStandardSGMaterial(const kit::Map& materialParams = {});

    // The records' values. A glossiness map switches its text on through the material's defines.
    std::shared_ptr<math::Color> specular() const override;
    void setSpecular(std::shared_ptr<math::Color> value) override;
    std::shared_ptr<Texture> specularMap() const override;
    void setSpecularMapRecord(std::shared_ptr<Texture> texture);
    double glossiness() const;
    void setGlossiness(double value);
    std::shared_ptr<Texture> glossinessMap() const;
    void setGlossinessMap(std::shared_ptr<Texture> texture);

    // "specularMap" goes to its record; every other key as for a standard material.
    void setValue(std::string_view key, const kit::Value& value) override;

    // A standard copy; from another specular-glossiness material also its specular colour (a new
    // colour), glossiness and both maps.
    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;

    // The compile hook's work on the program parameters: the records shared into their uniforms and
    // the fragment text patched. A text without the expected declarations and includes is left as
    // it is in those places.
    void patchProgram(WebGLParameters& parameters) const;

    const std::string specularMapParsFragmentChunk;
    const std::string glossinessMapParsFragmentChunk;
    const std::string specularMapFragmentChunk;
    const std::string glossinessMapFragmentChunk;
    const std::string lightPhysicalFragmentChunk;

private:
    const std::shared_ptr<Uniform>& record(const char* name) const;
};

class GLTFMaterialsPbrSpecularGlossinessExtension : public GLTFExtension {
public:
    GLTFMaterialsPbrSpecularGlossinessExtension();

    // "GLTFSpecularGlossinessMaterial"; its getMaterialType hook answers the same whatever the
    // index.
    kit::Value getMaterialClass() const;
    // From the definition's extension object: "color" and "opacity" (diffuse factor), "map" (the
    // diffuse texture, sRGB), "specular" (specular factor), and for createMaterial "glossiness"
    // (glossiness factor) and "specularMap"/"glossinessMap" (the specular-glossiness texture,
    // sRGB). materialParams must outlive the returned future. Malformed members fail naming the
    // material.
    kit::Future<kit::Value> extendParams(kit::Map& materialParams, kit::Map materialDef,
                                         GLTFParser& parser) const;
    // The material from the map, fog on; the glossiness and the two maps go into its records.
    std::shared_ptr<GLTFMeshStandardSGMaterial>
    createMaterial(const kit::Map& materialParams) const;
};

} // namespace lib3d::loaders
