/*
 * Turns Wavefront OBJ text into a group of meshes, line segments and point clouds in two stages.
 * OBJLoader::read() cuts the text into logical lines and passes them to an ObjReader, which fills
 * the file-wide value lists and the corner streams of the current object in a ParserState. A
 * stream entry is an item number, plus mark bits where needed, and build() later expands the
 * streams into float attributes and pairs them with materials. Lines must be read in file order,
 * because an index is resolved against the lists as they stand at its line. Common "v", "vn", "vt"
 * and "f" lines go through fast readers that leave the state untouched when they give up, so a
 * general reader can start the line again.
 */
#include "lib3d/addons/loaders/OBJLoader.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Errors.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/detail/WavefrontText.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Console.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace lib3d::loaders {

using detail::parseDecimal;
using detail::parseInteger;
using detail::trim;
using detail::trimStart;
using zgl::detail::toFloat32;

namespace {

// A fault of one line; the line loop adds the prefix and the line number.
[[noreturn]] void fault(std::string text) {
    throw kit::FormatError(std::move(text));
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The item that an index names in a list of `count` items: counted from the start (1 is the
// first item) or, when negative, back from the last one read. False for 0 and for an index that
// names no item yet.
inline bool itemOf(int64_t index, size_t count, size_t& item) {
    // With five items, index 1 gives 0 and 5 gives 4; -1 gives 4 and -5 gives 0, while 6 and -6
    // fall outside the range and are refused.
    int64_t i = index > 0 ? index - 1 : index + static_cast<int64_t>(count);
    if (index == 0 || i < 0 || i >= static_cast<int64_t>(count)) {
        return false;
    }
    item = static_cast<size_t>(i);
    return true;
}

// Gives the offset of the item's first value in a flat list, not the item number. `length` counts
// values: with length 12 and stride 3 there are four items, so "-1" names item 3 and yields offset
// 9. Text that is no integer, zero, and an index beyond the items read so far all throw.
size_t resolveIndex(std::string_view text, size_t length, size_t stride, const char* kind) {
    int64_t i = 0;
    if (!parseInteger(text, i)) {
        fault(quoted(text) + " is not an index");
    }
    // Zero is caught ahead of itemOf(), which would refuse it too, so that the message can say why
    // it is wrong.
    if (i == 0) {
        fault(std::string(kind) + " index 0 names nothing (indices start at 1)");
    }
    size_t item = 0;
    if (!itemOf(i, length / stride, item)) {
        fault(std::string(kind) + " index " + std::string(text) + " names no " + kind +
              " read so far");
    }
    return item * stride;
}

// A part can be missing in two ways: no slash introduced it (nullopt), or nothing stands between
// the slashes, as with the texture part of "4//7" (an empty view). Both count as not given.
bool present(const std::optional<std::string_view>& part) {
    return part && !part->empty();
}

// Splits at single spaces, like a split on " ": empty tokens stay.
void splitAtSpaces(std::string_view text, std::vector<std::string_view>& out) {
    // `out` is a scratch list used again line after line. The tokens are views into `text`, so
    // they hold only as long as that text does.
    out.clear();
    size_t start = 0;
    while (true) {
        size_t space = text.find(' ', start);
        if (space == std::string_view::npos) {
            // The last piece is pushed even when empty, so an empty text gives one empty token and
            // not none. That is how a bare "l" or "p" reaches the empty-index fault of its reader.
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, space - start));
        start = space + 1;
    }
}

// The object or group name: after the statement letter and its white space, up to a carriage
// return, U+2028 or U+2029, trimmed.
std::string_view objectName(std::string_view line) {
    // No white space is required after the letter: "g wheel" and "gwheel" both give "wheel".
    std::string_view rest = trimStart(line.substr(1));
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\r') {
            rest = rest.substr(0, i);
            break;
        }
        // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9. The length test comes first
        // so that the two bytes after E2 are read only when they exist.
        if (rest[i] == '\xE2' && i + 2 < rest.size() && rest[i + 1] == '\x80' &&
            (rest[i + 2] == '\xA8' || rest[i + 2] == '\xA9')) {
            rest = rest.substr(0, i);
            break;
        }
    }
    return trim(rest);
}

} // namespace

// --- ParseStateMaterial, ParseStateObject ---

ParseStateMaterial ParseStateMaterial::clone(int64_t newIndex) const {
    // The copy keeps name, library and smoothing but gets an open range: a groupEnd of -1 is what
    // _finalize() looks for to close it. It starts at 0 because the copy is meant for a new
    // object, whose corner streams are still empty.
    return ParseStateMaterial{.index = newIndex,
                              .name = name,
                              .mtllib = mtllib,
                              .smooth = smooth,
                              .groupStart = 0,
                              .groupEnd = -1,
                              .groupCount = -1,
                              .inherited = false};
}

// Closes the current range and opens the next where that one ended, so the ranges of an object
// follow on without gaps. If "a" drew 6 corners, it becomes start 0, count 6, and the new material
// starts at 6. The returned reference points into `materials` and is void once that vector
// changes.
ParseStateMaterial& ParseStateObject::startMaterial(std::string_view materialName,
                                                    const std::vector<std::string>& libraries) {
    // This is a copy, not a pointer, because the erase below may remove the very material it
    // describes while its smoothing and end are still needed.
    std::optional<ParseStateMaterial> previous = _finalize(false);
    // A range that was inherited or never drew anything gives way to the new material.
    if (previous && (previous->inherited.value_or(false) || previous->groupCount < 1) &&
        previous->index && *previous->index >= 0 &&
        *previous->index < static_cast<int64_t>(materials.size())) {
        // Two "usemtl" lines in a row show the case: the first material has count 0 and is erased
        // from position 0, and the second then takes index 0 and the same start.
        materials.erase(materials.begin() + *previous->index);
    }
    // The index is the list size before the push, thus the position the material will have.
    // Without a previous material the range starts at 0, so corners drawn before the first
    // "usemtl" of an object fall to that first material.
    materials.push_back(
            ParseStateMaterial{.index = static_cast<int64_t>(materials.size()),
                               .name = std::string(materialName),
                               .mtllib = libraries.empty() ? std::string() : libraries.back(),
                               .smooth = previous ? previous->smooth : smooth,
                               .groupStart = previous ? previous->groupEnd : 0,
                               .groupEnd = -1,
                               .groupCount = -1,
                               .inherited = false});
    return materials.back();
}

