/*
 * Writes a tree of objects, with the geometries, materials, textures and images it uses, as nested
 * JSON maps. The outermost call owns an Object3dMeta, a set of libraries keyed by uuid, and hands
 * it down the walk. Each shared resource is filed there at its first use, and the place that uses
 * it keeps just the uuid. The libraries fill up during the walk, so they can be turned into output
 * lists only after the whole tree has been recorded. Geometries, attributes, skeletons, shadows
 * and fog also have encoders that need no libraries.
 */
#include "lib3d/serialisation/Serialisation.h"

#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/ImageUtils.h"
#include "lib3d/textures/Texture.h"

#include <cmath>

namespace lib3d {

namespace {

// The web name of a native array's kind (clones of some kinds carry another class name).
const char* arrayKindName(const zgl::NativeArrayBase& array) {
    // There is no default case, so a compiler can warn when an element type is added but not named
    // here. A value outside the listed ones falls to the return after the switch.
    switch (array.elementType()) {
        case zgl::ElementType::Float32:
            return "Float32Array";
        case zgl::ElementType::Uint8:
            return "Uint8Array";
        case zgl::ElementType::Int8:
            return "Int8Array";
        case zgl::ElementType::Uint16:
            return "Uint16Array";
        case zgl::ElementType::Int16:
            return "Int16Array";
        case zgl::ElementType::Uint32:
            return "Uint32Array";
        case zgl::ElementType::Int32:
            return "Int32Array";
    }
    return "Float32Array";
}

kit::List pair(double x, double y) {
    return kit::List{x, y};
}

template <class T>
kit::Value optionalValue(const std::optional<T>& v) {
    // An empty optional becomes an empty value, so the caller still sets its key instead of
    // leaving it out.
    return v ? kit::Value(*v) : kit::Value();
}

// The lens values that no operation changes (focus 10, film gauge 35, film offset 0) are whole
// numbers and are written as integers; every other camera value is written as the real it is.
kit::Value wholeNumber(double v) {
    // The bound lies just below 2^53 (about 9.007e15), where doubles still hold each integer
    // exactly, so the cast loses nothing. 35.0 becomes the integer 35 and 35.5 stays a real; NaN
    // and infinities fail the first test and are never cast.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
        return kit::Value(static_cast<int64_t>(v));
    }
    return kit::Value(v);
}

// The kind's own keys after the base record.
void appendKindKeys(const Object3D& object, kit::Map& record) {
    // At most one branch runs, and a node of none of these kinds, such as a mesh, adds nothing.
    if (const auto* camera = as<PerspectiveCamera>(&object)) {
        record.set("fov", camera->fov());
        record.set("zoom", camera->zoom);
        record.set("near", camera->near());
        record.set("far", camera->far());
        record.set("focus", wholeNumber(camera->focus));
        record.set("aspect", camera->aspect());
        record.set("filmGauge", wholeNumber(camera->filmGauge));
        record.set("filmOffset", wholeNumber(camera->filmOffset));
    } else if (const auto* ortho = as<OrthographicCamera>(&object)) {
        record.set("zoom", ortho->zoom);
        record.set("left", ortho->left());
        record.set("right", ortho->right());
        record.set("top", ortho->top());
        record.set("bottom", ortho->bottom());
        record.set("near", ortho->near());
        record.set("far", ortho->far());
    } else if (const auto* light = as<Light>(&object)) {
        record.set("color", light->color().getHex());
        record.set("intensity", light->intensity);
        // The optional light values get a key only where this light holds them, so a missing key
        // means that the light has no such value, not that it is zero.
        if (light->distance) {
            record.set("distance", *light->distance);
        }
        if (light->angle) {
            record.set("angle", *light->angle);
        }
        if (light->decay) {
            record.set("decay", *light->decay);
        }
        if (light->penumbra) {
            record.set("penumbra", *light->penumbra);
        }
        if (light->shadow) {
            record.set("shadow", toJSON(*light->shadow));
        }
    } else if (const auto* scene = as<Scene>(&object)) {
        if (scene->fog) {
            record.set("fog", toJSON(*scene->fog));
        }
    }
}

// Records one node and, through toJSON, everything below it, so the recursion goes as deep as the
// tree. Geometries and materials met on the way are filed in `meta`, which must be the same object
// for the whole walk if shared ones are to be written once.
kit::Map objectRecord(const Object3D& object, Object3dMeta& meta) {
    kit::Map record;
    record.set("uuid", object.uuid.str());
    record.set("type", object.type.str());
    if (!object.name.empty()) {
        record.set("name", object.name.str());
    }
    // Flags are written only when they depart from the usual state: a missing castShadow or
    // receiveShadow stands for false, a missing visible or matrixAutoUpdate for true.
    if (object.castShadow) {
        record.set("castShadow", true);
    }
    if (object.receiveShadow) {
        record.set("receiveShadow", true);
    }
    if (!object.visible) {
        record.set("visible", false);
    }
    if (!object.userData().empty()) {
        record.set("userData", object.userData().map());
    }
    record.set("layers", object.layers.mask);
    record.set("matrix", object.matrix.toJSON());
    if (!object.matrixAutoUpdate) {
        record.set("matrixAutoUpdate", false);
    }
    // Background and fog colour are each written as a plain number, so a Color object shared by
    // the two is not recorded as shared.
    if (const auto* scene = as<Scene>(&object); scene && scene->background) {
        record.set("background", scene->background->getHex());
    }
    // Geometry is recorded for these three kinds alone, while the material below is looked at on
    // any node.
    const bool drawsGeometry = as<Mesh>(&object) != nullptr || as<Line>(&object) != nullptr ||
                               as<Points>(&object) != nullptr;
    if (drawsGeometry && object.geometry) {
        record.set("geometry", serialize(meta.geometries, *object.geometry, meta));
    }
    // The shape of the key follows the node: a list of materials gives a list of uuids, a single
    // material gives one uuid. The material records themselves go to meta.materials.
    if (object.material.isList()) {
        kit::List uuids;
        for (const auto& entry : object.material.asList()) {
            if (const auto material = entry.get<Material>()) {
                uuids.push_back(serialize(meta.materials, *material, meta));
            }
        }
        record.set("material", std::move(uuids));
    } else if (const auto material = object.material.get<Material>()) {
        record.set("material", serialize(meta.materials, *material, meta));
    }
    if (!object.children().empty()) {
        kit::List children;
        for (const auto& child : object.children()) {
            // Passing `meta` makes the child return just its "object" wrapper, which is taken off
            // here. The pointer from find() leads into a temporary map that lives until the end of
            // this statement, long enough for push_back to take the record.
            children.push_back(toJSON(*child, &meta).find("object")->asMap());
        }
        record.set("children", std::move(children));
    }
    appendKindKeys(object, record);
    return record;
}

} // namespace

