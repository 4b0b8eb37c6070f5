/*
 * Turns a program's flat list of active uniforms into a tree and sends values down it. The
 * constructor splits each reported name into path parts; the inner parts become shared structure
 * nodes and the last one a leaf, which looks up its setter by GL type while it is being built. A
 * value enters at a top-level node by name, and structure nodes hand their children the matching
 * members until leaves are reached. The upload functions pair nodes with the uniform records of
 * the same name, and binding does those lookups ahead so that a bound list uploads without them.
 */
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include "kit/Errors.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/renderers/webgl/UniformStruct.h"
#include "lib3d/renderers/webgl/WebGLUniformSetters.h"

#include <charconv>

namespace lib3d {

std::string uniformIdText(const UniformId& id) {
    if (const auto* index = std::get_if<int64_t>(&id)) {
        return std::to_string(*index);
    }
    return std::get<std::string>(id);
}

// The map and the sequence share ownership of the node, the map for lookup by id and the sequence
// for visiting in insertion order. A second node with the same id would replace the first in the
// map but leave both in the sequence.
void WebGLUniform::addUniform(std::shared_ptr<WebGLUniformsHelper> node) {
    map[node->id] = node;
    seq.push_back(std::move(node));
}

WebGLUniformsHelper* WebGLUniform::find(const UniformId& id) const {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
}

LeafUniform::LeafUniform(UniformId id, zgl::ActiveInfo info, int32_t location)
    : WebGLUniformsHelper(std::move(id)), activeInfo(std::move(info)) {
    this->location = location;
}

SingleUniform::SingleUniform(UniformId id, zgl::ActiveInfo info, int32_t location)
    : LeafUniform(std::move(id), std::move(info), location) {
    // The parameters were moved into the base by now, so the setter is chosen from the members.
    setter_ = getSingularSetter(this->id, activeInfo);
}

PureArrayUniform::PureArrayUniform(UniformId id, zgl::ActiveInfo info, int32_t location)
    : LeafUniform(std::move(id), std::move(info), location) {
    setter_ = getPureArraySetter(activeInfo);
    // A type without an array setter fails here, while the tree is built, rather than at the first
    // upload.
    if (!setter_) {
        throw kit::StateError("getPureArraySetter name: " + activeInfo.name +
                              " type: " + std::to_string(activeInfo.type) + " has no setter ");
    }
    // For an array, GL reports the number of elements here, not of floats.
    size = activeInfo.size;
}

namespace {

// Calls `use` with the value of child `id` of a structure value: a map's or a structure record's
// member by name, a list's element by index. A map without the member gives null (a sampler then
// binds its empty texture).
template <class Use>
void withMember(const kit::Value& value, const UniformId& id, Use use) {
    const auto* index = std::get_if<int64_t>(&id);
    if (value.isList()) {
        const kit::List& list = value.asList();
        if (!index) {
            throw kit::TypeError("uniform structure member " + uniformIdText(id) +
                                 " read from a list");
        }
        // The indexes come from the program's active uniforms, so a list must reach the highest
        // active one: with children 0 to 3, a list of 3 throws at child 3.
        if (*index < 0 || static_cast<size_t>(*index) >= list.size()) {
            throw kit::RangeError("uniform array element " + std::to_string(*index) +
                                  " of a list of " + std::to_string(list.size()));
        }
        use(list[static_cast<size_t>(*index)]);
        return;
    }
    if (index) {
        throw kit::notSubtypeError(value.typeName(), "List");
    }
    const std::string& name = std::get<std::string>(id);
    if (value.isMap()) {
        const kit::Value* member = value.asMap().find(name);
        use(member ? *member : kit::Value());
        return;
    }
    if (auto record = value.get<UniformStruct>()) {
        use(record->member(name));
        return;
    }
    throw kit::notSubtypeError(value.typeName(), "Map");
}

// One match of the path grammar: a run of word characters (the id), an optional "]" after it
// (the id was an array index) and an optional "[" or "." (the subscript that follows).
struct PathPart {
    size_t idStart = 0;
    size_t idEnd = 0;
    bool index = false;
    char subscript = 0;
    size_t end = 0;
};

bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The next match at or after `from`; none when no word character follows.
std::optional<PathPart> nextPart(std::string_view path, size_t from) {
    // Skips what separates two parts, such as the leftover bracket or dot, so parsing may start
    // anywhere between them.
    size_t i = from;
    while (i < path.size() && !isWord(path[i])) {
        ++i;
    }
    if (i == path.size()) {
        return std::nullopt;
    }
    PathPart part;
    part.idStart = i;
    while (i < path.size() && isWord(path[i])) {
        ++i;
    }
    part.idEnd = i;
    if (i < path.size() && path[i] == ']') {
        part.index = true;
        ++i;
    }
    if (i < path.size() && (path[i] == '[' || path[i] == '.')) {
        part.subscript = path[i];
        ++i;
    }
    part.end = i;
    return part;
}

UniformId idOf(std::string_view path, const PathPart& part) {
    const std::string_view text = path.substr(part.idStart, part.idEnd - part.idStart);
    if (!part.index) {
        return std::string(text);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse stops at the first non-digit without an error, so the end is compared too: "1a"
    // would otherwise pass as 1. A number too large for 64 bits sets the error.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw kit::FormatError("uniform array index is not a decimal integer: " +
                               std::string(text));
    }
    return value;
}

} // namespace

// Walks the active children, not the value, so extra map members or list elements are ignored. If
// a child throws, the ones before it have already been set.
void StructuredUniform::setValue(zgl::GlContext& gl, const kit::Value& value,
                                 WebGLTextures* textures) {
    for (const auto& child : seq) {
        withMember(value, child->id,
                   [&](const kit::Value& member) { child->setValue(gl, member, textures); });
    }
}