// Closes the open range at the present corner count and returns a copy of the current material, or
// nothing if there is none. A range already closed keeps its numbers, so a second call does not
// stretch it. With `end` set, the material list is also brought into its final form for build().
std::optional<ParseStateMaterial> ParseStateObject::_finalize(bool end) {
    std::optional<ParseStateMaterial> last;
    if (ParseStateMaterial* current = currentMaterial()) {
        if (current->groupEnd == -1) {
            current->groupEnd = static_cast<int64_t>(geometry.cornerCount());
            current->groupCount = current->groupEnd - current->groupStart;
            current->inherited = false;
        }
        last = *current;
    }
    // A single material stays even if it drew nothing; only among several are the empty ones
    // dropped. The walk goes backwards so that an erase does not shift entries still to be
    // visited. The `index` fields of the survivors are not renumbered, so after this the position
    // in the list is what counts.
    if (end && materials.size() > 1) {
        for (size_t i = materials.size(); i-- > 0;) {
            if (materials[i].groupCount < 1) {
                materials.erase(materials.begin() + static_cast<ptrdiff_t>(i));
            }
        }
    }
    // This leaves a finished object with at least one material, which build() relies on when it
    // takes the first one. The unnamed fallback takes over the object's smoothing.
    if (end && materials.empty()) {
        ParseStateMaterial fallback;
        fallback.smooth = smooth;
        materials.push_back(std::move(fallback));
    }
    return last;
}

// --- ParserState ---

namespace {

// The lists of a finished parse, kept for the next parse on the same thread, so that a loader
// reading model after model writes into memory it already has instead of taking (and zeroing)
// fresh pages from the system each time. One set is kept, at most kMaxKeptBytes of it: the
// file-wide lists and the corner streams of the parse's largest object.
struct KeptLists {
    DoubleList vertices;
    FloatList normals;
    FloatList colors;
    FloatList uvs;
    IndexList cornerVertices;
    IndexList cornerNormals;
    IndexList cornerUVs;
    FloatList faceNormals;
};
// 128 shifted left by 20 is 134,217,728 bytes, or 128 MiB.
constexpr size_t kMaxKeptBytes = size_t{128} << 20;

// Set once the thread's slot is gone (a parse state may outlive it in a frame destroyed late).
thread_local bool keptSlotGone = false;
// The destructor records its own run in keptSlotGone. That flag is a plain bool without a
// destructor, so it can still be read on this thread after the slot has been destroyed, when
// touching the slot itself would be invalid.
struct KeptSlot {
    std::optional<KeptLists> lists;
    ~KeptSlot() { keptSlotGone = true; }
};
thread_local KeptSlot keptSlot;

template <class T>
void takeList(detail::FlatList<T>& to, detail::FlatList<T>& from) {
    // The move brings over the list with the values of the last parse still in it. They must be
    // cleared, or the first index of the new file would name an old item.
    to = std::move(from);
    to.clear();
}

template <class T>
size_t bytesOf(const detail::FlatList<T>& list) {
    // Capacity and not size is counted, because reserved memory is what keeping the list costs.
    return list.capacity() * sizeof(T);
}

} // namespace

ParserState::ParserState() {
    // The first object must exist before the kept lists are handed out, since four of them go into
    // its geometry. Being undeclared, it collects everything that comes before the first "o" or
    // "g" line.
    startObject("", false);
    if (!keptSlotGone && keptSlot.lists) {
        KeptLists& kept = *keptSlot.lists;
        ParseStateGeometry& geometry = object->geometry;
        takeList(vertices, kept.vertices);
        takeList(normals, kept.normals);
        takeList(colors, kept.colors);
        takeList(uvs, kept.uvs);
        takeList(geometry.vertices, kept.cornerVertices);
        takeList(geometry.normals, kept.cornerNormals);
        takeList(geometry.uvs, kept.cornerUVs);
        takeList(geometry.faceNormals, kept.faceNormals);
        // Emptying the slot marks the set as taken: a second state alive on this thread starts
        // with fresh lists, and whichever state is destroyed first can fill the slot again.
        keptSlot.lists.reset();
    }
}

// Gives the lists back to the thread's slot, unless the slot is gone or another state has already
// filled it. In those cases they are freed with the state.
ParserState::~ParserState() {
    if (keptSlotGone || keptSlot.lists) {
        return;
    }
    // One object's corner streams fit in the set, so the one with the most corners is chosen; on a
    // tie the earlier one stays.
    ParseStateObject* largest = nullptr;
    for (const auto& candidate : objects) {
        if (!largest || candidate->geometry.cornerCount() > largest->geometry.cornerCount()) {
            largest = candidate.get();
        }
    }
    size_t bytes = bytesOf(vertices) + bytesOf(normals) + bytesOf(colors) + bytesOf(uvs);
    if (largest) {
        const ParseStateGeometry& geometry = largest->geometry;
        bytes += bytesOf(geometry.vertices) + bytesOf(geometry.normals) + bytesOf(geometry.uvs) +
                 bytesOf(geometry.faceNormals);
    }
    // The limit applies to the set as a whole: beyond it nothing is kept, rather than a part of
    // the lists.
    if (bytes > kMaxKeptBytes) {
        return;
    }
    KeptLists& kept = keptSlot.lists.emplace();
    kept.vertices = std::move(vertices);
    kept.normals = std::move(normals);
    kept.colors = std::move(colors);
    kept.uvs = std::move(uvs);
    if (largest) {
        ParseStateGeometry& geometry = largest->geometry;
        kept.cornerVertices = std::move(geometry.vertices);
        kept.cornerNormals = std::move(geometry.normals);
        kept.cornerUVs = std::move(geometry.uvs);
        kept.faceNormals = std::move(geometry.faceNormals);
    }
}

// Makes a new current object, or names the first one in place. For a file with a face, "o A", a
// face and "o B", the first object is renamed to "A" and holds both faces, and only "o B" creates
// a second one. An omitted `fromDeclaration` counts as declared.
void ParserState::startObject(std::string_view name, std::optional<bool> fromDeclaration) {
    bool declared = fromDeclaration.value_or(true);
    // Only the object made with the state is undeclared: the first "o" or "g" line names it.
    if (object && !object->fromDeclaration) {
        object->name = std::string(name);
        object->fromDeclaration = declared;
        return;
    }
    // The current material is copied before _finalize(true), which may erase it from the old
    // object if it drew nothing. It would then be lost for the new object.
    std::optional<ParseStateMaterial> previous;
    if (object) {
        if (ParseStateMaterial* current = object->currentMaterial()) {
            previous = *current;
        }
        object->_finalize(true);
    }
    auto next = std::make_unique<ParseStateObject>(std::string(name), declared);
    // A "usemtl" stays in force across "o" and "g" lines, so a named material is carried over as
    // the first range of the new object. An unnamed one is not; such an object gets its fallback
    // from _finalize().
    if (previous && !previous->name.empty()) {
        ParseStateMaterial inherited = previous->clone(0);
        inherited.inherited = true;
        next->materials.push_back(std::move(inherited));
    }
    // `object` is a plain pointer to what `objects` owns. Each object has its own heap allocation,
    // so the pointer stays valid when the vector grows.
    object = next.get();
    objects.push_back(std::move(next));
}