// Heads each record that can stand alone; extractFromCache takes it off again from records that
// end up inside a library.
kit::Map metadataRecord(const std::string& type, const std::string& generator) {
    return kit::Map{{"version", 4.5}, {"type", type}, {"generator", generator}};
}

// Works in two modes. With a `meta` it is a step of a larger walk and returns the bare record
// under "object". Without one it is the root: it makes the libraries, walks the tree, then adds
// metadata and the filled libraries around the record.
kit::Map toJSON(const Object3D& object, Object3dMeta* meta) {
    if (meta != nullptr) {
        return kit::Map{{"object", objectRecord(object, *meta)}};
    }
    Object3dMeta own;
    // Must come before the libraries are read below, since this walk is what fills them.
    kit::Map record = objectRecord(object, own);
    kit::Map output;
    output.set("metadata", metadataRecord("Object", "Object3D.toJSON"));
    // The position in this table is also the index into `lists`, so both loops and the textures
    // entry, index 2, depend on its order.
    const std::pair<const char*, kit::Map*> collections[] = {
            {"geometries", &own.geometries}, {"materials", &own.materials},
            {"textures", &own.textures},     {"images", &own.images},
            {"shapes", &own.shapes},         {"skeletons", &own.skeletons},
            {"animations", &own.animations}};
    kit::List lists[7];
    for (size_t i = 0; i < 7; ++i) {
        lists[i] = extractFromCache(*collections[i].second);
    }
    // Reads the textures list, so it has to stay ahead of the loop that moves the lists into the
    // output.
    kit::console::log(kit::toJsonText(kit::Value(lists[2])));
    kit::console::log(" isRootObject: true ");
    for (size_t i = 0; i < 7; ++i) {
        // An empty library leaves no key at all.
        if (!lists[i].empty()) {
            output.set(collections[i].first, std::move(lists[i]));
        }
    }
    output.set("object", std::move(record));
    return output;
}

