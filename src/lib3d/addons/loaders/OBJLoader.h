#pragma once
// OBJLoader: reads a Wavefront OBJ text into a Group with one Mesh, LineSegments or Points per
// object of the file, each over its own non-indexed geometry. Material names go to a
// MaterialCreator when one is set (its materials are used as they are and shared); otherwise the
// loader makes plain default materials, shared within one parse.
//
// The text is read in one pass over string views: file-wide values go into flat lists, each corner
// of a face, line or point is kept as the indices of the values it names, and the build copies
// those values once into native float arrays of exactly the final size. Bad data ends the parse
// with one FormatError that names the line ("LIB3D.OBJLoader: line 12: ...").
//
// Ownership: the parse state lives for one parse; the group and everything in it belong to the
// caller. The creator is shared with the caller.
#include "kit/Future.h"
#include "kit/OrderedMap.h"
#include "lib3d/addons/loaders/detail/FlatList.h"
#include "lib3d/loaders/Loader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {
class Group;
class Material;
} // namespace lib3d

namespace lib3d::loaders {

class MaterialCreator;

using FloatList = detail::FlatList<float>;
using DoubleList = detail::FlatList<double>;
using IndexList = detail::FlatList<uint32_t>;

// One material range of an object: the vertices [groupStart, groupEnd) drawn with the named
// material.
struct ParseStateMaterial {
    std::optional<int64_t> index;
    std::string name;
    std::optional<std::string> mtllib;
    bool smooth = false;
    int64_t groupStart = 0;
    int64_t groupEnd = 0;
    int64_t groupCount = 0;
    std::optional<bool> inherited;

    // A fresh, open copy: same name, library and smoothing; range from 0, not inherited.
    ParseStateMaterial clone(int64_t index) const;
};

// The corners of one object, one entry per corner in each stream, naming the file-wide values they
// take; the build turns each stream into its attribute. The streams need not line up: "l" corners
// add positions (and texture corners) without normals, as the attributes then show.
struct ParseStateGeometry {
    enum class Type { Mesh, Line, Points };
    // Entries of the streams: an item of a file-wide list, or one of these marks.
    static constexpr uint32_t kItemMask = 0x7FFFFFFF;
    static constexpr uint32_t kLineCorner =
            0x80000000; // in `vertices`: a corner that is never coloured
    static constexpr uint32_t kFaceNormal = 0x80000000; // in `normals`: + the item of `faceNormals`
    static constexpr uint32_t kDefaultUV = 0xFFFFFFFF;  // in `uvs`: (0, 0)

    IndexList vertices;
    IndexList normals;
    IndexList uvs;
    // Three values per triangle that had no normal indices.
    FloatList faceNormals;
    // A corner was added while the file had colours: the attribute then holds each corner's vertex
    // colour (white for line corners).
    bool hasColors = false;
    bool hasUVIndices = false;
    // Mesh until an "l" line makes it Line or a "p" line Points.
    Type type = Type::Mesh;

    size_t cornerCount() const { return vertices.size(); }
};

class ParseStateObject {
public:
    ParseStateObject(std::string name, bool fromDeclaration)
        : name(std::move(name)), fromDeclaration(fromDeclaration) {}

    std::string name;
    bool fromDeclaration;
    std::vector<ParseStateMaterial> materials;
    ParseStateGeometry geometry;
    bool smooth = true;

    // The last material, or null.
    ParseStateMaterial* currentMaterial() {
        return materials.empty() ? nullptr : &materials.back();
    }
    // Closes the open range and starts a new one for `name`; returns it.
    ParseStateMaterial& startMaterial(std::string_view name,
                                      const std::vector<std::string>& libraries);
    // Closes the open range; with `end`, drops empty ranges (when there are several) and gives an
    // object without material one named "". Returns the material that was last before it ran.
    std::optional<ParseStateMaterial> _finalize(bool end);
};

// The state of one parse: the file-wide value lists and the objects.
class ParserState {
public:
    ParserState();
    // Keeps the big lists for the next parse on this thread (see OBJLoader.cpp).
    ~ParserState();
    ParserState(const ParserState&) = delete;
    ParserState& operator=(const ParserState&) = delete;