// Closes the last object. The earlier ones were closed by startObject() when their successor
// began.
void ParserState::finalize() {
    if (object) {
        object->_finalize(true);
    }
}

// Like the two parsers below, this returns an offset in values, as the add methods expect, with
// `length` being the number of values and not of vertices.
size_t ParserState::parseVertexIndex(std::string_view text, size_t length) const {
    return resolveIndex(text, length, 3, "vertex");
}

size_t ParserState::parseNormalIndex(std::string_view text, size_t length) const {
    return resolveIndex(text, length, 3, "normal");
}

size_t ParserState::parseUVIndex(std::string_view text, size_t length) const {
    return resolveIndex(text, length, 2, "texture");
}

void ParserState::addFileVertex(double x, double y, double z) {
    vertices.push(x, y, z);
    // Once colours exist, every vertex has a slot: white for one without its own.
    if (!colors.empty()) {
        colors.push(1.0f, 1.0f, 1.0f);
    }
}

void ParserState::addFileVertex(double x, double y, double z, double r, double g, double b) {
    // The vertex goes in first, so size() - 3 is the number of colour values owed to the vertices
    // before it. If the third vertex is the first with a colour, the size is 9, six ones are
    // filled in, and its own colour follows as values 6 to 8.
    vertices.push(x, y, z);
    // The vertices read before the first colour are white.
    colors.extendTo(vertices.size() - 3, 1.0f);
    colors.push(toFloat32(r), toFloat32(g), toFloat32(b));
}

namespace {

using Geometry = ParseStateGeometry;

// The stream entry of an item. The marks need the top bit, so a list may hold 2^31 items (far
// beyond any memory that holds them as numbers).
inline uint32_t entryOfItem(size_t item) {
    if (item > Geometry::kItemMask) [[unlikely]] {
        throw std::length_error("LIB3D.OBJLoader: more values than corners can name");
    }
    return static_cast<uint32_t>(item);
}

// The stream entry of the item at `offset` in a list of `Stride` values per item.
template <size_t Stride>
uint32_t entry(size_t offset) {
    // The offset must be a multiple of Stride, as the index parsers return it: offset 9 in a list
    // of triples is item 3.
    return entryOfItem(offset / Stride);
}

} // namespace

// Takes value offsets and stores item numbers: offsets 0, 9 and 3 become the entries 0, 3 and 1.
// No coordinates are copied here; positionAttribute() looks them up at the end.
void ParserState::addVertex(size_t a, size_t b, size_t c) {
    uint32_t* out = object->geometry.vertices.grow(3);
    out[0] = entry<3>(a);
    out[1] = entry<3>(b);
    out[2] = entry<3>(c);
}

void ParserState::addVertexPoint(size_t a) {
    *object->geometry.vertices.grow(1) = entry<3>(a);
}

void ParserState::addVertexLine(size_t a) {
    *object->geometry.vertices.grow(1) = entry<3>(a) | Geometry::kLineCorner;
}

// These entries carry no mark and so name items of the file's own normals. Entries marked
// kFaceNormal name the computed normals of the object instead.
void ParserState::addNormal(size_t a, size_t b, size_t c) {
    uint32_t* out = object->geometry.normals.grow(3);
    out[0] = entry<3>(a);
    out[1] = entry<3>(b);
    out[2] = entry<3>(c);
}

// Works out one normal for a triangle whose face line gave none. The arguments are offsets into
// `vertices`. For A (0,0,0), B (1,0,0) and C (0,1,0), C - B is (-1,1,0) and A - B is (-1,0,0),
// which gives (0,0,1): corners that run counter-clockwise face the viewer.
void ParserState::addFaceNormal(size_t a, size_t b, size_t c) {
    const double* v = vertices.data();
    // (C - B) x (A - B), normalised; a degenerate triangle gives non-numbers.
    double cbx = v[c] - v[b], cby = v[c + 1] - v[b + 1], cbz = v[c + 2] - v[b + 2];
    double abx = v[a] - v[b], aby = v[a + 1] - v[b + 1], abz = v[a + 2] - v[b + 2];
    double x = cby * abz - cbz * aby;
    double y = cbz * abx - cbx * abz;
    double z = cbx * aby - cby * abx;
    double length = std::sqrt(x * x + y * y + z * z);
    Geometry& geometry = object->geometry;
    // The entry is taken before the push, when the size still gives the number the new normal will
    // have: with 6 values stored it is item 2. All three corners then share that one stored
    // normal.
    uint32_t face = entry<3>(geometry.faceNormals.size()) | Geometry::kFaceNormal;
    geometry.faceNormals.push(toFloat32(x / length), toFloat32(y / length), toFloat32(z / length));
    uint32_t* out = geometry.normals.grow(3);
    out[0] = out[1] = out[2] = face;
}

void ParserState::addUV(size_t a, size_t b, size_t c) {
    uint32_t* out = object->geometry.uvs.grow(3);
    out[0] = entry<2>(a);
    out[1] = entry<2>(b);
    out[2] = entry<2>(c);
}

// Placeholders keep the texture stream in step with the corner stream when faces with and without
// texture indices share an object. uvAttribute() writes them as (0, 0).
void ParserState::addDefaultUV() {
    uint32_t* out = object->geometry.uvs.grow(3);
    out[0] = out[1] = out[2] = Geometry::kDefaultUV;
}

void ParserState::addUVLine(size_t a) {
    *object->geometry.uvs.grow(1) = entry<2>(a);
}

// The second and third offsets are not read: as the colour list covers all vertices read so far or
// none, the first offset gives the answer for the whole triangle.
void ParserState::addColor(size_t a, std::optional<size_t>, std::optional<size_t>) {
    // File colours cover every vertex read so far or none (see `colors`). Once a corner is added
    // with colours, the object has them: each corner then shows its vertex's colour, which is
    // white for a vertex read before the first colour, and line corners are white.
    if (colors.size() > a) {
        object->geometry.hasColors = true;
    }
}