// Files a geometry at its first use and returns its key. Two meshes sharing a geometry give one
// library entry and the same uuid twice, and the buffers are encoded once. The last parameter is
// unnamed because a geometry refers to no other library.
std::string serialize(kit::Map& library, const BufferGeometry& element, Object3dMeta&) {
    std::string uuid = element.uuid.str();
    if (!library.contains(uuid)) {
        library.set(uuid, toJSON(element));
    }
    return uuid;
}

std::string serialize(kit::Map& library, const Material& element, Object3dMeta& meta) {
    std::string uuid = element.uuid.str();
    if (!library.contains(uuid)) {
        // The same `meta` goes on to the material, so its textures and images land in the shared
        // libraries instead of in a copy of their own.
        library.set(uuid, toJSON(element, &meta));
    }
    return uuid;
}

// Flattens a library to the list of its records; the uuid keys can go because the records hold
// their own. The metadata is erased in the cache itself, not in a copy, so call this when nothing
// needs those entries whole any more.
kit::List extractFromCache(kit::Map& cache) {
    kit::List values;
    for (auto& [key, record] : cache) {
        if (record.isMap()) {
            record.asMap().erase("metadata");
        }
        values.push_back(record);
    }
    return values;
}

kit::Map toJSON(const BufferGeometry& geometry) {
    kit::Map record;
    record.set("metadata", metadataRecord("BufferGeometry", "BufferGeometry.toJSON"));
    record.set("uuid", geometry.uuid.str());
    record.set("type", geometry.type);
    if (!geometry.name.empty()) {
        record.set("name", geometry.name);
    }
    if (geometry.userData && !geometry.userData->empty()) {
        record.set("userData", *geometry.userData);
    }
    // A geometry built from parameters is recorded by these alone, and the early return keeps its
    // buffers out of the record. Values that are absent are passed over, so their keys do not
    // appear.
    if (geometry.parameters) {
        for (const auto& [key, value] : *geometry.parameters) {
            if (!value.isAbsent()) {
                record.set(key, value);
            }
        }
        return record;
    }

    kit::Map data;
    // Set even when there is nothing to put in it, so that "attributes" exists in each record that
    // carries buffers.
    data.set("attributes", kit::Map{});
    if (geometry.index) {
        const auto array = geometry.index->array();
        data.set("index", kit::Map{{"type", arrayKindName(*array)}, {"array", array->toJson()}});
    }
    // Taken after "index" has been added, and nothing else is added to `data` while this reference
    // is in use, so an insertion cannot pull the map from under it.
    kit::Map& attributes = data["attributes"].asMap();
    for (const auto& [name, attribute] : geometry.attributes) {
        if (attribute) {
            attributes.set(name, toJSON(*attribute));
        }
    }
    kit::Map morphAttributes;
    for (const auto& [name, targets] : geometry.morphAttributes) {
        // Every list keeps the targets' full length: a null entry is written as null in its
        // place, so that no record moves onto another target's weight.
        kit::List records;
        records.reserve(targets.size());
        for (const auto& target : targets) {
            records.push_back(target ? kit::Value(toJSON(*target)) : kit::Value());
        }
        // A morph name without targets is left out, and when no name remains, neither morph key is
        // written.
        if (!records.empty()) {
            morphAttributes.set(name, std::move(records));
        }
    }
    if (!morphAttributes.empty()) {
        data.set("morphAttributes", std::move(morphAttributes));
        data.set("morphTargetsRelative", geometry.morphTargetsRelative);
    }
    if (!geometry.groups.empty()) {
        kit::List groups;
        for (const auto& group : geometry.groups) {
            groups.push_back(kit::Map{{"start", group.start},
                                      {"count", group.count},
                                      {"materialIndex", group.materialIndex}});
        }
        data.set("groups", std::move(groups));
    }
    // Written when the sphere has already been computed; it is not computed here, so saving does
    // not change the geometry.
    if (geometry.boundingSphere) {
        const auto& sphere = *geometry.boundingSphere;
        data.set("boundingSphere",
                 kit::Map{{"center", kit::List{sphere.center.x, sphere.center.y, sphere.center.z}},
                          {"radius", sphere.radius}});
    }
    record.set("data", std::move(data));
    return record;
}

