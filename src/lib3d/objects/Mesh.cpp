/*
 * Builds mesh nodes over shared geometry and material, and copies and clones them. A clone is
 * first constructed from the source's geometry and material, then overwritten by copy, which
 * checks the source's kind before it changes anything.
 */
#include "lib3d/objects/Mesh.h"

#include "kit/Errors.h"
#include "lib3d/objects/detail/MorphTargets.h"

namespace lib3d {

Mesh::Mesh(std::shared_ptr<BufferGeometry> geometry, kit::Value material) {
    this->geometry = geometry ? std::move(geometry) : std::make_shared<BufferGeometry>();
    this->material = std::move(material);
    type = "Mesh";
    setKind(NodeKind::Mesh);
    Mesh::updateMorphTargets();
}

void Mesh::updateMorphTargets() {
    morph::updateMorphTargets(*this);
}

Object3D& Mesh::copy(const Object3D& source, bool /*recursive*/) {
    const auto* mesh = as<Mesh>(&source);
    if (mesh == nullptr) {
        throw kit::TypeError("Mesh.copy source type: " + source.type + " is not a mesh");
    }
    // A mesh never copies children: a cloned model keeps its own hierarchy out of the mesh's clone.
    Object3D::copy(source, false);
    // In a clone, the constructor has just reset the weights to 0 from the geometry; this brings
    // in the source's current ones, so a half-applied morph survives cloning.
    morph::copyMorphTargets(*this, *mesh);
    material = mesh->material;
    geometry = mesh->geometry;
    return *this;
}

Object3D::Ptr Mesh::clone(bool recursive) const {
    auto result = std::make_shared<Mesh>(geometry, material.value());
    result->Mesh::copy(*this, recursive);
    return result;
}

} // namespace lib3d