namespace {

// One corner of a face: the items it names.
struct Corner {
    // `uv` and `normal` mean something only when the face has those parts. 0 is also a valid item,
    // so users must go by the hasUV and hasNormal flags and not by the value.
    uint32_t vertex = 0;
    uint32_t uv = 0;
    uint32_t normal = 0;
};

// The corner entry of an index into a list of `count` items; false as for itemOf.
inline bool cornerItem(int64_t index, size_t count, uint32_t& entry) {
    size_t item = 0;
    if (!itemOf(index, count, item)) {
        return false;
    }
    entry = entryOfItem(item);
    return true;
}

// The parts of one corner as they stand in the line. The views point into that line and must not
// be used after it has been read.
struct CornerText {
    std::string_view vertex;
    std::optional<std::string_view> uv;
    std::optional<std::string_view> normal;
};

// "4" gives only a vertex, "4/2/7" gives all three parts, and "4//7" gives an empty texture part
// and normal 7. Whatever follows a third slash is dropped. Nothing is checked here; the parts may
// be empty or no numbers at all.
CornerText splitCorner(std::string_view token) {
    CornerText corner;
    size_t slash = token.find('/');
    corner.vertex = token.substr(0, slash);
    if (slash == std::string_view::npos) {
        return corner;
    }
    std::string_view rest = token.substr(slash + 1);
    size_t second = rest.find('/');
    corner.uv = rest.substr(0, second);
    if (second != std::string_view::npos) {
        std::string_view normal = rest.substr(second + 1);
        corner.normal = normal.substr(0, normal.find('/'));
    }
    return corner;
}

// Appends one triangle of resolved corners to the current object (what addVertex, addColor,
// addNormal or addFaceNormal, and addUV or addDefaultUV do, without offsets in between).
void addTriangle(ParserState& state, const Corner& a, const Corner& b, const Corner& c, bool hasUV,
                 bool hasNormal) {
    // All three streams grow by three entries per triangle, whichever branches are taken below.
    // Entry n of each stream must describe the same corner, because build() writes them as
    // parallel attributes.
    ParseStateGeometry& geometry = state.object->geometry;
    uint32_t* out = geometry.vertices.grow(3);
    out[0] = a.vertex;
    out[1] = b.vertex;
    out[2] = c.vertex;
    // One test for the whole triangle is enough, because a colour list that is not empty has a
    // slot for every vertex read so far.
    if (!state.colors.empty()) {
        geometry.hasColors = true;
    }
    if (hasNormal) {
        out = geometry.normals.grow(3);
        out[0] = a.normal;
        out[1] = b.normal;
        out[2] = c.normal;
    } else {
        // addFaceNormal() reads coordinates by value offset, so the item numbers are turned back
        // by the factor 3.
        state.addFaceNormal(size_t{a.vertex} * 3, size_t{b.vertex} * 3, size_t{c.vertex} * 3);
    }
    if (hasUV) {
        out = geometry.uvs.grow(3);
        out[0] = a.uv;
        out[1] = b.uv;
        out[2] = c.uv;
        geometry.hasUVIndices = true;
    } else {
        state.addDefaultUV();
    }
}

// The first corner sets the form of a face. A later corner that lacks a part is a fault, and since
// callers afterwards dereference that part without a test, this check must come first. An extra
// part is allowed and ignored: in "f 1 2/5 3" the 5 is not used.
void requireMatchingCorner(const CornerText& first, const CornerText& corner) {
    if (present(first.uv) && !present(corner.uv)) {
        fault("corner " + quoted(corner.vertex) +
              " lacks the texture index that the first corner has");
    }
    if (present(first.normal) && !present(corner.normal)) {
        fault("corner " + quoted(corner.vertex) +
              " lacks the normal index that the first corner has");
    }
}

// The line loop and its scratch lists, kept across lines so that reading allocates nothing per
// line once they have grown.
class ObjReader {
public:
    // Only a reference is held, so the state must outlive the reader. The current object is
    // fetched from the state anew each time, because "o" and "g" lines replace it.
    explicit ObjReader(ParserState& state) : state_(state) {}

    // The end of the memory around the current line that the number readers may load from.
    const char* readable = nullptr;

    // Decides by the first character where that is enough, then by whole keywords. Leading white
    // space is dropped first, so indented statements are read like others, and blank lines and
    // comments end here.
    void readLine(std::string_view line) {
        line = trimStart(line);
        if (line.empty() || line[0] == '#') {
            return;
        }
        switch (line[0]) {
            case 'v':
                // A false from the fast reader means that it added nothing, so the general reader
                // can take the line from the start without storing a value twice.
                if (!plainVertexData(line.data(), line.data() + line.size())) {
                    vertexData(line);
                }
                return;
            case 'f':
                if (!plainFace(line.data(), line.data() + line.size())) {
                    face(line);
                }
                return;
            case 'l':
                return lineStatement(line);
            case 'p':
                return pointStatement(line);
            case 'o':
            case 'g':
                return state_.startObject(objectName(line), std::nullopt);
            default:
                break;
        }
        // The blank is part of the keyword: a bare "usemtl" does not match and ends in the warning
        // for unexpected lines.
        if (line.starts_with("usemtl ")) {
            state_.object->startMaterial(trim(line.substr(7)), state_.libraries);
        } else if (line.starts_with("mtllib ")) {
            // The names pile up in file order. startMaterial() notes the latest one with each
            // material it starts.
            state_.libraries.emplace_back(trim(line.substr(7)));
        } else if (line.starts_with("usemap ")) {
            lib3d::console::warn("LIB3D.OBJLoader: Rendering identifier \"usemap\" not supported. "
                                 "Textures must be defined in MTL files.");
        } else if (line[0] == 's') {
            smoothing(line);
        } else if (line != "0") {
            lib3d::console::warn("LIB3D.OBJLoader: Unexpected line: " + quoted(line));
        }
    }

private:
    static double number(std::string_view token) {
        double value = 0;
        if (!parseDecimal(token, value)) {
            fault(quoted(token) + " is not a number");
        }
        return value;
    }

    // Fast paths for the common shapes of "v", "vn", "vt" and "f" lines (ASCII, spaces or tabs
    // between plain numbers, every corner of a face in the first one's form). They give what the
    // general readers below give; anything else, faults included, is left to those (false), which
    // then also word the error.
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    static const char* skipBlanks(const char* p, const char* end) {
        while (p < end && isBlank(*p)) {
            ++p;
        }
        return p;
    }

    // Reads `count` numbers separated by blanks after the keyword; the rest must be blank.
    [[gnu::always_inline]] bool plainNumbers(const char* p, const char* end, double* out,
                                             int count) const {
        // A blank is demanded before each number, which also settles where the keyword ends: in
        // "vp 1 2" the character after "v" is a "p", so the line is refused here and later ignored
        // by vertexData(). A further number fails the final test, and that sends coloured vertices
        // to the general reader.
        for (int i = 0; i < count; ++i) {
            if (p == end || !isBlank(*p)) {
                return false;
            }
            p = detail::scanDecimal(skipBlanks(p, end), end, out[i], readable);
            if (p == nullptr) {
                return false;
            }
        }
        return skipBlanks(p, end) == end;
    }

    // The numbers are collected in `n` and pushed only once the whole line has been accepted, so a
    // line given up halfway leaves no stray values in the lists.
    bool plainVertexData(const char* p, const char* end) {
        double n[3];
        if (end - p > 2 && p[1] == 'n') {
            if (!plainNumbers(p + 2, end, n, 3)) {
                return false;
            }
            state_.normals.push(toFloat32(n[0]), toFloat32(n[1]), toFloat32(n[2]));
            return true;
        }
        if (end - p > 2 && p[1] == 't') {
            if (!plainNumbers(p + 2, end, n, 2)) {
                return false;
            }
            state_.uvs.push(toFloat32(n[0]), toFloat32(n[1]));
            return true;
        }
        if (!plainNumbers(p + 1, end, n, 3)) {
            return false;
        }
        state_.addFileVertex(n[0], n[1], n[2]);
        return true;
    }