kit::Map toJSON(const BufferAttribute& attribute) {
    // An interleaved attribute is a view into a buffer shared with others, so it needs its own
    // path that picks out just its components.
    if (const auto* interleaved = dynamic_cast<const InterleavedBufferAttribute*>(&attribute)) {
        kit::console::log(
                "LIB3D.InterleavedBufferAttribute.toJSON(): Serializing an interlaved buffer "
                "attribute will deinterleave buffer data!.");
        const auto buffer = interleaved->data();
        kit::List values;
        // A buffer without an array counts as length 0. The range test in the loop then fails each
        // time, which keeps the missing array from being read.
        const int64_t length = buffer->array ? buffer->array->length() : 0;
        for (int64_t i = 0; i < buffer->count; ++i) {
            for (int64_t c = 0; c < attribute.itemSize; ++c) {
                // Item i starts i strides into the buffer, and the view's offset leads to its
                // first component. With stride 8, offset 3 and itemSize 3, item 2 is read from 19,
                // 20 and 21.
                const int64_t k = i * buffer->stride + interleaved->offset + c;
                // A view that reaches past its buffer writes what exists, never reads beyond it.
                if (k >= 0 && k < length) {
                    values.push_back(buffer->array->getNumber(k));
                }
            }
        }
        return kit::Map{{"itemSize", attribute.itemSize},
                        {"type", "Float32Array"},
                        {"array", std::move(values)},
                        {"normalized", attribute.normalized}};
    }
    const auto array = attribute.array();
    kit::Map record;
    record.set("itemSize", attribute.itemSize);
    record.set("type", arrayKindName(*array));
    record.set("array", array->toJson());
    record.set("normalized", attribute.normalized);
    if (attribute.name) {
        record.set("name", *attribute.name);
    }
    // Offset 0 with count -1 is the untouched range and is left out; a change to either number
    // writes both.
    if (attribute.updateRange.offset != 0 || attribute.updateRange.count != -1) {
        record.set("updateRange", kit::Map{{"offset", attribute.updateRange.offset},
                                           {"count", attribute.updateRange.count}});
    }
    return record;
}

