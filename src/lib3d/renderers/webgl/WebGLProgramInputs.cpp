/*
 * Reads from an object, its material and its geometry the facts that bear on which shader program
 * a draw needs. It keeps no state between calls and changes none of the three.
 */
#include "lib3d/renderers/webgl/WebGLProgramInputs.h"

#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"

namespace lib3d {

namespace {

// Present under the name and not null.
const BufferGeometry::AttributePtr* attributeOf(const BufferGeometry& geometry, const char* name) {
    const BufferGeometry::AttributePtr* found = geometry.attributes.find(name);
    return found && *found ? found : nullptr;
}

} // namespace

ProgramInputs::Drawn drawnInputs(const Object3D& object, const Material& material,
                                 const BufferGeometry* geometry) {
    ProgramInputs::Drawn drawn;
    drawn.skinning = object.isSkinnedMesh();
    if (geometry == nullptr) {
        return drawn;
    }
    // Alpha matters only when the material uses vertex colors: a "color" attribute with itemSize 4
    // sets the flag, one with itemSize 3 leaves it false.
    if (material.vertexColors) {
        const BufferGeometry::AttributePtr* colors = attributeOf(*geometry, "color");
        drawn.vertexAlphas = colors && (*colors)->itemSize == 4;
    }
    drawn.vertexTangents = material.normalMap && attributeOf(*geometry, "tangent");
    if (const auto& morphs = geometry->morphAttributes; !morphs.empty()) {
        const auto* positions = morphs.find("position");
        const auto* normals = morphs.find("normal");
        const auto* colors = morphs.find("color");
        drawn.morphTargets = positions != nullptr;
        drawn.morphNormals = normals != nullptr;
        drawn.morphColors = colors != nullptr;
        // One count serves all three kinds, taken from the first list present in the order
        // position, normal, color. Without positions, 4 normal targets give 4.
        const auto* list = positions ? positions : normals ? normals : colors;
        drawn.morphTargetsCount = list ? static_cast<int>(list->size()) : 0;
    }
    return drawn;
}

} // namespace lib3d