    // A plain decimal index at `at` (at most 18 digits, so that it cannot overflow); false for
    // anything else.
    [[gnu::always_inline]] bool plainIndex(const char*& at, const char* end, int64_t& value) const {
        const char* p = at;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) {
            ++p;
        }
        const char* start = p;
        uint64_t v = 0;
        // A very long run of digits may wrap around in `v`. That is harmless for an unsigned
        // number, as the length test discards the result.
        p = detail::addDigits(p, end, readable, v);
        if (p == start || p - start > 18) {
            return false; // no digit, or long enough to overflow: the general reader decides
        }
        value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
        at = p;
        return true;
    }

    // Resolves all corners into the scratch list first and adds triangles only at the end. Giving
    // up at any corner therefore leaves the object as it was.
    bool plainFace(const char* p, const char* end) {
        ++p;
        corners_.clear();
        bool hasUV = false;
        bool hasNormal = false;
        // The counts can be taken once for the line, since a face adds nothing to the file-wide
        // lists. An index of -1 thus means the same item at each corner.
        const size_t vertexCount = state_.vertices.size() / 3;
        const size_t uvCount = state_.uvs.size() / 2;
        const size_t normalCount = state_.normals.size() / 3;
        while (true) {
            // After a corner only a blank or the end may follow, so "1/2/3/4" or a letter behind a
            // number goes to the general reader.
            if (p < end && !isBlank(*p)) {
                return false;
            }
            p = skipBlanks(p, end);
            if (p == end) {
                break;
            }
            Corner corner;
            int64_t index = 0;
            if (!plainIndex(p, end, index) || !cornerItem(index, vertexCount, corner.vertex)) {
                return false;
            }
            bool uv = false;
            bool normal = false;
            if (p < end && *p == '/') {
                ++p;
                // In "4//7" the second slash follows at once and the texture part counts as
                // absent, and so it does in "4/" at the end of the line. This agrees with
                // present() in the general reader.
                if (p < end && *p != '/') {
                    if (!plainIndex(p, end, index) || !cornerItem(index, uvCount, corner.uv)) {
                        return false;
                    }
                    uv = true;
                }
                if (p < end && *p == '/') {
                    ++p;
                    if (!plainIndex(p, end, index) ||
                        !cornerItem(index, normalCount, corner.normal)) {
                        return false;
                    }
                    normal = true;
                }
            }
            // The first corner fixes the form for the rest. A differing corner is left to face(),
            // which knows whether to ignore an extra part or to report a missing one.
            if (corners_.empty()) {
                hasUV = uv;
                hasNormal = normal;
            } else if (uv != hasUV || normal != hasNormal) {
                return false;
            }
            corners_.push_back(corner);
        }
        // Too few corners are left to face() as well: it faults on none and passes over one or
        // two.
        if (corners_.size() < 3) {
            return false;
        }
        // Splits the polygon into a fan around its first corner: five corners give (0,1,2),
        // (0,2,3) and (0,3,4), so n corners give n - 2 triangles. The winding of the face is kept
        // in each.
        for (size_t k = 1; k + 1 < corners_.size(); ++k) {
            addTriangle(state_, corners_[0], corners_[k], corners_[k + 1], hasUV, hasNormal);
        }
        return true;
    }

    void vertexData(std::string_view line) {
        detail::WhiteSpaceSplitter split(line);
        // Seven slots hold the longest form in use: the keyword, three coordinates and three
        // colour values. Further tokens are counted but not stored.
        std::string_view tokens[7];
        size_t count = 0;
        std::string_view token;
        while (split.next(token)) {
            if (count < 7) {
                tokens[count] = token;
            }
            ++count;
        }
        std::string_view kind = tokens[0];
        if (kind == "v") {
            if (count < 4) {
                fault("\"v\" needs three numbers");
            }
            double x = number(tokens[1]), y = number(tokens[2]), z = number(tokens[3]);
            // A colour needs all three of its values. A line with one or two numbers after the
            // coordinates is read as a plain vertex, and those numbers are neither used nor
            // checked.
            if (count >= 7) {
                state_.addFileVertex(x, y, z, number(tokens[4]), number(tokens[5]),
                                     number(tokens[6]));
            } else {
                state_.addFileVertex(x, y, z);
            }
        } else if (kind == "vn") {
            if (count < 4) {
                fault("\"vn\" needs three numbers");
            }
            double x = number(tokens[1]), y = number(tokens[2]), z = number(tokens[3]);
            state_.normals.push(toFloat32(x), toFloat32(y), toFloat32(z));
        } else if (kind == "vt") {
            if (count < 3) {
                fault("\"vt\" needs two numbers");
            }
            double u = number(tokens[1]), v = number(tokens[2]);
            state_.uvs.push(toFloat32(u), toFloat32(v));
        }
        // Any other "v..." statement ("vp") is ignored.
    }

    // Reads any face, including those plainFace() gave up on, and words their faults. It runs in
    // passes: split the corners, check that they match, resolve the indices, then add the
    // triangles, so a faulty face adds none.
    void face(std::string_view line) {
        texts_.clear();
        detail::WhiteSpaceSplitter split(trim(line.substr(1)));
        std::string_view token;
        while (split.next(token)) {
            if (!token.empty()) {
                texts_.push_back(splitCorner(token));
            }
        }
        if (texts_.empty()) {
            fault("\"f\" without a vertex");
        }
        // One or two corners enclose no area and are passed over without a fault. Their indices
        // are not resolved, so a wrong one goes unreported.
        if (texts_.size() < 3) {
            return;
        }
        const CornerText& first = texts_[0];
        bool hasUV = present(first.uv);
        bool hasNormal = present(first.normal);
        for (size_t i = 1; i < texts_.size(); ++i) {
            requireMatchingCorner(first, texts_[i]);
        }
        // Resolution depends only on the lengths of the lists, which a face does not change, so
        // each corner is resolved once however many triangles share it.
        corners_.resize(texts_.size());
        // Vertices come first, then normals, then texture indices, so a face with several wrong
        // indices reports the vertex. The list may still hold parts left by another face;
        // addTriangle() does not read those, as it goes by the flags.
        for (size_t i = 0; i < texts_.size(); ++i) {
            corners_[i].vertex =
                    entry<3>(state_.parseVertexIndex(texts_[i].vertex, state_.vertices.size()));
        }
        if (hasNormal) {
            for (size_t i = 0; i < texts_.size(); ++i) {
                corners_[i].normal =
                        entry<3>(state_.parseNormalIndex(*texts_[i].normal, state_.normals.size()));
            }
        }
        if (hasUV) {
            for (size_t i = 0; i < texts_.size(); ++i) {
                corners_[i].uv = entry<2>(state_.parseUVIndex(*texts_[i].uv, state_.uvs.size()));
            }
        }
        for (size_t k = 1; k + 1 < corners_.size(); ++k) {
            addTriangle(state_, corners_[0], corners_[k], corners_[k + 1], hasUV, hasNormal);
        }
    }

