// The builders of the scene graph: renderable objects from meshes, one node object per glTF node
// with its mesh, camera and attachments, the node trees of each scene with their skeletons, skins
// and cameras. Each is reached through the parser's dependency dispatch and cached there.
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/loaders/gltf/GLTFGeometry.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <algorithm>

namespace lib3d::loaders {

namespace {

// The list of `size` numbers under key; a documentError when it is anything else.
const kit::List& numbers(const kit::Map& def, const char* key, size_t size,
                         const std::string& element) {
    // Looks the key up and dereferences the result without a null test, so the key must be
    // present: the callers in loadNode ask isGiven first. With size 3, a translation of [0, 1] or
    // [0, 1, "2"] fails with "translation" is not a list of 3 numbers.
    const kit::Value* v = def.find(key);
    const bool ok = v->isList() && v->asList().size() == size &&
                    std::all_of(v->asList().begin(), v->asList().end(),
                                [](const kit::Value& x) { return x.isNumber(); });
    if (!ok) {
        documentError(element, "\"" + std::string(key) + "\" is not a list of " +
                                       std::to_string(size) + " numbers");
    }
    // The reference points into the definition passed in and is valid as long as that map is
    // unchanged.
    return v->asList();
}

// The name under "name" when it is given; a documentError when it is not a text.
std::optional<std::string> nameOf(const kit::Map& def, const std::string& element) {
    // A missing key and an absent value both mean "no name", while a number or a list fails the
    // load. Callers decide what an unnamed element gets: loadMesh2 makes up a name, loadNode and
    // loadScene leave the object's name as it is.
    const kit::Value* v = def.find("name");
    if (!v || v->isAbsent()) {
        return std::nullopt;
    }
    if (!v->isString()) {
        documentError(element, "\"name\" is not a text");
    }
    return v->asString();
}

// The largest value of an index attribute, or -1 when it is empty.
double largestIndex(const BufferAttribute& index) {
    const auto array = index.array();
    if (!array) {
        return -1;
    }
    // The attribute's count times item size may claim more than the array holds, so the shorter of
    // the two bounds the read.
    const int64_t n = std::min(index.count() * index.itemSize, array->length());
    // Index arrays are unsigned integers: read in place, not element by element.
    if (array->rawData() != nullptr && isUnsignedInteger(array->elementType())) {
        return largestUnsigned(array->rawData(), n, array->elementType());
    }
    // Starting at -1 makes an empty index compare below a position count of 0, so the caller's
    // range test passes for it.
    double largest = -1;
    for (int64_t i = 0; i < n; ++i) {
        largest = std::max(largest, array->getNumber(i));
    }
    return largest;
}

} // namespace

// Compares one number, the largest index, with the position count, which covers the smaller values
// too. Dereferences geometry.index unchecked, so the caller must have seen that it is set, as
// loadMesh2 does.
void GLTFParser::checkIndexValues(const BufferGeometry& geometry, const kit::Map& primitive,
                                  const std::string& element) {
    const BufferAttribute& index = *geometry.index;
    const auto array = index.array();
    // Has to come before the largest value is judged: the restart value below is picked from the
    // element type and means nothing for signed or float data.
    if (index.itemSize != 1 || !array || !isUnsignedInteger(array->elementType())) {
        documentError(element, "\"indices\" is not a scalar of unsigned integers");
    }
    // The positions' count: the attribute's, or the accessor's own for one without data.
    int64_t positions = 0;
    // The built attribute is preferred. When the geometry has none, the count comes from the
    // accessor that POSITION names, and if that is not to be had either, positions stays 0 and a
    // non-empty index is refused.
    if (const auto position = geometry.getAttribute("position")) {
        positions = position->count();
    } else if (const kit::Value* attributes = primitive.find("attributes");
               attributes && attributes->isMap()) {
        if (const auto accessor =
                    readReference(attributes->asMap(), "POSITION", "accessor", element)) {
            positions =
                    readCount(definitionRef("accessor", *accessor), "count", element).value_or(0);
        }
    }
    // The map is keyed by raw address, which a new array could reuse after the old one was freed.
    // The weak pointer must therefore still lock to this very array before the stored value is
    // believed; otherwise the array is scanned.
    double largest;
    const auto known = largestElements.find(array.get());
    if (known != largestElements.end() && known->second.array.lock() == array) {
        largest = known->second.largest;
        // The entry is spent once its value is copied out, which keeps the map from growing over a
        // large document.
        largestElements.erase(known);
    } else {
        largest = largestIndex(index);
    }
    // The restart value is the largest the type can hold: 255 for 8 bits, 65535 for 16 bits,
    // 4294967295 for the rest. A double represents these exactly, so the equality test below is
    // sound.
    const double restart = array->elementType() == zgl::ElementType::Uint8    ? 255.0
                           : array->elementType() == zgl::ElementType::Uint16 ? 65535.0
                                                                              : 4294967295.0;
    // Tested before the range so that it also catches an index that would otherwise be legal: with
    // 16-bit indices and 70000 positions, 65535 is below the count and still refused.
    if (largest == restart) {
        rangeError(element, "index value " + std::to_string(static_cast<int64_t>(largest)) +
                                    " is the primitive restart value of its type");
    }
    // Valid values run from 0 to positions - 1: with 24 positions, 23 passes and 24 fails. The -1
    // of an empty index passes even when there are no positions.
    if (largest >= static_cast<double>(positions)) {
        rangeError(element, "index value " + std::to_string(static_cast<int64_t>(largest)) +
                                    " is not below the POSITION count " +
                                    std::to_string(positions));
    }
}

// --- Meshes ------------------------------------------------------------------------------------

kit::Future<kit::Value> GLTFParser::loadMesh2(int64_t meshIndex) {
    // Holds a reference to the parser in the coroutine frame, so that the members used after a
    // co_await still exist if the caller has let go of the parser meanwhile. The other coroutines
    // here do the same.
    const auto self = shared_from_this();
    const std::string element = "mesh " + std::to_string(meshIndex);
    const kit::Map& meshDef = definitionRef("mesh", meshIndex);
    const kit::Value* primitivesValue = meshDef.find("primitives");
    if (!primitivesValue || !primitivesValue->isList()) {
        documentError(element, "\"primitives\" is not a list");
    }
    const kit::List& primitives = primitivesValue->asList();

    // Runs parallel to primitives: entry i is the material of primitive i, as geometries[i] below
    // is its geometry. Both branches of the loop push exactly one entry to keep that true.
    std::vector<std::shared_ptr<Material>> materials;
    for (size_t i = 0; i < primitives.size(); ++i) {
        // Checked here for the whole list, so the second loop can call asMap on the same entries
        // without asking again.
        if (!primitives[i].isMap()) {
            documentError(element, "primitive " + std::to_string(i) + " is not an object");
        }
        const std::string primitiveElement = element + " primitive " + std::to_string(i);
        if (const auto material = readReference(primitives[i].asMap(), "material", "material",
                                                primitiveElement)) {
            materials.push_back((co_await getDependency("material", *material)).as<Material>());
        } else {
            // The default comes from the registry and is shared between primitives, so it must not
            // be changed for a single mesh; assignFinalMaterial clones it where a geometry needs
            // other flags.
            materials.push_back(createDefaultMaterial(cache));
        }
    }

    // The list is read in place, not copied. It belongs to the document, which the parser held by
    // self keeps alive until the future completes.
    const auto geometries = co_await loadGeometriesIn(primitives, element);

    // The mark is written into the mesh definition by markDefs when a node uses the mesh with a
    // skin, so marking has to be done before meshes are loaded. Without it the mesh is built as a
    // plain one.
    const kit::Value* skinnedMark = meshDef.find("isSkinnedMesh");
    const bool skinned = skinnedMark && skinnedMark->isBool() && skinnedMark->asBool();
    std::vector<std::shared_ptr<Object3D>> meshes;
    for (size_t i = 0; i < primitives.size(); ++i) {
        const kit::Map& primitive = primitives[i].asMap();
        const std::string primitiveElement = element + " primitive " + std::to_string(i);
        auto geometry = geometries[i];
        const kit::Value material(materials[i]);

        // Index values past the positions would be read by every draw and ray cast; the type's
        // largest value restarts strips and loops on GL, which glTF does not allow.
        if (geometry->index && !indexChecked.count(geometry->id)) {
            checkIndexValues(*geometry, primitive, primitiveElement);
            // Recorded after the check has returned, so a geometry that failed is not taken for
            // checked. Equal primitives share one geometry, and the id saves scanning its index
            // again.
            indexChecked.insert(geometry->id);
        }

        // A primitive without a mode is a triangle list, 4, as glTF defines it. The others are 0
        // points, 1 lines, 2 line loop, 3 line strip, 5 triangle strip and 6 triangle fan.
        const int64_t mode = readCount(primitive, "mode", primitiveElement).value_or(4);
        std::shared_ptr<Object3D> mesh;
        if (mode == 4 || mode == 5 || mode == 6) {
            const bool skinAttributes =
                    geometry->getAttribute("skinIndex") && geometry->getAttribute("skinWeight");
            if (skinned && !skinAttributes) {
                kit::console::log("LIB3D.GLTFLoader: " + primitiveElement +
                                  " has no JOINTS_0 or WEIGHTS_0: drawn as a plain mesh");
            }
            // Skinning needs both the joint indices and the weights. With one of them missing the
            // primitive falls back to a plain mesh, and the load goes on.
            if (skinned && skinAttributes) {
                auto skinnedMesh = std::make_shared<SkinnedMesh>(geometry, material);
                // Weights stored as normalized integers are left as the file has them; others go
                // through normalizeSkinWeights.
                if (!geometry->getAttribute("skinWeight")->normalized) {
                    skinnedMesh->normalizeSkinWeights();
                }
                mesh = skinnedMesh;
            } else {
                mesh = std::make_shared<Mesh>(geometry, material);
            }
            if (mode == 5) {
                // Strips and fans are rewritten as triangle lists, a strip of 5 vertices giving 3
                // triangles. The result replaces the geometry of this mesh alone: the local
                // geometry, shared through the primitive cache, stays a strip. The index was
                // checked before this step, on the file's own values.
                mesh->geometry = toTrianglesDrawMode(mesh->geometry, 1);
            } else if (mode == 6) {
                mesh->geometry = toTrianglesDrawMode(mesh->geometry, 2);
            }
        } else if (mode == 1) {
            mesh = std::make_shared<LineSegments>(geometry, material);
        } else if (mode == 3) {
            mesh = std::make_shared<Line>(geometry, material);
        } else if (mode == 2) {
            mesh = std::make_shared<LineLoop>(geometry, material);
        } else if (mode == 0) {
            mesh = std::make_shared<Points>(geometry, material);
        } else {
            // A mode outside 0 to 6 fails the whole load, not just this primitive.
            throw kit::UnsupportedError("LIB3D.GLTFLoader: Primitive mode unsupported: " +
                                        std::to_string(mode));
        }

        // Asks mesh->geometry and not the local geometry, because the two differ after a strip or
        // fan was converted.
        if (!mesh->geometry->morphAttributes.empty()) {
            updateMorphTargets(*mesh, meshDef);
        }
        const auto meshName = nameOf(meshDef, element);
        // Called once per primitive, so the parts of one mesh get different names from the same
        // base. An unnamed mesh 3 uses "mesh_3" as its base.
        mesh->name = createUniqueName(meshName ? *meshName : "mesh_" + std::to_string(meshIndex));
        // Extras come from the mesh definition and are repeated on each part, while the unknown
        // extensions below come from the single primitive.
        assignExtrasToUserData(mesh->userData(), meshDef);
        if (isGiven(primitive, "extensions")) {
            addUnknownExtensionsToUserData(extensions, mesh->userData(), primitive);
        }
        // Has to follow the geometry's conversion and the creation of the object, since the
        // material is chosen by the object's class and the attributes its geometry ends up with.
        assignFinalMaterial(*mesh);
        meshes.push_back(std::move(mesh));
    }

    // A single primitive is returned bare, without a group around it. Two or more go under a
    // group, and an empty list gives an empty group.
    if (meshes.size() == 1) {
        co_return kit::Value(meshes[0]);
    }
    // The group is handed out as an Object3D pointer, like the single mesh above, so that both
    // exits give callers the same type to ask for.
    auto group = std::make_shared<Group>();
    for (const auto& mesh : meshes) {
        group->add(mesh);
    }
    co_return kit::Value(std::shared_ptr<Object3D>(group));
}

// Works in three steps, each starting from the material the one before it chose: the points or
// line variant, then the clone for the geometry's attributes, then the sign of the normal scale.
// Shared materials are not given flags directly; the registry keeps the variants by uuid, so equal
// needs meet in one material.
void GLTFParser::assignFinalMaterial(Object3D& object) {
    const auto& geometry = object.geometry;
    auto material = object.material.get<Material>();
    if (!geometry || !material) {
        return;
    }
    const bool useVertexTangents = geometry->getAttribute("tangent") != nullptr;
    const bool useVertexColors = geometry->getAttribute("color") != nullptr;
    const bool useFlatShading = geometry->getAttribute("normal") == nullptr;

    if (as<Points>(&object)) {
        // The source's uuid is part of the key, so two point clouds with the same glTF material
        // share one variant.
        const std::string key = "PointsMaterial:" + material->uuid;
        auto pointsMaterial = cache.get(key).get<Material>();
        if (!pointsMaterial) {
            pointsMaterial = std::make_shared<PointsMaterial>(kit::Map{});
            // The qualified call copies just the base-class part, because the source is of another
            // material class. Colour and map are carried over by hand for the same reason.
            pointsMaterial->Material::copy(*material);
            pointsMaterial->color->copy(*material->color);
            pointsMaterial->map = material->map;
            // Keeps points at a fixed size on screen whatever their distance from the camera.
            pointsMaterial->sizeAttenuation = false;
            cache.add(key, pointsMaterial);
        }
        material = pointsMaterial;
    } else if (as<Line>(&object)) {
        const std::string key = "LineBasicMaterial:" + material->uuid;
        auto lineMaterial = cache.get(key).get<Material>();
        if (!lineMaterial) {
            lineMaterial = std::make_shared<LineBasicMaterial>(kit::Map{});
            lineMaterial->Material::copy(*material);
            lineMaterial->color->copy(*material->color);
            cache.add(key, lineMaterial);
        }
        material = lineMaterial;
    }

    // A geometry without tangents or colours but with normals skips this and keeps the shared
    // material itself.
    if (useVertexTangents || useVertexColors || useFlatShading) {
        // The parts are appended in a fixed order, so the same set of needs gives the same key. A
        // geometry with colours and no normals yields
        // "ClonedMaterial:<uuid>:vertex-colors:flat-shading:".
        std::string key = "ClonedMaterial:" + material->uuid + ":";
        if (material->kind() == MaterialKind::GLTFMeshStandardSG) {
            key += "specular-glossiness:";
        }
        if (useVertexTangents) {
            key += "vertex-tangents:";
        }
        if (useVertexColors) {
            key += "vertex-colors:";
        }
        if (useFlatShading) {
            key += "flat-shading:";
        }
        auto cached = cache.get(key).get<Material>();
        if (!cached) {
            // Cloned because other meshes may draw with the source: setting flatShading on it
            // would change them too.
            cached = material->clone();
            // What makes this copy differ is its normal scale's sign (below); the flag is taken
            // and kept nowhere, as the geometry's tangents decide the program.
            if (useVertexTangents) {
                cached->vertexTangents = true;
            }
            if (useVertexColors) {
                cached->vertexColors = true;
            }
            if (useFlatShading) {
                cached->flatShading = true;
            }
            // The copy carries the source's normal scale as it stands now.
            if (normalScaleFlipped.count(material->uuid)) {
                // If the source's y was already negated from 1 to -1, the clone starts at -1 as
                // well. Without the inherited mark the step below would take that for the file's
                // sign.
                normalScaleFlipped.insert(cached->uuid);
            }
            cache.add(key, cached);
            // Lets the clone be traced back to the glTF material it came from. Inserting into a
            // std::map leaves the iterator valid, so reading it->second here is fine.
            if (const auto it = associations.find(material); it != associations.end()) {
                associations[cached] = it->second;
            }
        }
        material = cached;
    }

    // The occlusion map is sampled with the second UV set. When the geometry lacks one, the first
    // is registered under both names; it is the same attribute, not a copy, so a change to one
    // shows in the other.
    if (material->aoMap && !geometry->getAttribute("uv2")) {
        if (const auto uv = geometry->getAttribute("uv")) {
            geometry->setAttribute("uv2", uv);
        }
    }

    // glTF's normal maps are in the opposite handedness to derived tangents: the y flips once
    // per material, and a material for vertex tangents keeps the file's sign.
    const bool flipped = normalScaleFlipped.count(material->uuid) > 0;
    // Acts in two of the four cases. Unmarked and without tangents: y goes from 1 to -1 and the
    // mark is set. Marked and with tangents, as for a clone of a flipped source: y goes back to 1
    // and the mark is removed. In the other two the sign is already right, so a second mesh with
    // the same material does not flip it again.
    if (flipped == useVertexTangents) {
        if (material->normalScale) {
            material->normalScale->y = -material->normalScale->y;
        }
        // The clearcoat normal scale shares the mark of the normal scale, so the two must be
        // negated together.
        if (material->clearcoatNormalScale) {
            material->clearcoatNormalScale->y = -material->clearcoatNormalScale->y;
        }
        if (flipped) {
            normalScaleFlipped.erase(material->uuid);
        } else {
            normalScaleFlipped.insert(material->uuid);
        }
    }

    object.material = kit::Value(material);
}

kit::Future<kit::Value> GLTFParser::createNodeMesh2(int64_t nodeIndex) {
    const auto self = shared_from_this();
    const std::string element = "node " + std::to_string(nodeIndex);
    const kit::Map& nodeDef = definitionRef("node", nodeIndex);
    const auto meshIndex = readReference(nodeDef, "mesh", "mesh", element);
    if (!meshIndex) {
        // An absent value, not an error: loadNode then adds no mesh object for this node.
        co_return kit::Value();
    }
    const auto mesh = (co_await getDependency("mesh", *meshIndex)).as<Object3D>();
    // The loaded mesh is cached and may be named by several nodes, so the object this node uses is
    // taken through _getNodeRef with the mesh's reference counts.
    const auto node = _getNodeRef(meshCache, *meshIndex, mesh);

    if (isGiven(nodeDef, "weights")) {
        const kit::Value* weights = nodeDef.find("weights");
        if (!weights->isList()) {
            documentError(element, "\"weights\" is not a list");
        }
        const kit::List& list = weights->asList();
        // The whole list is checked before the first influence is written, so a bad entry cannot
        // leave the weights half applied.
        for (const auto& w : list) {
            if (!w.isNumber()) {
                documentError(element, "\"weights\" holds a value that is not a number");
            }
        }
        // Walks the subtree because a mesh of several primitives is a group, and the node's
        // weights apply to each part that has morph targets. They replace the values set when the
        // mesh was built; with fewer weights than influences, the rest keep theirs.
        node->traverse([&](Object3D& o) {
            if (!o.isMesh() || !o.morphTargetInfluences()) {
                return;
            }
            // Weights beyond the influence list have no target: they are dropped.
            auto& influences = *o.morphTargetInfluences();
            for (size_t i = 0; i < list.size() && i < influences.size(); ++i) {
                influences[i] = list[i].asDouble();
            }
        });
    }
    co_return kit::Value(node);
}

// --- Nodes and scenes --------------------------------------------------------------------------

kit::Future<kit::Value> GLTFParser::loadNode(int64_t nodeIndex) {
    // Builds the node by itself: its glTF children and its skin are attached later by
    // buildNodeHierarchy. That lets a skin ask for its joint nodes before the tree around them
    // exists.
    const auto self = shared_from_this();
    const std::string element = "node " + std::to_string(nodeIndex);
    const kit::Map& nodeDef = definitionRef("node", nodeIndex);
    const auto name = nameOf(nodeDef, element);
    // The name is claimed before the first co_await. If node and mesh are both called "Arm" and
    // the mesh is not loaded yet, the node gets "Arm" and the mesh the suffixed name.
    const std::string nodeName = name ? createUniqueName(*name) : "";

    std::vector<std::shared_ptr<Object3D>> objects;
    // A plugin without this hook answers an empty future, which _invokeOne skips. The parser is
    // asked last, so its own mesh is the fallback.
    const kit::Value meshObject = co_await _invokeOne([nodeIndex](GLTFExtension& e) {
        return e.createNodeMesh ? e.createNodeMesh(nodeIndex) : kit::Future<kit::Value>();
    });
    if (auto mesh = meshObject.get<Object3D>()) {
        objects.push_back(std::move(mesh));
    }
    if (const auto cameraIndex = readReference(nodeDef, "camera", "camera", element)) {
        if (auto camera = (co_await getDependency("camera", *cameraIndex)).get<Object3D>()) {
            objects.push_back(_getNodeRef(cameraCache, *cameraIndex, camera));
        }
    }
    // Added after the mesh and the camera, so objects[0] is the mesh whenever there is one.
    const kit::List attachments = co_await _invokeAll([nodeIndex](GLTFExtension& e) {
        return e.createNodeAttachment ? e.createNodeAttachment(nodeIndex)
                                      : kit::Future<kit::Value>();
    });
    for (const auto& attachment : attachments) {
        if (auto object = attachment.get<Object3D>()) {
            objects.push_back(std::move(object));
        }
    }

    std::shared_ptr<Object3D> node;
    const kit::Value* boneMark = nodeDef.find("isBone");
    // A joint must be a Bone for the skeleton to find it, so this is asked before the number of
    // objects counts. Its mesh or camera then becomes a child even when there is just one.
    if (boneMark && boneMark->isBool() && boneMark->asBool()) {
        node = std::make_shared<Bone>();
    } else if (objects.size() > 1) {
        node = std::make_shared<Group>();
    } else if (objects.size() == 1) {
        // With exactly one object no wrapper is made: the mesh or camera is itself the node, and
        // the name, user data and transform below are written onto it.
        node = objects[0];
    } else {
        node = std::make_shared<Object3D>();
    }
    // Skipped when the node is the object itself, which would otherwise be added to itself. The
    // empty test comes first because objects[0] does not exist then.
    if (objects.empty() || node != objects[0]) {
        for (const auto& object : objects) {
            node->add(object);
        }
    }

    if (name) {
        // The user data keeps the name as the file has it, while node->name is the sanitized
        // unique one. An unnamed node that is its own mesh keeps the mesh's name.
        node->userData().set("name", *name);
        node->name = nodeName;
    }
    assignExtrasToUserData(node->userData(), nodeDef);
    if (isGiven(nodeDef, "extensions")) {
        addUnknownExtensionsToUserData(extensions, node->userData(), nodeDef);
    }

    // A matrix wins: translation, rotation and scale are then not read at all. Without one, a part
    // that is not given leaves the object's present value.
    if (isGiven(nodeDef, "matrix")) {
        Matrix4 matrix;
        matrix.fromArray(numbers(nodeDef, "matrix", 16, element));
        node->applyMatrix4(matrix);
    } else {
        if (isGiven(nodeDef, "translation")) {
            node->position().fromArray(numbers(nodeDef, "translation", 3, element));
        }
        if (isGiven(nodeDef, "rotation")) {
            node->quaternion().fromArray(numbers(nodeDef, "rotation", 4, element));
        }
        if (isGiven(nodeDef, "scale")) {
            node->scale().fromArray(numbers(nodeDef, "scale", 3, element));
        }
    }

    // Set last, on the final object, so that it names the node even when that object is the mesh
    // or camera itself.
    associations[node] = associationRecord("nodes", nodeIndex);
    co_return kit::Value(node);
}

// Loads and attaches in document order, parents before children. For node 0 with children [1, 2]:
// 0 is attached and pushed, 1 is attached, pushed and popped as it has no children, then 2 follows
// and 0 is popped last. The result is an absent value; the tree under parent is what counts.
kit::Future<kit::Value> GLTFParser::buildNodeHierarchy(int64_t nodeIndex,
                                                       std::shared_ptr<Object3D> parent) {
    const auto self = shared_from_this();
    // Depth first without recursion: each entry is a node on the current path, the object its
    // children go under, and the next child to visit.
    struct Step {
        int64_t index;
        std::shared_ptr<Object3D> object;
        const kit::List* children;
        size_t next = 0;
    };
    std::vector<Step> path;
    // One pending visit: the node and the object it goes under.
    std::optional<std::pair<int64_t, std::shared_ptr<Object3D>>> visit{{nodeIndex, parent}};

    // A node under several parents is visited once per parent (it moves, the last wins); the
    // visits are capped so that a document of shared subtrees cannot multiply them without end.
    constexpr int64_t kMaxVisits = 1000000;
    // The ancestor test does not catch shared subtrees. With 21 nodes in a chain, each listing the
    // next one twice, the last would be visited 2^20 = 1048576 times, which this count stops.
    int64_t visits = 0;
    while (visit || !path.empty()) {
        if (!visit) {
            // The reference is dropped before the path grows again, since push_back may move the
            // steps.
            Step& top = path.back();
            if (top.next == top.children->size()) {
                path.pop_back();
                continue;
            }
            const std::string element = "node " + std::to_string(top.index);
            const int64_t child =
                    requireReference((*top.children)[top.next++], "children", "node", element);
            // The path holds the ancestors of the child, the current node included, so a node
            // listing itself is caught as well as a longer cycle. A node met before on another
            // branch is no longer on the path and is allowed.
            for (const Step& step : path) {
                if (step.index == child) {
                    documentError("node " + std::to_string(child), "it is its own ancestor");
                }
            }
            visit.emplace(child, top.object);
            continue;
        }
        // Copied out before the reset, which destroys the pair.
        const auto [index, under] = *visit;
        visit.reset();
        const std::string element = "node " + std::to_string(index);
        if (++visits > kMaxVisits) {
            documentError(element, "the node hierarchy visits more than " +
                                           std::to_string(kMaxVisits) + " nodes");
        }
        // The path's size is the number of ancestors below the given parent, so the first node of
        // a chain passes with 0 and the one with 1000 ancestors fails.
        if (path.size() >= kMaxHierarchyDepth) {
            documentError(element, "the node hierarchy is deeper than " +
                                           std::to_string(kMaxHierarchyDepth) + " levels");
        }

        const auto node = (co_await getDependency("node", index)).as<Object3D>();
        // Read in place: nothing changes the document once loading has begun.
        const kit::Map& nodeDef = definitionRef("node", index);
        const kit::List& children = listRef(nodeDef, "children", element);
        const auto skinIndex = readReference(nodeDef, "skin", "skin", element);
        if (skinIndex) {
            // Kept as a local for the whole block: the references to its map and joint list below
            // are used across further co_awaits.
            const kit::Value skin = co_await getDependency("skin", *skinIndex);
            const kit::Map& skinEntry = skin.asMap();
            const kit::List& joints = skinEntry.find("joints")->asList();
            std::vector<std::shared_ptr<Bone>> jointNodes;
            for (const auto& joint : joints) {
                // A joint whose object is not a Bone leaves a null entry, so that position j still
                // matches joint j of the skin.
                jointNodes.push_back((co_await getDependency("node", joint.asInt())).get<Bone>());
            }
            const kit::Value* inverses = skinEntry.find("inverseBindMatrices");
            const auto inverseAttribute = inverses ? inverses->get<BufferAttribute>() : nullptr;
            // On a node's first visit its glTF children are not attached yet, so this reaches the
            // objects loadNode put there and not the skinned meshes of child nodes.
            node->traverse([&](Object3D& object) {
                auto* mesh = as<SkinnedMesh>(&object);
                if (!mesh) {
                    return;
                }
                Skeleton::BoneList bones;
                auto boneInverses = std::make_shared<Skeleton::InverseList>();
                // Bones and inverses are pushed together, so the two lists stay paired when a
                // joint is skipped. The matrix is read by the joint's place in the skin: with
                // joint 1 of 3 missing, the lists hold joints 0 and 2 with matrices 0 and 2.
                for (size_t j = 0; j < jointNodes.size(); ++j) {
                    if (!jointNodes[j]) {
                        kit::console::log("LIB3D.GLTFLoader: Joint \"%s\" could not be found. " +
                                          kit::valueText(joints[j]));
                        continue;
                    }
                    bones.push_back(jointNodes[j]);
                    Matrix4 matrix;
                    if (inverseAttribute) {
                        // Component k of item j fills the matrix elements in stored order.
                        // loadSkin has made sure the accessor counts at least one matrix per
                        // joint.
                        for (int k = 0; k < 16; ++k) {
                            matrix.elements[k] = static_cast<float>(
                                    inverseAttribute->getComponent(static_cast<int64_t>(j), k)
                                            .asDouble());
                        }
                    }
                    boneInverses->push_back(matrix);
                }
                mesh->bind(std::make_shared<Skeleton>(std::move(bones), std::move(boneInverses)),
                           mesh->matrixWorld);
            });
        }

        under->add(node);
        if (skinIndex) {
            // In its place now: a skin whose joints are the mesh's ancestors leaves them to the
            // graph, or the model could never be freed.
            node->traverse([](Object3D& object) {
                if (auto* mesh = as<SkinnedMesh>(&object); mesh && mesh->skeleton) {
                    mesh->skeleton->releaseAncestorsOf(*mesh);
                }
            });
        }
        // Pushed after the node is attached and its skin bound; the loop then takes its children
        // from this step.
        path.push_back(Step{index, node, &children});
    }
    co_return kit::Value();
}

// The scene is a group whose roots are built one after the other, each awaited before the next
// starts, so they are added in the order the file lists them.
kit::Future<kit::Value> GLTFParser::loadScene(int64_t sceneIndex) {
    const auto self = shared_from_this();
    const std::string element = "scene " + std::to_string(sceneIndex);
    const kit::Map& sceneDef = definitionRef("scene", sceneIndex);
    auto scene = std::make_shared<Group>();
    if (const auto name = nameOf(sceneDef, element)) {
        scene->name = createUniqueName(*name);
    }
    assignExtrasToUserData(scene->userData(), sceneDef);
    if (isGiven(sceneDef, "extensions")) {
        addUnknownExtensionsToUserData(extensions, scene->userData(), sceneDef);
    }
    for (const auto& node : listRef(sceneDef, "nodes", element)) {
        co_await buildNodeHierarchy(requireReference(node, "nodes", "node", element), scene);
    }
    // Returned as an Object3D pointer, as loadMesh2 does with its group.
    co_return kit::Value(std::shared_ptr<Object3D>(scene));
}

// --- Skins and cameras -------------------------------------------------------------------------

kit::Future<kit::Value> GLTFParser::loadSkin(int64_t skinIndex) {
    // Answers a plain map, not a scene object: "joints" with the node indices and, when there is
    // data, "inverseBindMatrices" with the attribute. buildNodeHierarchy turns it into a Skeleton
    // for each skinned mesh it finds.
    const auto self = shared_from_this();
    const std::string element = "skin " + std::to_string(skinIndex);
    const kit::Map& skinDef = definitionRef("skin", skinIndex);
    const kit::Value* joints = skinDef.find("joints");
    if (!joints || !joints->isList()) {
        documentError(element, "\"joints\" is not a list");
    }
    kit::List jointList;
    for (const auto& joint : joints->asList()) {
        // Indices are checked here, so buildNodeHierarchy can read them with asInt and no further
        // test.
        jointList.push_back(requireReference(joint, "joints", "node", element));
    }
    kit::Map entry;
    entry.set("joints", jointList);
    if (const auto accessor = readReference(skinDef, "inverseBindMatrices", "accessor", element)) {
        // Matrices are read as 16 floats per joint: the accessor must hold exactly that.
        const kit::Map& def = definitionRef("accessor", *accessor);
        const kit::Value* type = def.find("type");
        const kit::Value* componentType = def.find("componentType");
        const int64_t count = readCount(def, "count", element).value_or(0);
        // 5126 is the GL enumerant for FLOAT. For 3 joints a count of 2 or a missing count fails;
        // a count of 5 passes and the last two matrices are not read.
        if (!type || !type->isString() || type->asString() != "MAT4" || !componentType ||
            !componentType->isNumber() || componentType->asDouble() != 5126 ||
            count < static_cast<int64_t>(jointList.size())) {
            documentError(element, "inverseBindMatrices accessor " + std::to_string(*accessor) +
                                           " must hold MAT4 floats, one per joint (" +
                                           std::to_string(jointList.size()) + " joints)");
        }
        const kit::Value attribute = co_await getDependency("accessor", *accessor);
        // An accessor without data leaves the key out. buildNodeHierarchy then finds no attribute
        // and gives each bone a default Matrix4.
        if (!attribute.isAbsent()) {
            entry.set("inverseBindMatrices", attribute);
        }
    }
    co_return kit::Value(std::move(entry));
}

// A plain function, not a coroutine: it awaits nothing and wraps its result in a ready future.
// Errors therefore leave as exceptions from the call itself and not through the future.
kit::Future<kit::Value> GLTFParser::loadCamera(int64_t cameraIndex) {
    const std::string element = "camera " + std::to_string(cameraIndex);
    const kit::Map& cameraDef = definitionRef("camera", cameraIndex);
    const kit::Value* typeValue = cameraDef.find("type");
    // A type that is missing or not a text becomes empty, which skips the lookup below and ends as
    // missing parameters.
    const std::string type = typeValue && typeValue->isString() ? typeValue->asString() : "";
    const kit::Value* paramsValue = type.empty() ? nullptr : cameraDef.find(type);
    // Missing parameters are logged and answered with an absent value, so the load goes on and
    // loadNode adds no camera to the node.
    const auto missing = [] {
        kit::console::log("LIB3D.GLTFLoader: Missing camera parameters.");
        return kit::readyFuture(kit::Value());
    };
    if (!paramsValue || paramsValue->isAbsent()) {
        return missing();
    }
    if (!paramsValue->isMap()) {
        documentError(element, "\"" + type + "\" is not an object");
    }
    const kit::Map& params = paramsValue->asMap();

    std::shared_ptr<Object3D> camera;
    if (type == "perspective") {
        // The field of view has no usable default, so a camera without it is dropped. The other
        // three values have fallbacks.
        if (!isGiven(params, "yfov")) {
            return missing();
        }
        // glTF gives the vertical angle in radians and the camera takes degrees; the factor is 180
        // / pi, so 0.7854 becomes about 45.
        camera = std::make_shared<PerspectiveCamera>(readNumber(params, "yfov", 0, element) *
                                                             57.29577951308232,
                                                     readNumber(params, "aspectRatio", 1, element),
                                                     readNumber(params, "znear", 1, element),
                                                     readNumber(params, "zfar", 2000000, element));
    } else if (type == "orthographic") {
        // An orthographic camera needs these four values; the first one not given drops the
        // camera.
        for (const char* key : {"xmag", "ymag", "znear", "zfar"}) {
            if (!isGiven(params, key)) {
                return missing();
            }
        }
        const double xmag = readNumber(params, "xmag", 0, element);
        const double ymag = readNumber(params, "ymag", 0, element);
        // The magnitudes are half extents around the axis: xmag 2 and ymag 1 give left -2, right
        // 2, top 1 and bottom -1.
        camera = std::make_shared<OrthographicCamera>(-xmag, xmag, ymag, -ymag,
                                                      readNumber(params, "znear", 0, element),
                                                      readNumber(params, "zfar", 0, element));
    } else {
        // Another type that does have its parameter object gives no camera and no message.
        return kit::readyFuture(kit::Value());
    }
    if (const auto name = nameOf(cameraDef, element)) {
        camera->name = createUniqueName(*name);
    }
    assignExtrasToUserData(camera->userData(), cameraDef);
    return kit::readyFuture(kit::Value(camera));
}

} // namespace lib3d::loaders
