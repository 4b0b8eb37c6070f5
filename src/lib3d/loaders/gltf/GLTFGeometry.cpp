#include "lib3d/loaders/gltf/GLTFGeometry.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace lib3d::loaders {

const std::map<std::string, std::string, std::less<>>& ATTRIBUTES() {
    static const std::map<std::string, std::string, std::less<>> table = {
            {"POSITION", "position"},    {"NORMAL", "normal"},      {"TANGENT", "tangent"},
            {"TEXCOORD_0", "uv"},        {"TEXCOORD_1", "uv2"},     {"COLOR_0", "color"},
            {"WEIGHTS_0", "skinWeight"}, {"JOINTS_0", "skinIndex"},
    };
    return table;
}

std::string geometryAttributeName(const std::string& gltfName) {
    if (const auto it = ATTRIBUTES().find(gltfName); it != ATTRIBUTES().end()) {
        return it->second;
    }
    std::string lower = gltfName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

double getNormalizedComponentScale(int64_t componentType) {
    switch (componentType) {
        case 5120:
            return 1.0 / 127;
        case 5121:
            return 1.0 / 255;
        case 5122:
            return 1.0 / 32767;
        case 5123:
            return 1.0 / 65535;
        case 5126:
            // Floats are already in range; the flag changes nothing.
            return 1.0;
        default:
            throw kit::FormatError(
                    "LIB3D.GLTFLoader: Unsupported normalized accessor component type.");
    }
}

namespace {

// Appends text with the key texts' separators (':', ';', '[', ']') and the escape ('\') each
// preceded by a '\': no name or value can then end its part early, so two keys are equal only
// when all their parts are.
void appendEscaped(std::string& key, std::string_view text) {
    for (const char c : text) {
        if (c == ':' || c == ';' || c == '[' || c == ']' || c == '\\') {
            key.push_back('\\');
        }
        key.push_back(c);
    }
}

// A key part: integers in decimal, an absent value as "null", anything else as its text, escaped.
std::string keyPart(const kit::Value* v) {
    if (!v || v->isAbsent()) {
        return "null";
    }
    if (v->isDouble()) {
        const double d = v->asDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) {
            return std::to_string(static_cast<int64_t>(d));
        }
    }
    std::string part;
    appendEscaped(part, kit::valueText(*v));
    return part;
}

// The UTF-16 code units of UTF-8 text (the document's texts are checked UTF-8).
std::u16string utf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (size_t k = 1; k < n && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

const kit::Map& mapOf(const kit::Value* v, const std::string& element, const char* key) {
    static const kit::Map empty;
    if (!v || v->isAbsent()) {
        return empty;
    }
    if (!v->isMap()) {
        documentError(element, "\"" + std::string(key) + "\" is not an object");
    }
    return v->asMap();
}

// The accessor of index `value`, checked to exist; null for an accessor without data.
kit::Future<std::shared_ptr<BufferAttribute>> accessorOf(GLTFParser& parser, kit::Value value,
                                                         std::string element) {
    const int64_t index = parser.requireReference(value, "accessor", "accessor", element);
    co_return (co_await parser.getDependency("accessor", index)).get<BufferAttribute>();
}

// A morph target's accessor. One without data is zeros, as glTF reads it: the target keeps its
// place beside its weight, and no reader meets a null.
kit::Future<std::shared_ptr<BufferAttribute>> morphTargetOf(GLTFParser& parser, kit::Value value,
                                                            std::string element) {
    const int64_t index = parser.requireReference(value, "accessor", "accessor", element);
    auto attribute = (co_await parser.getDependency("accessor", index)).get<BufferAttribute>();
    co_return attribute ? attribute : parser.zeroAccessor(index);
}

// min and max of a position accessor as three numbers each, or nothing when either is absent.
bool readMinMax(const kit::Map& accessor, const std::string& element, Vector3& min, Vector3& max) {
    const kit::Value* lo = accessor.find("min");
    const kit::Value* hi = accessor.find("max");
    if (!lo || lo->isAbsent() || !hi || hi->isAbsent()) {
        return false;
    }
    for (auto [v, out, key] : {std::tuple{lo, &min, "min"}, std::tuple{hi, &max, "max"}}) {
        if (!v->isList() || v->asList().size() < 3) {
            documentError(element, "\"" + std::string(key) + "\" does not hold three numbers");
        }
        const kit::List& list = v->asList();
        for (int k = 0; k < 3; ++k) {
            if (!list[k].isNumber()) {
                documentError(element, "\"" + std::string(key) + "\" does not hold three numbers");
            }
        }
        out->set(list[0].asDouble(), list[1].asDouble(), list[2].asDouble());
    }
    return true;
}

bool isNormalized(const kit::Map& accessor) {
    const kit::Value* v = accessor.find("normalized");
    if (!v || v->isAbsent()) {
        return false;
    }
    return v->isBool() ? v->asBool() : !(v->isNumber() && v->asDouble() == 0);
}

const char* kMissingMinMax = "LIB3D.GLTFLoader: Missing min/max properties for accessor POSITION.";

} // namespace

std::string createAttributesKey(const kit::Map& attributes) {
    // The names in UTF-16 order; for ASCII names (every attribute name in practice) that is their
    // byte order, so they are converted only when one is not.
    std::vector<const kit::Map::value_type*> entries;
    entries.reserve(attributes.size());
    bool ascii = true;
    for (const auto& entry : attributes) {
        entries.push_back(&entry);
        ascii = ascii && std::all_of(entry.first.begin(), entry.first.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    if (ascii) {
        std::sort(entries.begin(), entries.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
    } else {
        std::vector<std::pair<std::u16string, const kit::Map::value_type*>> units;
        units.reserve(entries.size());
        for (const auto* entry : entries) {
            units.emplace_back(utf16(entry->first), entry);
        }
        std::sort(units.begin(), units.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < units.size(); ++i) {
            entries[i] = units[i].second;
        }
    }
    std::string key;
    for (const auto* entry : entries) {
        appendEscaped(key, entry->first);
        key.append(1, ':').append(keyPart(&entry->second)).append(1, ';');
    }
    return key;
}

std::string createPrimitiveKey(const kit::Map& primitiveDef) {
    const std::string element = "primitive";
    const kit::Map& ext = mapOf(primitiveDef.find("extensions"), element, "extensions");
    if (const kit::Value* draco = ext.find(EXTENSIONS::KHR_DRACO_MESH_COMPRESSION);
        draco && draco->isMap()) {
        const kit::Map& d = draco->asMap();
        return "draco:" + keyPart(d.find("bufferView")) + ":" + keyPart(d.find("indices")) + ":" +
               createAttributesKey(mapOf(d.find("attributes"), element, "attributes"));
    }
    std::string key =
            keyPart(primitiveDef.find("indices")) + ":" +
            createAttributesKey(mapOf(primitiveDef.find("attributes"), element, "attributes")) +
            ":" + keyPart(primitiveDef.find("mode"));
    // Morph targets are geometry data too: primitives that differ in them share nothing.
    if (isGiven(primitiveDef, "targets")) {
        key += ":targets:";
        for (const kit::Value& target : readList(primitiveDef, "targets", element)) {
            key.append(1, '[')
                    .append(createAttributesKey(mapOf(&target, element, "targets")))
                    .append(1, ']');
        }
    }
    return key;
}

namespace {

// The type that glTF gives a morph target's accessor of each attribute the loader knows, and the
// floats a vertex of the zeros that stand for it in a target that lacks it (0: tangents, which no
// geometry takes as targets).
struct TargetKind {
    const char* gltfName;
    bool vec4; // VEC4 allowed beside VEC3
    int64_t zeroSize;
};
constexpr TargetKind kTargetKinds[] = {
        {"POSITION", false, 3}, {"NORMAL", false, 3}, {"TANGENT", false, 0}, {"COLOR_0", true, 4}};

// Refuses an accessor (named "NAME accessor I" in element) that is not VEC3, or VEC4 where vec4
// allows it.
void requireVectorType(GLTFParser& parser, int64_t index, const std::string& gltfName, bool vec4,
                       const std::string& element) {
    const kit::Value* type = parser.definitionRef("accessor", index).find("type");
    if (type && type->isString() &&
        (type->asString() == "VEC3" || (vec4 && type->asString() == "VEC4"))) {
        return;
    }
    documentError(element,
                  gltfName + " accessor " + std::to_string(index) + " is " +
                          (type && type->isString() ? type->asString() : "of no known type") +
                          ", not " + (vec4 ? "VEC3 or VEC4" : "VEC3"));
}

// Refuses a primitive whose POSITION is not VEC3 before anything reads it: bounds, culling and ray
// casts read three numbers a vertex.
void checkPositionType(const kit::Map& primitiveDef, GLTFParser& parser,
                       const std::string& element) {
    const kit::Map& attributes = mapOf(primitiveDef.find("attributes"), element, "attributes");
    const kit::Value* position = attributes.find("POSITION");
    if (position && !position->isAbsent()) {
        requireVectorType(parser,
                          parser.requireReference(*position, "POSITION", "accessor", element),
                          "POSITION", false, element);
    }
}

// Checks that each target accessor of the primitive has the type of its attribute and the count
// of the primitive's POSITION (of its first attribute without POSITION, of the first target
// accessor without attributes), from the definitions alone: with data, sparse or without data.
// A documentError naming the element ("mesh M primitive P"), the target and the accessor when one
// does not fit.
void checkMorphTargets(const kit::Map& primitiveDef, GLTFParser& parser,
                       const std::string& element) {
    const auto countOf = [&parser](int64_t accessor) {
        return requireCount(parser.definitionRef("accessor", accessor), "count",
                            "accessor " + std::to_string(accessor));
    };
    std::optional<int64_t> expected;
    std::string expectedFrom;
    const kit::Map& attributes = mapOf(primitiveDef.find("attributes"), element, "attributes");
    const kit::Map::value_type* reference = nullptr;
    for (const auto& entry : attributes) {
        if (entry.first == "POSITION" || !reference) {
            reference = &entry;
        }
    }
    if (reference && !reference->second.isAbsent()) {
        expected = countOf(
                parser.requireReference(reference->second, reference->first, "accessor", element));
        expectedFrom = reference->first;
    }

    // Per kind: whether a target has it, and the first target that lacks it.
    constexpr size_t kinds = std::size(kTargetKinds);
    std::array<bool, kinds> given{};
    std::array<std::optional<size_t>, kinds> lacking{};
    const kit::List targets = readList(primitiveDef, "targets", element);
    for (size_t t = 0; t < targets.size(); ++t) {
        const std::string targetElement = element + " target " + std::to_string(t);
        if (!targets[t].isMap()) {
            documentError(targetElement, "it is not an object");
        }
        const kit::Map& target = targets[t].asMap();
        for (size_t k = 0; k < kinds; ++k) {
            const auto& [gltfName, vec4, zeroSize] = kTargetKinds[k];
            const kit::Value* value = target.find(gltfName);
            if (!value || value->isAbsent()) {
                lacking[k] = lacking[k].value_or(t);
                continue;
            }
            given[k] = true;
            const int64_t index =
                    parser.requireReference(*value, gltfName, "accessor", targetElement);
            const std::string accessor =
                    std::string(gltfName) + " accessor " + std::to_string(index);
            requireVectorType(parser, index, gltfName, vec4, targetElement);
            const int64_t count = countOf(index);
            if (!expected) {
                expected = count;
                expectedFrom = "target " + std::to_string(t) + " " + gltfName;
            } else if (count != *expected) {
                documentError(targetElement, accessor + " has count " + std::to_string(count) +
                                                     ", not the " + expectedFrom + " count " +
                                                     std::to_string(*expected));
            }
        }
    }
    // The zeros for a kind that one target has and another lacks are floats of the vertex count,
    // whatever the given accessors' types: held to the limit of any accessor's elements.
    for (size_t k = 0; k < kinds; ++k) {
        const auto& [gltfName, vec4, zeroSize] = kTargetKinds[k];
        if (given[k] && lacking[k] && zeroSize > 0) {
            requireWithinAccessorLimit(element + " target " + std::to_string(*lacking[k]),
                                       *expected, zeroSize * 4,
                                       std::string("zeros for its missing ") + gltfName + ": ");
        }
    }
}

// The declared min and max of the position accessor under key, scaled when normalized; nothing
// (with the console line) when either is missing.
bool declaredRange(const kit::Map& attributes, const char* key, const std::string& element,
                   GLTFParser& parser, Vector3& min, Vector3& max) {
    const auto index = parser.readReference(attributes, key, "accessor", element);
    const std::string accessorElement = "accessor " + std::to_string(*index);
    const kit::Map& accessor = parser.definitionRef("accessor", *index);
    if (!readMinMax(accessor, accessorElement, min, max)) {
        kit::console::log(kMissingMinMax);
        return false;
    }
    if (isNormalized(accessor)) {
        const double scale = getNormalizedComponentScale(
                requireCount(accessor, "componentType", accessorElement));
        min.multiplyScalar(scale);
        max.multiplyScalar(scale);
    }
    return true;
}

} // namespace

void computeBounds(BufferGeometry& geometry, const kit::Map& primitiveDef, GLTFParser& parser) {
    const std::string element = "primitive";
    const kit::Map& attributes = mapOf(primitiveDef.find("attributes"), element, "attributes");
    Vector3 min, max;
    if (!isGiven(attributes, "POSITION") ||
        !declaredRange(attributes, "POSITION", element, parser, min, max)) {
        return;
    }
    Box3 box;
    box.set(min, max);

    if (isGiven(primitiveDef, "targets")) {
        Vector3 maxDisplacement(0, 0, 0);
        for (const kit::Value& target : readList(primitiveDef, "targets", element)) {
            const kit::Map& t = mapOf(&target, element, "targets");
            Vector3 lo, hi;
            if (!isGiven(t, "POSITION") ||
                !declaredRange(t, "POSITION", element + " target", parser, lo, hi)) {
                continue;
            }
            maxDisplacement.max(Vector3(std::max(std::fabs(lo.x), std::fabs(hi.x)),
                                        std::max(std::fabs(lo.y), std::fabs(hi.y)),
                                        std::max(std::fabs(lo.z), std::fabs(hi.z))));
        }
        box.expandByVector(maxDisplacement);
    }

    geometry.boundingBox = box;
    Vector3 center;
    box.getCenter(center);
    geometry.boundingSphere = Sphere(center, box.min.distanceTo(box.max) / 2);
}

kit::Future<std::shared_ptr<BufferGeometry>>
addMorphTargets(std::shared_ptr<BufferGeometry> geometry, kit::List targets, GLTFParser& parser) {
    const auto self = parser.shared_from_this();
    const std::string element = "primitive target";
    bool hasPosition = false, hasNormal = false, hasColor = false;
    for (const kit::Value& target : targets) {
        const kit::Map& t = mapOf(&target, element, "targets");
        const auto has = [&](const char* key) {
            const kit::Value* v = t.find(key);
            return v && !v->isAbsent();
        };
        hasPosition = hasPosition || has("POSITION");
        hasNormal = hasNormal || has("NORMAL");
        hasColor = hasColor || has("COLOR_0");
        if (hasPosition && hasNormal && hasColor) {
            break;
        }
    }
    if (!hasPosition && !hasNormal && !hasColor) {
        co_return geometry;
    }

    std::vector<BufferGeometry::AttributePtr> positions, normals, colors;
    const std::tuple<bool, const char*, std::vector<BufferGeometry::AttributePtr>*, int64_t>
            kinds[] = {{hasPosition, "POSITION", &positions, 3},
                       {hasNormal, "NORMAL", &normals, 3},
                       {hasColor, "COLOR_0", &colors, 4}};
    // The vertex count of the targets (checked equal for a primitive of a document).
    int64_t vertices = -1;
    for (const kit::Value& target : targets) {
        const kit::Map t = mapOf(&target, element, "targets");
        for (const auto& [seen, gltfName, list, zeroSize] : kinds) {
            if (!seen) {
                continue;
            }
            const kit::Value* v = t.find(gltfName);
            if (v && !v->isAbsent()) {
                list->push_back(co_await morphTargetOf(parser, *v, element));
                vertices = vertices < 0 ? list->back()->count() : vertices;
            } else {
                list->push_back(nullptr); // made zeros below
            }
        }
    }
    // A target that lacks a kind another has moves nothing of it: zeros, one attribute per kind
    // shared by every such target. A colour's zeros have four components, so that they add no
    // alpha either (a three-component colour target's texels carry an alpha of 1).
    for (const auto& [seen, gltfName, list, zeroSize] : kinds) {
        BufferGeometry::AttributePtr zeros;
        for (auto& attribute : *list) {
            if (!attribute) {
                if (!zeros) {
                    // Checked up front with the target named when the primitive is read; here for
                    // any other caller.
                    requireWithinAccessorLimit(
                            element, std::max<int64_t>(vertices, 0), zeroSize * 4,
                            std::string("zeros for a missing ") + gltfName + ": ");
                    zeros = std::make_shared<Float32BufferAttribute>(
                            std::make_shared<zgl::Float32Array>(std::max<int64_t>(vertices, 0) *
                                                                zeroSize),
                            zeroSize);
                }
                attribute = zeros;
            }
        }
    }
    if (hasPosition) {
        geometry->morphAttributes.set("position", std::move(positions));
    }
    if (hasNormal) {
        geometry->morphAttributes.set("normal", std::move(normals));
    }
    if (hasColor) {
        geometry->morphAttributes.set("color", std::move(colors));
    }
    geometry->morphTargetsRelative = true;
    co_return geometry;
}

namespace {

// addPrimitiveAttributes over a definition read in place: primitiveDef must outlive the future
// (the parser's document does).
kit::Future<std::shared_ptr<BufferGeometry>>
addPrimitiveAttributesOf(std::shared_ptr<BufferGeometry> geometry, const kit::Map& primitiveDef,
                         GLTFParser& parser, std::string primitiveElement) {
    const auto self = parser.shared_from_this();
    // Positions and targets that do not fit are refused before anything is read.
    checkPositionType(primitiveDef, parser, primitiveElement);
    if (isGiven(primitiveDef, "targets")) {
        checkMorphTargets(primitiveDef, parser, primitiveElement);
    }
    const std::string element = "primitive";
    const kit::Map& attributes = mapOf(primitiveDef.find("attributes"), element, "attributes");
    std::vector<std::string> existing;
    for (const auto& [name, attribute] : geometry->attributes) {
        existing.push_back(name);
    }
    for (const auto& [gltfName, value] : attributes) {
        const std::string name = geometryAttributeName(gltfName);
        if (std::find(existing.begin(), existing.end(), name) != existing.end()) {
            continue;
        }
        auto attribute = co_await accessorOf(parser, value, element);
        if (attribute) {
            geometry->setAttribute(name, std::move(attribute));
        }
    }
    if (const kit::Value* indices = primitiveDef.find("indices");
        indices && !indices->isAbsent() && !geometry->index) {
        const auto index = co_await accessorOf(parser, *indices, element);
        if (index) {
            geometry->setIndex(index);
        }
    }
    assignExtrasToUserData(*geometry->userData, primitiveDef);
    computeBounds(*geometry, primitiveDef, parser);
    if (isGiven(primitiveDef, "targets")) {
        co_return co_await addMorphTargets(geometry, readList(primitiveDef, "targets", element),
                                           parser);
    }
    co_return geometry;
}

} // namespace

kit::Future<std::shared_ptr<BufferGeometry>>
addPrimitiveAttributes(std::shared_ptr<BufferGeometry> geometry, kit::Map primitiveDef,
                       GLTFParser& parser, std::string element) {
    co_return co_await addPrimitiveAttributesOf(std::move(geometry), primitiveDef, parser,
                                                std::move(element));
}

kit::Future<std::vector<std::shared_ptr<BufferGeometry>>>
GLTFParser::loadGeometries(kit::List primitives) {
    co_return co_await loadGeometriesIn(primitives);
}

kit::Future<std::vector<std::shared_ptr<BufferGeometry>>>
GLTFParser::loadGeometriesIn(const kit::List& primitives, std::string meshElement) {
    const auto self = shared_from_this();
    std::vector<std::shared_ptr<BufferGeometry>> geometries;
    geometries.reserve(primitives.size());
    for (const kit::Value& primitive : primitives) {
        const std::string primitiveElement = (meshElement.empty() ? "" : meshElement + " ") +
                                             "primitive " + std::to_string(geometries.size());
        if (!primitive.isMap()) {
            documentError("primitive", "it is not an object");
        }
        const kit::Map& def = primitive.asMap();
        const std::string key = createPrimitiveKey(def);
        if (const auto* cached = primitiveCache.find(key)) {
            geometries.push_back(cached->promise);
            continue;
        }
        const kit::Map& ext = mapOf(def.find("extensions"), "primitive", "extensions");
        if (ext.contains(EXTENSIONS::KHR_DRACO_MESH_COMPRESSION)) {
            // No Draco decoder is ever registered: the loader refuses documents that declare it.
            throw kit::UnsupportedError("LIB3D.GLTFLoader: No DRACOLoader instance provided.");
        }
        auto geometry = co_await addPrimitiveAttributesOf(std::make_shared<BufferGeometry>(), def,
                                                          *this, primitiveElement);
        primitiveCache.set(key, PrimitiveCacheEntry{primitive, geometry});
        geometries.push_back(std::move(geometry));
    }
    co_return geometries;
}

void updateMorphTargets(Object3D& object, const kit::Map& meshDef) {
    if (auto* mesh = as<Mesh>(&object)) {
        mesh->updateMorphTargets();
    } else if (auto* line = as<Line>(&object)) {
        line->updateMorphTargets();
    } else if (auto* points = as<Points>(&object)) {
        points->updateMorphTargets();
    }
    auto& influences = object.morphTargetInfluences();
    if (const kit::Value* weights = meshDef.find("weights"); weights && weights->isList()) {
        const kit::List& list = weights->asList();
        // Weights beyond the influence list have no target to move: they are dropped.
        for (size_t i = 0; influences && i < list.size() && i < influences->size(); ++i) {
            if (!list[i].isNumber()) {
                documentError("mesh", "\"weights\" holds a value that is not a number");
            }
            (*influences)[i] = list[i].asDouble();
        }
    }
    const kit::Value* extras = meshDef.find("extras");
    if (!extras || !extras->isMap()) {
        return;
    }
    const kit::Value* names = extras->asMap().find("targetNames");
    if (!names || !names->isList()) {
        return;
    }
    const kit::List& list = names->asList();
    const size_t count = influences ? influences->size() : 0;
    if (list.size() != count) {
        kit::console::log("LIB3D.GLTFLoader: Invalid extras.targetNames length. Ignoring names.");
        return;
    }
    kit::Map dictionary;
    for (size_t i = 0; i < list.size(); ++i) {
        dictionary.set(list[i].isString() ? list[i].asString() : kit::valueText(list[i]),
                       static_cast<int64_t>(i));
    }
    object.morphTargetDictionary() = std::move(dictionary);
}

std::shared_ptr<BufferGeometry> toTrianglesDrawMode(const std::shared_ptr<BufferGeometry>& geometry,
                                                    int drawMode) {
    auto index = geometry->getIndex();
    if (!index) {
        const auto position = geometry->getAttribute("position");
        if (!position) {
            kit::console::log("LIB3D.GLTFLoader.toTrianglesDrawMode(): Undefined position "
                              "attribute. Processing not possible.");
            return geometry;
        }
        std::vector<double> indices(static_cast<size_t>(position->count()));
        for (size_t i = 0; i < indices.size(); ++i) {
            indices[i] = static_cast<double>(i);
        }
        geometry->setIndex(indices);
        index = geometry->getIndex();
    }

    const int64_t n = index->count() - 2;
    const auto at = [&](int64_t i) { return index->getX(i).value_or(0); };
    std::vector<double> triangles;
    triangles.reserve(n > 0 ? static_cast<size_t>(n) * 3 : 0);
    if (drawMode == 2) {
        for (int64_t i = 1; i <= n; ++i) {
            triangles.insert(triangles.end(), {at(0), at(i), at(i + 1)});
        }
    } else {
        for (int64_t i = 0; i < n; ++i) {
            if (i % 2 == 0) {
                triangles.insert(triangles.end(), {at(i), at(i + 1), at(i + 2)});
            } else {
                triangles.insert(triangles.end(), {at(i + 2), at(i + 1), at(i)});
            }
        }
    }
    if (static_cast<int64_t>(triangles.size() / 3) != n) {
        kit::console::log("LIB3D.GLTFLoader.toTrianglesDrawMode(): Unable to generate correct "
                          "amount of triangles.");
    }
    auto result = geometry->clone();
    result->setIndex(triangles);
    return result;
}

} // namespace lib3d::loaders