    void lineStatement(std::string_view line) {
        splitAtSpaces(trim(line.substr(1)), tokens_);
        vertexTexts_.clear();
        uvTexts_.clear();
        // One slash anywhere in the line means that all its indices must have one. "l 1/4 2/5"
        // fills the vertex list with 1 and 2 and the texture list with 4 and 5.
        bool slashes = line.find('/') != std::string_view::npos;
        for (std::string_view token : tokens_) {
            if (token.empty()) {
                fault("empty index in \"l\" (two spaces in a row)");
            }
            if (!slashes) {
                vertexTexts_.push_back(token);
                continue;
            }
            size_t slash = token.find('/');
            if (slash == std::string_view::npos) {
                fault("\"l\" index " + quoted(token) + " lacks the \"/\" of the others");
            }
            std::string_view vertex = token.substr(0, slash);
            std::string_view rest = token.substr(slash + 1);
            std::string_view uv = rest.substr(0, rest.find('/'));
            // Either side of the slash may be empty and is then left out, so the two lists can
            // differ in length.
            if (!vertex.empty()) {
                vertexTexts_.push_back(vertex);
            }
            if (!uv.empty()) {
                uvTexts_.push_back(uv);
            }
        }
        state_.addLineGeometry(vertexTexts_, uvTexts_);
    }

    void pointStatement(std::string_view line) {
        splitAtSpaces(trim(line.substr(1)), tokens_);
        // All tokens are looked at before a point is added, so an empty one leaves the object
        // unchanged.
        for (std::string_view token : tokens_) {
            if (token.empty()) {
                fault("empty index in \"p\" (two spaces in a row)");
            }
        }
        state_.addPointGeometry(tokens_);
    }

    void smoothing(std::string_view line) {
        splitAtSpaces(line, tokens_);
        // "s 0" and "s off" in any letter case turn smoothing off; "s 1", any other value and a
        // bare "s" turn it on. Setting bit 0x20 makes an ASCII capital a small letter, so "OFF"
        // matches too.
        bool smooth = true;
        if (tokens_.size() >= 2) {
            std::string_view value = trim(tokens_[1]);
            bool off = value == "0" || (value.size() == 3 && (value[0] | 0x20) == 'o' &&
                                        (value[1] | 0x20) == 'f' && (value[2] | 0x20) == 'f');
            smooth = !off;
        }
        // The object's flag serves materials started when there is none before them. A material
        // already in use has its own flag, so it is set as well, and it then holds for the whole
        // range, including faces drawn earlier in it.
        state_.object->smooth = smooth;
        if (ParseStateMaterial* material = state_.object->currentMaterial()) {
            material->smooth = smooth;
        }
    }

    ParserState& state_;
    // Scratch space, refilled by each statement before it is read. The views in these lists point
    // into the line being read and are stale once that line is done.
    std::vector<CornerText> texts_;
    std::vector<Corner> corners_;
    std::vector<std::string_view> tokens_;
    std::vector<std::string_view> vertexTexts_;
    std::vector<std::string_view> uvTexts_;
};

} // namespace

// Adds a single triangle from index texts, under the same rules as a face line: the first corner
// decides which parts are used, and the checks come before the optionals are dereferenced.
void ParserState::addFace(std::string_view a, std::string_view b, std::string_view c,
                          std::optional<std::string_view> ua, std::optional<std::string_view> ub,
                          std::optional<std::string_view> uc, std::optional<std::string_view> na,
                          std::optional<std::string_view> nb, std::optional<std::string_view> nc) {
    CornerText first{a, ua, na};
    requireMatchingCorner(first, CornerText{b, ub, nb});
    requireMatchingCorner(first, CornerText{c, uc, nc});
    bool hasUV = present(ua);
    bool hasNormal = present(na);
    Corner corners[3];
    std::string_view vertexTexts[3] = {a, b, c};
    std::optional<std::string_view> uvTexts[3] = {ua, ub, uc};
    std::optional<std::string_view> normalTexts[3] = {na, nb, nc};
    for (int i = 0; i < 3; ++i) {
        corners[i].vertex = entry<3>(parseVertexIndex(vertexTexts[i], vertices.size()));
        if (hasNormal) {
            corners[i].normal = entry<3>(parseNormalIndex(*normalTexts[i], normals.size()));
        }
        if (hasUV) {
            corners[i].uv = entry<2>(parseUVIndex(*uvTexts[i], uvs.size()));
        }
    }
    addTriangle(*this, corners[0], corners[1], corners[2], hasUV, hasNormal);
}

void ParserState::addLineGeometry(const std::vector<std::string_view>& vertexIndices,
                                  const std::vector<std::string_view>& textureIndices) {
    // The type belongs to the whole object and build() makes one kind of drawable from it. Faces
    // do not set it back, so an object that has both faces and lines is built as lines.
    object->geometry.type = ParseStateGeometry::Type::Line;
    size_t vertexLength = vertices.size();
    for (std::string_view text : vertexIndices) {
        addVertexLine(parseVertexIndex(text, vertexLength));
    }
    size_t uvLength = uvs.size();
    for (std::string_view text : textureIndices) {
        addUVLine(parseUVIndex(text, uvLength));
    }
}

void ParserState::addPointGeometry(const std::vector<std::string_view>& vertexIndices) {
    object->geometry.type = ParseStateGeometry::Type::Points;
    size_t vertexLength = vertices.size();
    // Each point gets one corner, and addColor() after it lets the object show vertex colours if
    // the file has any. No normals or texture entries are added for points.
    for (std::string_view text : vertexIndices) {
        size_t offset = parseVertexIndex(text, vertexLength);
        addVertexPoint(offset);
        addColor(offset);
    }
}

// --- OBJLoader ---

OBJLoader& OBJLoader::setMaterials(std::shared_ptr<MaterialCreator> creator) {
    // build() is given its own copy of this pointer, so a new creator does not affect a build
    // already under way.
    materialCreator = std::move(creator);
    return *this;
}