kit::Map toJSON(const Material& m, Object3dMeta* givenMeta) {
    Object3dMeta own;
    // Binds to the caller's libraries or to the local ones, so the code below files textures the
    // same way in both cases. `own` is declared first because it must outlive the reference.
    Object3dMeta& meta = givenMeta != nullptr ? *givenMeta : own;
    // Files the texture's full record in `meta` and writes its uuid under `key`. The result tells
    // whether there was a texture, which lets callers add settings that matter only together with
    // that map.
    const auto textureKey = [&meta](kit::Map& record, const char* key,
                                    const std::shared_ptr<Texture>& texture) {
        if (!texture) {
            return false;
        }
        // find() cannot come back null: a texture record has its uuid whether it was built now or
        // taken from the library.
        record.set(key, *toJSON(*texture, &meta).find("uuid"));
        return true;
    };
    // Dereferences without a test, so each use below checks its colour first.
    const auto hex = [](const std::shared_ptr<Color>& color) { return color->getHex(); };

    kit::Map r;
    r.set("metadata", metadataRecord("Material", "Material.toJSON"));
    r.set("uuid", m.uuid.str());
    r.set("type", m.type);
    if (!m.name.empty()) {
        r.set("name", m.name);
    }
    // Unlike the other colours, this key is written even without a colour, with an empty value.
    r.set("color", m.color ? kit::Value(hex(m.color)) : kit::Value());
    r.set("roughness", m.roughness);
    r.set("metalness", m.metalness);
    r.set("sheen", m.sheen);
    if (m.sheenColor) {
        r.set("sheenColor", hex(m.sheenColor));
    }
    r.set("sheenRoughness", m.sheenRoughness);
    if (m.emissive) {
        r.set("emissive", hex(m.emissive));
    }
    if (const auto specular = m.specular()) {
        r.set("specular", hex(specular));
    }
    if (m.specularIntensity) {
        r.set("specularIntensity", *m.specularIntensity);
    }
    if (m.specularColor) {
        r.set("specularColor", hex(m.specularColor));
    }
    if (m.shininess) {
        r.set("shininess", *m.shininess);
    }
    r.set("clearcoat", m.clearcoat());
    if (m.clearcoatRoughness) {
        r.set("clearcoatRoughness", *m.clearcoatRoughness);
    }
    textureKey(r, "map", m.map);
    textureKey(r, "matcap", m.matcap);
    textureKey(r, "alphaMap", m.alphaMap);
    // The intensity goes with its map: without an aoMap neither key is written, even if an
    // intensity is set.
    if (textureKey(r, "aoMap", m.aoMap)) {
        r.set("aoMapIntensity", optionalValue(m.aoMapIntensity));
    }
    if (textureKey(r, "normalMap", m.normalMap)) {
        r.set("normalMapType", optionalValue(m.normalMapType));
        r.set("normalScale",
              m.normalScale ? kit::Value(pair(m.normalScale->x, m.normalScale->y)) : kit::Value());
    }
    textureKey(r, "roughnessMap", m.roughnessMap);
    textureKey(r, "metalnessMap", m.metalnessMap);
    textureKey(r, "emissiveMap", m.emissiveMap);
    textureKey(r, "specularMap", m.specularMap());
    // With an environment map, refractionRatio is written even when empty, whereas combine and
    // envMapIntensity need a value.
    if (textureKey(r, "envMap", m.envMap())) {
        r.set("refractionRatio", optionalValue(m.refractionRatio));
        if (m.combine) {
            r.set("combine", *m.combine);
        }
        if (m.envMapIntensity) {
            r.set("envMapIntensity", *m.envMapIntensity);
        }
    }
    r.set("transmission", m.transmission());
    if (m.thickness) {
        r.set("thickness", *m.thickness);
    }
    if (m.attenuationColor) {
        r.set("attenuationColor", hex(m.attenuationColor));
    }
    if (m.attenuationDistance) {
        r.set("attenuationDistance", *m.attenuationDistance);
    }
    if (m.size) {
        r.set("size", *m.size);
    }
    if (m.shadowSide) {
        r.set("shadowSide", *m.shadowSide);
    }
    r.set("sizeAttenuation", m.sizeAttenuation);
    // From here on, many settings are written only when they differ from their default, such as
    // normal blending, front side or opacity 1. Changing a default in Material therefore means
    // changing the matching test here, or the record would drop a value that matters.
    if (m.blending != NormalBlending) {
        r.set("blending", m.blending);
    }
    if (m.side != FrontSide) {
        r.set("side", m.side);
    }
    if (m.vertexColors) {
        r.set("vertexColors", true);
    }
    if (m.opacity < 1) {
        r.set("opacity", m.opacity);
    }
    if (m.transparent) {
        r.set("transparent", true);
    }
    // Depth, colour and stencil state is written in full, with no test against defaults.
    r.set("depthFunc", m.depthFunc);
    r.set("depthTest", m.depthTest);
    r.set("depthWrite", m.depthWrite);
    r.set("colorWrite", m.colorWrite);
    r.set("stencilWrite", m.stencilWrite);
    r.set("stencilWriteMask", m.stencilWriteMask);
    r.set("stencilFunc", m.stencilFunc);
    r.set("stencilRef", m.stencilRef);
    r.set("stencilFuncMask", m.stencilFuncMask);
    r.set("stencilFail", m.stencilFail);
    r.set("stencilZFail", m.stencilZFail);
    r.set("stencilZPass", m.stencilZPass);
    if (m.rotation != 0) {
        r.set("rotation", m.rotation);
    }
    if (m.polygonOffset) {
        r.set("polygonOffset", true);
    }
    if (m.polygonOffsetFactor != 0) {
        r.set("polygonOffsetFactor", m.polygonOffsetFactor);
    }
    if (m.polygonOffsetUnits != 0) {
        r.set("polygonOffsetUnits", m.polygonOffsetUnits);
    }
    // The first test guards the dereference: a material without a line width has nothing to
    // compare.
    if (m.linewidth && *m.linewidth != 1) {
        r.set("linewidth", *m.linewidth);
    }
    if (m.dashSize) {
        r.set("dashSize", *m.dashSize);
    }
    if (m.gapSize) {
        r.set("gapSize", *m.gapSize);
    }
    if (m.scale) {
        r.set("scale", *m.scale);
    }
    if (m.dithering) {
        r.set("dithering", true);
    }
    if (m.alphaTest() > 0) {
        r.set("alphaTest", m.alphaTest());
    }
    if (m.premultipliedAlpha) {
        r.set("premultipliedAlpha", true);
    }
    if (m.wireframe) {
        r.set("wireframe", true);
    }
    if (m.wireframeLinewidth && *m.wireframeLinewidth > 1) {
        r.set("wireframeLinewidth", *m.wireframeLinewidth);
    }
    if (m.wireframeLinecap && *m.wireframeLinecap != "round") {
        r.set("wireframeLinecap", *m.wireframeLinecap);
    }
    if (m.wireframeLinejoin && *m.wireframeLinejoin != "round") {
        r.set("wireframeLinejoin", *m.wireframeLinejoin);
    }
    // These flags are normally true, so the tests run the other way from those above: the key
    // appears when the flag is off.
    if (!m.visible) {
        r.set("visible", false);
    }
    if (!m.toneMapped) {
        r.set("toneMapped", false);
    }
    if (!m.fog) {
        r.set("fog", false);
    }
    // Encoding also checks that userData holds only JSON values (kit::TypeError otherwise).
    if (kit::toJsonText(kit::Value(m.userData)) != "{}") {
        r.set("userData", m.userData);
    }
    // A material saved by itself carries its textures and images along. With a given meta they
    // stay in the caller's libraries, and the root writes them once for all materials.
    if (givenMeta == nullptr) {
        kit::List textures = extractFromCache(own.textures);
        kit::List images = extractFromCache(own.images);
        if (!textures.empty()) {
            r.set("textures", std::move(textures));
        }
        if (!images.empty()) {
            r.set("images", std::move(images));
        }
    }
    return r;
}