    std::vector<std::unique_ptr<ParseStateObject>> objects;
    ParseStateObject* object = nullptr;
    // Positions stay doubles for the face normals; the other values are only ever used as floats.
    DoubleList vertices;
    FloatList normals;
    // One colour per "v" line once any "v" line carried one: white for a vertex without its own,
    // so that a colour always belongs to its own vertex. Empty while no vertex has a colour.
    FloatList colors;
    FloatList uvs;
    kit::OrderedMap<std::string, std::shared_ptr<lib3d::Material>> materials;
    std::vector<std::string> libraries;

    void startObject(std::string_view name, std::optional<bool> fromDeclaration);
    void finalize();

    // Offsets into `vertices`, `normals` or `uvs` of an index text; a FormatError for text that is
    // no integer, for 0, and for an index naming a value not read yet.
    size_t parseVertexIndex(std::string_view text, size_t length) const;
    size_t parseNormalIndex(std::string_view text, size_t length) const;
    size_t parseUVIndex(std::string_view text, size_t length) const;

    // One triangle from index texts; texture and normal parts may be absent (nullopt) or empty.
    void addFace(std::string_view a, std::string_view b, std::string_view c,
                 std::optional<std::string_view> ua, std::optional<std::string_view> ub,
                 std::optional<std::string_view> uc, std::optional<std::string_view> na,
                 std::optional<std::string_view> nb, std::optional<std::string_view> nc);
    void addLineGeometry(const std::vector<std::string_view>& vertexIndices,
                         const std::vector<std::string_view>& textureIndices);
    void addPointGeometry(const std::vector<std::string_view>& vertexIndices);

    // Add corners naming values of the file-wide lists to the current object (arguments are
    // offsets into the lists, as the parse*Index functions give them).
    void addVertex(size_t a, size_t b, size_t c);
    void addVertexPoint(size_t a);
    void addVertexLine(size_t a);
    void addNormal(size_t a, size_t b, size_t c);
    void addFaceNormal(size_t a, size_t b, size_t c);
    void addUV(size_t a, size_t b, size_t c);
    void addDefaultUV();
    void addUVLine(size_t a);
    void addColor(size_t a, std::optional<size_t> b = std::nullopt,
                  std::optional<size_t> c = std::nullopt);

    // A "v" line's values: the position and, when given, its colour.
    void addFileVertex(double x, double y, double z);
    void addFileVertex(double x, double y, double z, double r, double g, double b);
};

class OBJLoader : public LoaderOf<OBJLoader> {
public:
    using OnLoad = std::function<void(const std::shared_ptr<lib3d::Group>&)>;

    explicit OBJLoader(std::shared_ptr<LoadingManager> manager = nullptr)
        : LoaderOf(std::move(manager)) {}

    std::shared_ptr<MaterialCreator> materialCreator;

    OBJLoader& setMaterials(std::shared_ptr<MaterialCreator> creator);

    // Reads `path` + url as text and parses it; onLoad receives the group. The result fails with
    // the read's or the parse's error (onLoad then does not run).
    kit::Future<std::shared_ptr<lib3d::Group>> load(std::string url, OnLoad onLoad);
    kit::Future<std::shared_ptr<lib3d::Group>> loadAsync(std::string url);

    // The group of the text; fails with the first fault of the text (FormatError) or a failure of
    // the creator. Everything up to the build runs before the first wait.
    kit::Future<std::shared_ptr<lib3d::Group>> parse(std::string_view text);

    // The two halves of parse, apart for measuring: the line loop, and the build of its state.
    static std::unique_ptr<ParserState> read(std::string_view text);
    static kit::Future<std::shared_ptr<lib3d::Group>>
    build(std::unique_ptr<ParserState> state, std::shared_ptr<MaterialCreator> creator);
};

} // namespace lib3d::loaders