// Reads the whole text into a fresh state. Names and libraries are copied into strings there, so
// the result holds no view into `text` and may outlive it.
std::unique_ptr<ParserState> OBJLoader::read(std::string_view text) {
    auto state = std::make_unique<ParserState>();
    ObjReader reader(*state);
    std::string joined; // a line continued with a backslash, rebuilt here
    const char* p = text.data();
    const char* const end = p + text.size();
    int64_t lineNumber = 0;
    // One physical line from p: [p, stop) without its line feed, and a carriage return before the
    // line feed belongs to the line feed. Returns whether a line feed ended it.
    auto nextLine = [&](const char*& start, const char*& stop) {
        // Within a continuation this can be called with p at the end. The search then covers no
        // bytes and finds nothing, which gives an empty last line.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        start = p;
        stop = nl ? nl : end;
        if (nl && stop > start && stop[-1] == '\r') {
            --stop;
        }
        p = nl ? nl + 1 : end;
        ++lineNumber;
        return nl != nullptr;
    };
    while (p < end) {
        const char* start;
        const char* stop;
        bool hasNewline = nextLine(start, stop);
        int64_t firstLine = lineNumber;
        std::string_view line(start, static_cast<size_t>(stop - start));
        reader.readable = end;
        // Both parts are joined with nothing between them, so a blank must stand before the
        // backslash or at the start of the next line to keep two numbers apart. A backslash at the
        // very end of the text, without a line feed, continues nothing and stays in the line.
        if (hasNewline && stop > start && stop[-1] == '\\') {
            // A backslash before the line feed joins the next line to this one.
            joined.assign(start, stop - 1);
            while (true) {
                bool moreNewline = nextLine(start, stop);
                if (moreNewline && stop > start && stop[-1] == '\\') {
                    joined.append(start, stop - 1);
                    continue;
                }
                joined.append(start, stop);
                break;
            }
            // The view and the limit are taken only after the last append, because growing the
            // string may move its memory.
            line = joined;
            reader.readable = joined.data() + joined.size();
        }
        // Format faults get the line number here. Other exceptions, such as the length error of
        // entryOfItem(), pass through unchanged.
        try {
            reader.readLine(line);
        } catch (const kit::FormatError& error) {
            throw kit::FormatError("LIB3D.OBJLoader: line " + std::to_string(firstLine) + ": " +
                                   error.what());
        }
    }
    return state;
}