kit::Map toJSON(const Texture& texture, Object3dMeta* meta) {
    const std::string uuid = texture.uuid.str();
    // A texture used by several materials is encoded at its first use; later calls return the
    // filed record and do not encode the image again.
    if (meta != nullptr) {
        if (const auto* cached = meta->textures.find(uuid)) {
            return cached->asMap();
        }
    }
    kit::Map r;
    r.set("metadata", metadataRecord("Texture", "Texture.toJSON"));
    r.set("uuid", uuid);
    r.set("name", texture.name);
    // Just the uuid is kept here. With a `meta`, the image's full record is filed in meta->images,
    // so textures that share a source share one image entry.
    r.set("image", texture.source ? *toJSON(*texture.source, meta).find("uuid") : kit::Value());
    r.set("mapping", optionalValue(texture.mapping));
    r.set("repeat", pair(texture.repeat.x, texture.repeat.y));
    r.set("offset", pair(texture.offset.x, texture.offset.y));
    r.set("center", pair(texture.center.x, texture.center.y));
    r.set("rotation", texture.rotation);
    r.set("wrap", kit::List{texture.wrapS, texture.wrapT});
    r.set("format", texture.format);
    r.set("type", texture.type);
    r.set("encoding", texture.encoding);
    r.set("minFilter", texture.minFilter);
    r.set("magFilter", texture.magFilter);
    r.set("anisotropy", texture.anisotropy);
    r.set("flipY", texture.flipY);
    r.set("premultiplyAlpha", texture.premultiplyAlpha);
    r.set("unpackAlignment", texture.unpackAlignment);
    if (!texture.userData.empty()) {
        r.set("userData", texture.userData);
    }
    // Filed last, once all keys are set, because later callers get this entry back as it stands.
    if (meta != nullptr) {
        meta->textures.set(uuid, r);
    }
    return r;
}