// Adds one active uniform below the root. "lights[0].color" gives the structure "lights", inside
// it the structure 0 (an integer id), and inside that the leaf "color"; a later
// "lights[0].position" reuses both structures. A name without word characters adds nothing.
void parseUniform(const zgl::ActiveInfo& activeInfo, int32_t location, WebGLUniform& root) {
    const std::string_view path = activeInfo.name;
    WebGLUniform* container = &root;
    size_t from = 0;
    while (auto part = nextPart(path, from)) {
        UniformId id = idOf(path, *part);
        if (!part->subscript) {
            container->addUniform(
                    std::make_shared<SingleUniform>(std::move(id), activeInfo, location));
            return;
        }
        // True when just one character and the closing bracket remain, as in "bones[0]": the part
        // ends at 6 and the path has 8 characters. The leaf's id is then "bones", without the
        // index. In "lights[0].color" the part ends at 7 of 15, so it becomes a structure.
        if (part->subscript == '[' && part->end + 2 == path.size()) {
            container->addUniform(
                    std::make_shared<PureArrayUniform>(std::move(id), activeInfo, location));
            return;
        }
        WebGLUniformsHelper* existing = container->find(id);
        auto* next = dynamic_cast<StructuredUniform*>(existing);
        if (!next) {
            if (existing) {
                // A leaf under this id already: GL never reports such a pair.
                return;
            }
            auto made = std::make_shared<StructuredUniform>(std::move(id));
            next = made.get();
            // The raw pointer taken before the move stays valid, since the container now owns the
            // node.
            container->addUniform(std::move(made));
        }
        container = next;
        from = part->end;
    }
}

// Needs a linked program, as GL has no uniform locations before that. The order in which GL lists
// the uniforms becomes the order of the top-level sequence, a structure standing where its first
// member appeared.
WebGLUniforms::WebGLUniforms(std::shared_ptr<zgl::GlContext> context, uint32_t programName)
    : gl(std::move(context)), program(programName) {
    const int32_t n = gl->getProgramParameter(program, zgl::GlContext::ACTIVE_UNIFORMS);
    for (int32_t i = 0; i < n; ++i) {
        const zgl::ActiveInfo info = gl->getActiveUniform(program, static_cast<uint32_t>(i));
        const int32_t location = gl->getUniformLocation(program, info.name);
        parseUniform(info, location, *this);
    }
}

// A name the program has no active uniform for is silently ignored, so callers may set values that
// a shader does not use.
void WebGLUniforms::setValue(zgl::GlContext& context, std::string_view name,
                             const kit::Value& value, WebGLTextures* textures) {
    if (WebGLUniformsHelper* node = find(std::string(name))) {
        node->setValue(context, value, textures);
    }
}

// Does nothing when the object has no matrix under the name, which leaves the uniform at its
// previous value.
void WebGLUniforms::setOptional(zgl::GlContext& context, Object3D& object,
                                const std::string& name) {
    if (std::shared_ptr<math::Matrix4> value = object.getValue(name)) {
        setValue(context, name, kit::Value(std::move(value)));
    }
}

namespace {

// One node's part of an upload.
void uploadRecord(zgl::GlContext& gl, WebGLUniformsHelper& node, const Uniform* record,
                  WebGLTextures* textures) {
    // A missing record is an error, unlike an unknown name in setValue; filtering with
    // seqWithValue or bind first drops the nodes whose name has no entry.
    if (!record) {
        throw kit::StateError("upload: no uniform record for " + uniformIdText(node.id));
    }
    // The flag is read but not reset here, so a record marked false stays skipped until its owner
    // changes it.
    if (record->needsUpdate == false) {
        return;
    }
    node.setValue(gl, record->value, textures);
}

} // namespace

// Looks the records up by name on each call. A node with an integer id can have no record and
// therefore throws.
void WebGLUniforms::upload(zgl::GlContext& gl, const UniformSeq& seq, const Uniforms& values,
                           WebGLTextures* textures) {
    for (const auto& u : seq) {
        const auto* name = std::get_if<std::string>(&u->id);
        const std::shared_ptr<Uniform>* record = name ? values.find(*name) : nullptr;
        uploadRecord(gl, *u, record ? record->get() : nullptr, textures);
    }
}

void WebGLUniforms::upload(zgl::GlContext& gl, const BoundUniforms& list, WebGLTextures* textures) {
    for (const BoundUniform& u : list) {
        uploadRecord(gl, *u.node, u.record, textures);
    }
}

// Keeps the order of the sequence and drops nodes without an entry in the values.
UniformSeq WebGLUniforms::seqWithValue(const UniformSeq& seq, const Uniforms& values) {
    UniformSeq out;
    for (BoundUniform& bound : bind(seq, values)) {
        out.push_back(std::move(bound.node));
    }
    return out;
}

// The list holds plain pointers to the records, so these must outlive it. A record replaced in the
// values later is not noticed: bind again, or the old one is still used.
BoundUniforms WebGLUniforms::bind(const UniformSeq& seq, const Uniforms& values) {
    BoundUniforms out;
    for (const auto& u : seq) {
        const auto* name = std::get_if<std::string>(&u->id);
        // Tests for the entry, not for what it holds: an entry with a null record is kept and
        // makes the upload throw.
        if (const std::shared_ptr<Uniform>* record = name ? values.find(*name) : nullptr) {
            out.push_back({u, record->get()});
        }
    }
    return out;
}

} // namespace lib3d