namespace {

using Float32Attribute = std::shared_ptr<lib3d::Float32BufferAttribute>;

// A float attribute of `count` items of `itemSize`, filled by fill(out) in place.
template <class Fill>
Float32Attribute attribute(size_t count, int64_t itemSize, Fill fill) {
    // The array has count * itemSize floats, and fill() must write all of them through the pointer
    // it gets.
    auto array = std::make_shared<zgl::Float32Array>(static_cast<int64_t>(count) * itemSize);
    fill(array->data());
    return std::make_shared<lib3d::Float32BufferAttribute>(std::move(array), itemSize);
}

// The value lists of the file, as the corner streams name them.
Float32Attribute positionAttribute(const Geometry& geometry, const ParserState& state) {
    return attribute(geometry.vertices.size(), 3, [&](float* out) {
        const double* values = state.vertices.data();
        for (uint32_t corner : geometry.vertices.span()) {
            // The mask removes the line mark, which would otherwise be taken as part of the item
            // number. Coordinates stay doubles up to this point, so face normals are computed from
            // unrounded values.
            const double* v = values + size_t{corner & Geometry::kItemMask} * 3;
            out[0] = toFloat32(v[0]);
            out[1] = toFloat32(v[1]);
            out[2] = toFloat32(v[2]);
            out += 3;
        }
    });
}

// Three floats per corner of the stream, from where pick(corner) points.
template <class Pick>
Float32Attribute gather3(const IndexList& corners, Pick pick) {
    return attribute(corners.size(), 3, [&](float* out) {
        for (uint32_t corner : corners.span()) {
            const float* v = pick(corner);
            out[0] = v[0];
            out[1] = v[1];
            out[2] = v[2];
            out += 3;
        }
    });
}

Float32Attribute normalAttribute(const Geometry& geometry, const ParserState& state) {
    const float* values = state.normals.data();
    const float* faces = geometry.faceNormals.data();
    return gather3(geometry.normals, [&](uint32_t corner) {
        size_t item = corner & Geometry::kItemMask;
        // The mark chooses the list and the rest of the entry the item: a marked 2 reads floats 6
        // to 8 of the object's face normals, and an unmarked 2 reads the same place in the file's
        // normals.
        return (corner & Geometry::kFaceNormal ? faces : values) + item * 3;
    });
}

Float32Attribute colorAttribute(const Geometry& geometry, const ParserState& state) {
    static constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
    const float* values = state.colors.data();
    return gather3(geometry.vertices, [&](uint32_t corner) {
        // Line corners are white whatever their vertex has. An entry without that mark is a plain
        // item number, so no mask is needed.
        return corner & Geometry::kLineCorner ? kWhite : values + size_t{corner} * 3;
    });
}

Float32Attribute uvAttribute(const Geometry& geometry, const ParserState& state) {
    return attribute(geometry.uvs.size(), 2, [&](float* out) {
        const float* values = state.uvs.data();
        for (uint32_t corner : geometry.uvs.span()) {
            // The placeholder is a whole value and not a mark bit, so it is compared as such, and
            // before the entry is used as an index.
            if (corner == Geometry::kDefaultUV) {
                out[0] = out[1] = 0.0f;
            } else {
                out[0] = values[size_t{corner} * 2];
                out[1] = values[size_t{corner} * 2 + 1];
            }
            out += 2;
        }
    });
}

// A float attribute of a whole value list.
Float32Attribute listAttribute(const FloatList& list) {
    return attribute(list.size() / 3, 3,
                     [&](float* out) { std::copy(list.data(), list.data() + list.size(), out); });
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Builds the scene objects from a finished parse. State and creator are taken by value so that the
// coroutine owns them while it waits for materials; the attributes of later objects are still read
// from the state after such a wait.
kit::Future<std::shared_ptr<lib3d::Group>>
OBJLoader::build(std::unique_ptr<ParserState> state, std::shared_ptr<MaterialCreator> creator) {
    using Type = ParseStateGeometry::Type;
    // This has to come first. It closes the last object's open range, whose count would otherwise
    // still be -1, and gives an object without a material its fallback.
    state->finalize();
    auto container = std::make_shared<lib3d::Group>();

    // One object without corners means that no face, line or point was drawn. Such a file becomes
    // a cloud of its vertices below, or an empty group if it has none.
    bool isFirstObjectEmpty =
            state->objects.size() == 1 && state->objects[0]->geometry.vertices.empty();
    if (!isFirstObjectEmpty) {
        for (const auto& object : state->objects) {
            const ParseStateGeometry& geometry = object->geometry;
            // A name with nothing drawn under it leaves no empty mesh in the group.
            if (geometry.vertices.empty()) {
                continue;
            }
            bool isLine = geometry.type == Type::Line;
            bool isPoints = geometry.type == Type::Points;
            bool hasVertexColors = false;

            auto buffergeometry = std::make_shared<lib3d::BufferGeometry>();
            buffergeometry->setAttribute("position", positionAttribute(geometry, *state));
            if (!geometry.normals.empty()) {
                buffergeometry->setAttribute("normal", normalAttribute(geometry, *state));
            }
            if (geometry.hasColors) {
                hasVertexColors = true;
                buffergeometry->setAttribute("color", colorAttribute(geometry, *state));
            }
            // If no face had a texture index, the stream holds nothing but placeholders and the
            // attribute is left out.
            if (geometry.hasUVIndices) {
                buffergeometry->setAttribute("uv", uvAttribute(geometry, *state));
            }

            std::vector<std::shared_ptr<lib3d::Material>> createdMaterials;
            for (const ParseStateMaterial& sourceMaterial : object->materials) {
                // Smoothing and vertex colours are set on the material itself, so one name may
                // need several materials. "wood_true_false" and "wood_false_false" are kept apart,
                // while ranges with the same key share one, across objects too.
                std::string materialHash = sourceMaterial.name + "_" +
                                           boolText(sourceMaterial.smooth) + "_" +
                                           boolText(hasVertexColors);
                std::shared_ptr<lib3d::Material> material;
                if (auto* known = state->materials.find(materialHash)) {
                    material = *known;
                }
                // With a creator, its answer replaces a material found above. If the answer is
                // null, a default one is made further down.
                if (creator) {
                    material = co_await creator->create(sourceMaterial.name);
                    if (isLine && material && !as<lib3d::LineBasicMaterial>(material)) {
                        auto lineMaterial = std::make_shared<lib3d::LineBasicMaterial>();
                        // The qualified call copies just the fields of the base class, as the
                        // source is not a line material. The creator's own material is left
                        // unchanged, and the colour is copied by value so that the two do not
                        // share it.
                        lineMaterial->Material::copy(*material);
                        lineMaterial->color->copy(*material->color);
                        material = lineMaterial;
                    } else if (isPoints && material && !as<lib3d::PointsMaterial>(material)) {
                        auto pointMaterial = std::make_shared<lib3d::PointsMaterial>(
                                kit::Map{{"size", 10}, {"sizeAttenuation", false}});
                        pointMaterial->Material::copy(*material);
                        pointMaterial->color->copy(*material->color);
                        // Unlike the colour, the texture is shared with the creator's material.
                        pointMaterial->map = material->map;
                        material = pointMaterial;
                    }
                }
                if (!material) {
                    if (isLine) {
                        material = std::make_shared<lib3d::LineBasicMaterial>();
                    } else if (isPoints) {
                        material = std::make_shared<lib3d::PointsMaterial>(
                                kit::Map{{"size", 1}, {"sizeAttenuation", false}});
                    } else {
                        material = std::make_shared<lib3d::MeshPhongMaterial>();
                    }
                    material->name = sourceMaterial.name;
                    material->flatShading = !sourceMaterial.smooth;
                    material->vertexColors = hasVertexColors;
                    // Only materials made here are stored for reuse. Those that come from the
                    // creator are asked for again with each range.
                    state->materials.set(materialHash, material);
                }
                createdMaterials.push_back(std::move(material));
            }

            kit::Value materialValue;
            // Several materials need groups to say which corners each one draws: ranges of 6 and 3
            // corners become (0, 6, material 0) and (6, 3, material 1). A single material covers
            // the whole geometry without a group.
            if (createdMaterials.size() > 1) {
                kit::List list;
                for (size_t j = 0; j < object->materials.size(); ++j) {
                    const ParseStateMaterial& sourceMaterial = object->materials[j];
                    // The material is named by its position j, not by sourceMaterial.index, since
                    // _finalize() may have erased entries before it. createdMaterials was filled
                    // in the same order, so j fits both lists.
                    buffergeometry->addGroup(sourceMaterial.groupStart, sourceMaterial.groupCount,
                                             static_cast<int64_t>(j));
                    list.emplace_back(createdMaterials[j]);
                }
                materialValue = kit::Value(std::move(list));
            } else {
                materialValue = kit::Value(createdMaterials.front());
            }

            std::shared_ptr<lib3d::Object3D> mesh;
            if (isLine) {
                mesh = std::make_shared<lib3d::LineSegments>(buffergeometry, materialValue);
            } else if (isPoints) {
                mesh = std::make_shared<lib3d::Points>(buffergeometry, materialValue);
            } else {
                mesh = std::make_shared<lib3d::Mesh>(buffergeometry, materialValue);
            }
            mesh->name = object->name;
            container->add(mesh);
        }
    } else if (!state->vertices.empty()) {
        // A file of vertices only: one point cloud of them all.
        auto material = std::make_shared<lib3d::PointsMaterial>(
                kit::Map{{"size", 1}, {"sizeAttenuation", false}});
        auto buffergeometry = std::make_shared<lib3d::BufferGeometry>();
        buffergeometry->setAttribute("position",
                                     std::make_shared<lib3d::Float32BufferAttribute>(
                                             zgl::Float32Array::from(state->vertices.span()), 3));
        // Here the file's lists are used whole, without corner streams. The colour list, if there
        // is one, has as many values as the vertex list, so item n of both belongs to the same
        // vertex.
        if (!state->colors.empty()) {
            buffergeometry->setAttribute("color", listAttribute(state->colors));
            material->vertexColors = true;
        }
        container->add(std::make_shared<lib3d::Points>(buffergeometry, kit::Value(material)));
    }
    co_return container;
}

kit::Future<std::shared_ptr<lib3d::Group>> OBJLoader::loadAsync(std::string url) {
    // Everything taken from the loader is copied before the first wait.
    FileLoader fileLoader(manager);
    fileLoader.setPath(path);
    fileLoader.requestHeader = requestHeader;
    fileLoader.withCredentials = withCredentials;
    std::shared_ptr<MaterialCreator> creator = materialCreator;
    LoadedData data = co_await fileLoader.loadAsync(url);
    // The text is read in full before build() starts, and the state keeps copies of what it needs
    // from it.
    co_return co_await build(read(data.text()), std::move(creator));
}

kit::Future<std::shared_ptr<lib3d::Group>> OBJLoader::load(std::string url, OnLoad onLoad) {
    // If loading or reading fails, the exception leaves at this wait and onLoad is not called. The
    // caller then learns of it through the future alone.
    std::shared_ptr<lib3d::Group> group = co_await loadAsync(std::move(url));
    if (onLoad) {
        onLoad(group);
    }
    co_return group;
}

kit::Future<std::shared_ptr<lib3d::Group>> OBJLoader::parse(std::string_view text) {
    // Read before the coroutine starts, so that the text need not outlive the call.
    std::unique_ptr<ParserState> state;
    // This function is not a coroutine, so an exception from read() would reach the caller
    // directly. It is turned into a failed future so that faults in the text arrive the same way
    // as faults while building.
    try {
        state = read(text);
    } catch (...) {
        kit::Completer<std::shared_ptr<lib3d::Group>> failed;
        failed.completeError(std::current_exception());
        return failed.future();
    }
    return build(std::move(state), materialCreator);
}

} // namespace lib3d::loaders