kit::Map toJSON(const Source& source, Object3dMeta* meta) {
    const std::string uuid = source.uuid.str();
    if (meta != nullptr) {
        if (const auto* cached = meta->images.find(uuid)) {
            return cached->asMap();
        }
    }
    // The url set here stands when the source has neither a list of images nor a single one.
    kit::Map r{{"uuid", uuid}, {"url", ""}};
    if (const auto* list = source.images()) {
        kit::List urls;
        for (const auto& image : *list) {
            // A missing image still takes its place as an empty map, so the images after it keep
            // their index.
            urls.push_back(image ? serializeImage(*image) : kit::Value(kit::Map{}));
        }
        r.set("url", std::move(urls));
    } else if (const auto image = source.image()) {
        r.set("url", serializeImage(*image));
    }
    if (meta != nullptr) {
        meta->images.set(uuid, r);
    }
    return r;
}

// Has three outcomes: a data URL for unsigned 8-bit pixels, a map of raw numbers with size and
// type for other element types, and an empty map when there are no pixels. An array that has been
// disposed of counts as no pixels.
kit::Value serializeImage(const ImageElement& image) {
    if (image.data && !image.data->disposed()) {
        if (image.data->elementType() == zgl::ElementType::Uint8) {
            return ImageUtils::getDataURL(image);
        }
        return kit::Map{{"data", image.data->toJson()},
                        {"width", image.width},
                        {"height", image.height},
                        {"type", arrayKindName(*image.data)}};
    }
    // Logs instead of throwing, so one texture without pixels does not stop the whole tree from
    // being written.
    kit::console::log("LIB3D.Texture: Unable to serialize Texture.");
    return kit::Map{};
}

kit::Map toJSON(const Skeleton& skeleton) {
    kit::List bones;
    kit::List inverses;
    // boneInverses has to be set, though it may be shorter than the bones. Each pass below adds
    // one entry to both output lists, so they stay matched by index; inverses beyond the last bone
    // are not written.
    const auto& list = *skeleton.boneInverses;
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const auto bone = skeleton.bone(i);
        // A missing bone is written as an empty value and not skipped, to keep that matching.
        bones.push_back(bone ? kit::Value(bone->uuid.str()) : kit::Value());
        // A list shorter than the bones (the bones replaced later) writes identity for the rest.
        inverses.push_back(i < list.size() ? list[i].toJSON() : Matrix4().toJSON());
    }
    kit::Map r;
    r.set("metadata", metadataRecord("Skeleton", "Skeleton.toJSON"));
    r.set("bones", std::move(bones));
    r.set("boneInverses", std::move(inverses));
    r.set("uuid", skeleton.uuid.str());
    return r;
}

kit::Map toJSON(const LightShadow& shadow) {
    kit::Map r;
    // One side differing from 512 is enough to write both: 512 by 1024 gives [512, 1024], and 512
    // by 512 gives no key.
    if (shadow.mapSize.x != 512 || shadow.mapSize.y != 512) {
        r.set("mapSize", pair(shadow.mapSize.x, shadow.mapSize.y));
    }
    if (shadow.camera) {
        // The camera is recorded as a root of its own, with separate libraries, and then only its
        // "object" part is kept, so no metadata ends up inside the light's record.
        r.set("camera", *toJSON(*shadow.camera).find("object"));
    }
    return r;
}

kit::Map toJSON(const Fog& fog) {
    return kit::Map{{"type", "Fog"},
                    {"color", fog.color ? kit::Value(fog.color->getHex()) : kit::Value()},
                    {"near", fog.near},
                    {"far", fog.far}};
}

} // namespace lib3d
