// Small documents through the scene builders: primitives into geometries (keys, sharing, bounds,
// morph targets, strip and fan orders), meshes and their kinds, nodes, hierarchies, skins and
// cameras, with the faults the loader refuses.
#include "GltfDocument.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/loaders/gltf/GLTFGeometry.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/raycast/Raycaster.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace gltftest;
using lib3d::BufferGeometry;
using lib3d::Object3D;
using loadertest::errorText;
namespace gl = lib3d::loaders;

// The tests build a small document, load it and then look at single objects of it. load and
// loadError both replace the shared parser, and node and mesh ask whichever parser was put there
// last, so a call to one of the two lookups belongs after the load it inspects. Objects taken from
// an earlier parser stay usable through their own shared pointers.
class GLTFSceneTest : public GltfFixture {
protected:
    // A triangle: positions (accessor 0, with min/max), normals (1), a 16-bit index (2).
    GltfDocument triangle() {
        // The order of these calls fixes the accessor numbers that the JSON in the tests writes by
        // hand: positions 0, normals 1, index 2. A test that adds data to this document therefore
        // starts at accessor 3. Inserting a call here would shift every such number without any
        // compile error.
        GltfDocument d;
        d.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,0,0],"max":[1,1,0])");
        // All three normals point along +z, which tells them apart from the morph normals that
        // tests add later. No min/max is passed, as the bounds are taken from POSITION accessors.
        d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
        d.ushorts({0, 1, 2, 0});
        return d;
    }

    // The loaded parse result of the document; a test failure when it fails.
    kit::Map load(const std::string& json) {
        // The parser goes into the member before parsing, so that later node and mesh lookups read
        // the same caches the load filled. Documents without scenes also load here; their meshes
        // are then built when a test asks for them.
        parser = parserOf(json);
        return valueOf(parser->parse());
    }
    // The error of loading the document ("" when it loads).
    std::string loadError(const std::string& json) {
        // The parser is kept even when the load fails or is expected to. A case that turns out to
        // load can go straight on to node(0) to inspect the result, as the index and morph target
        // tests do.
        parser = parserOf(json);
        return errorText(valueOfOrError(parser));
    }
    // Resolves through the parser's own dependency lookup, so what comes back is the object the
    // scene uses. For a mesh that several nodes share this is the node's copy, while mesh() gives
    // the object the copies were made from.
    std::shared_ptr<Object3D> node(int64_t index) {
        return dependency(*parser, "node", index).as<Object3D>();
    }
    // A mesh with one primitive comes back as that drawable object itself, and one with several as
    // a Group with a child for each primitive. The tests therefore read either geometry directly
    // or children() first, depending on the document.
    std::shared_ptr<Object3D> mesh(int64_t index) {
        return dependency(*parser, "mesh", index).as<Object3D>();
    }

    // Null until load, loadError or a test's own assignment sets it; the lookups above dereference
    // it without a check.
    std::shared_ptr<GLTFParser> parser;
};

// Reads the index as plain numbers, so that lists of any integer width compare with one expected
// vector. The geometry must have an index, since the pointer is not checked; an index with no
// entries gives an empty vector.
std::vector<double> indexOf(const BufferGeometry& g) {
    std::vector<double> out;
    for (int64_t i = 0; i < g.index->count(); ++i) {
        out.push_back(*g.index->getX(i));
    }
    return out;
}

// --- Geometry ----------------------------------------------------------------------------------

TEST_F(GLTFSceneTest, PrimitiveAndAttributeKeys) {
    // A key is the index accessor, the attributes as name:accessor; pairs, the mode and, when
    // present, the targets in brackets. What is absent reads "null", so a primitive without
    // indices differs from one using accessor 0. Names are sorted, so document order does not
    // matter. In the surrogate case U+1F600 starts with the unit D83D, below FF61, although its
    // UTF-8 bytes sort the other way round. The compressed case takes its view and attribute
    // numbers from the extension: POSITION is 1 there, not 0.
    const struct {
        const char* primitive;
        const char* key;
    } cases[] = {
            {R"({"attributes":{"POSITION":0}})", "null:POSITION:0;:null"},
            {R"({"attributes":{"TEXCOORD_0":2,"POSITION":0,"NORMAL":1},"indices":3,"mode":4})",
             "3:NORMAL:1;POSITION:0;TEXCOORD_0:2;:4"},
            {R"({"attributes":{},"indices":3.0})", "3::null"},
            // UTF-16 order: a surrogate pair (U+1F600) sorts before U+FF61.
            {"{\"attributes\":{\"\xEF\xBD\xA1\":1,\"\xF0\x9F\x98\x80\":2}}",
             "null:\xF0\x9F\x98\x80:2;\xEF\xBD\xA1:1;:null"},
            {R"({"attributes":{"POSITION":0},"targets":[{"POSITION":3},{"NORMAL":4,"POSITION":5}]})",
             "null:POSITION:0;:null:targets:[POSITION:3;][NORMAL:4;POSITION:5;]"},
            {R"({"attributes":{"POSITION":0},"targets":[]})", "null:POSITION:0;:null:targets:"},
            // The separators and the escape inside a name are escaped: no name can end an entry,
            // a target or the attributes early.
            {R"({"attributes":{"NORMAL:1;POSITION":0}})", "null:NORMAL\\:1\\;POSITION:0;:null"},
            {R"({"attributes":{"POSITION":0},"targets":[{"POSITION":1,"_a:4;][POSITION":2}]})",
             "null:POSITION:0;:null:targets:[POSITION:1;_a\\:4\\;\\]\\[POSITION:2;]"},
            {R"({"attributes":{"a\\":0}})", "null:a\\\\:0;:null"},
            {R"({"attributes":{"POSITION":0},"extensions":{"KHR_draco_mesh_compression":
                {"bufferView":5,"attributes":{"POSITION":1}}}})",
             "draco:5:null:POSITION:1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primitive);
        // The key is worked out from the parsed JSON alone, so these primitives may name accessors
        // that exist nowhere and no document has to be loaded.
        EXPECT_EQ(gl::createPrimitiveKey(kit::parseJson(c.primitive).asMap()), c.key);
    }
}

// Five primitives over two meshes come down to three geometries. The first two and the one in the
// second mesh have equal attributes, index and mode; the material is left out of the comparison.
// The one with mode 1 and the one with TEXCOORD_2 make the other two.
TEST_F(GLTFSceneTest, EqualPrimitivesShareOneGeometry) {
    GltfDocument d = triangle();
    load(d.json(R"("materials":[{},{}],"meshes":[
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":0},
                       {"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":1},
                       {"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"mode":1},
                       {"attributes":{"POSITION":0,"TEXCOORD_2":1}}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2}]}])"));
    // Four primitives make mesh 0 a Group, so they are its children in document order. Mesh 1 has
    // one primitive and carries its geometry itself.
    const auto first = mesh(0)->children();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0]->geometry, first[1]->geometry);
    // A shared geometry must not bring a shared material with it: materials 0 and 1 are equal
    // empty definitions, yet they stay two objects.
    EXPECT_NE(first[0]->material.identity(), first[1]->material.identity());
    EXPECT_EQ(mesh(1)->geometry, first[0]->geometry);
    // Another mode is another geometry over the same attribute objects.
    EXPECT_NE(first[2]->geometry, first[0]->geometry);
    // The accessor, not the primitive, owns the attribute object. Two geometries over accessor 0
    // thus hold the same positions, and the data is not duplicated for the second mode.
    EXPECT_EQ(first[2]->geometry->getAttribute("position"),
              first[0]->geometry->getAttribute("position"));
    // An attribute the loader has no own name for is kept under its lower-case name instead of
    // being dropped.
    EXPECT_TRUE(first[3]->geometry->getAttribute("texcoord_2"));
    // Counts distinct keys after both meshes were built, so a second entry for the geometry the
    // meshes share would show up here as 4.
    EXPECT_EQ(parser->primitiveCache.size(), 3u);
}

// Calls the conversion directly with hand-made geometries. Its modes are 1 for a strip and 2 for a
// fan, not the glTF numbers 5 and 6. In a strip each second triangle is turned round to keep the
// winding: 10 to 14 gives 10 11 12, then 13 12 11, then 12 13 14. The fan repeats its first
// vertex: 10 11 12, 10 12 13, 10 13 14.
TEST_F(GLTFSceneTest, StripsAndFansBecomeTriangleLists) {
    // One capture runs through the whole test. It has to be empty after the valid cases, and the
    // two messages compared at the end then come from the two degenerate calls alone.
    kit::ConsoleCapture console;
    // The positions stay zero because just their count matters here. An empty list means no index
    // at all, which makes the conversion number the vertices itself. The indices start at 10 in
    // two cases so that an index value cannot be mistaken for its place in the list, hence the 15
    // vertices.
    const auto geometry = [](std::vector<double> index, int64_t vertices) {
        auto g = std::make_shared<BufferGeometry>();
        g->setAttribute("position", std::make_shared<lib3d::Float32BufferAttribute>(
                                            std::make_shared<zgl::Float32Array>(vertices * 3), 3));
        if (!index.empty()) {
            g->setIndex(index);
        }
        return g;
    };
    const struct {
        std::vector<double> index;
        int64_t vertices;
        int mode;
        std::vector<double> triangles;
    } cases[] = {
            {{10, 11, 12, 13, 14}, 15, 1, {10, 11, 12, 13, 12, 11, 12, 13, 14}},
            {{10, 11, 12, 13, 14}, 15, 2, {10, 11, 12, 10, 12, 13, 10, 13, 14}},
            {{}, 4, 1, {0, 1, 2, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        const auto g = geometry(c.index, c.vertices);
        const auto result = gl::toTrianglesDrawMode(g, c.mode);
        // A converted geometry has to be a new object: the one passed in may be cached and shared
        // by primitives drawn in another mode.
        EXPECT_NE(result, g);
        EXPECT_EQ(indexOf(*result), c.triangles);
        // The given geometry keeps (or gains) a plain index.
        EXPECT_EQ(g->index->count(), static_cast<int64_t>(c.index.empty() ? 4 : c.index.size()));
    }
    EXPECT_TRUE(console.lines().empty());

    // A strip of n entries holds n - 2 triangles, so a single entry holds none. The result is
    // still a new geometry with an index, an empty one, and the mismatch is reported instead of
    // thrown.
    const auto one = gl::toTrianglesDrawMode(geometry({7}, 8), 1);
    EXPECT_EQ(one->index->count(), 0);
    // With neither index nor positions there is nothing to number. The same object comes back
    // unchanged, and callers have to be ready for a result that is no copy.
    const auto none = std::make_shared<BufferGeometry>();
    EXPECT_EQ(gl::toTrianglesDrawMode(none, 2), none);
    // The lines appear in the order of the two calls above, so swapping those calls would break
    // this comparison.
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                      "LIB3D.GLTFLoader.toTrianglesDrawMode(): Unable to generate correct amount "
                      "of triangles.",
                      "LIB3D.GLTFLoader.toTrianglesDrawMode(): Undefined position attribute. "
                      "Processing not possible."}));
}

// Strips and fans over every kind of data a triangle list can hold: 32-bit indices, quantized
// (8- and 16-bit) attributes and interleaved ones. The conversion's copy keeps each kind.
TEST_F(GLTFSceneTest, StripsAndFansOverEveryKindOfData) {
    // Copies the elements as they lie in memory, so the offsets further down follow from the
    // element sizes: twelve int16 values take 24 bytes, twelve int8 values 12, four uint32 values
    // 16 and sixteen floats 64.
    const auto bytesOf = [](const auto& values) {
        return std::string(reinterpret_cast<const char*>(values.data()),
                           values.size() * sizeof(values[0]));
    };
    // Four parts follow one another without gaps, and the views in the JSON repeat these offsets.
    // The last part is records of four floats: a texture coordinate that matches the vertex's x
    // and y, then 9, 9 for the second set. Reading the wrong half of a record is therefore visible
    // in the value.
    const std::string data =
            bytesOf(std::vector<int16_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +        // 0..23
            bytesOf(std::vector<int8_t>{0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127}) + // 24..35
            bytesOf(std::vector<uint32_t>{0, 1, 2, 3}) +                               // 36..51
            floatsBytes({0, 0, 9, 9, 1, 0, 9, 9, 0, 1, 9, 9, 1, 1, 9, 9});             // 52..115
    // The last two accessors look into the same view with a stride of 16 bytes, one at offset 0
    // and one at 8. That makes them interleaved attributes over one buffer. The other three have
    // no stride and are packed.
    const std::string json =
            document(data,
                     R"([{"buffer":0,"byteLength":24},{"buffer":0,"byteOffset":24,"byteLength":12},
                {"buffer":0,"byteOffset":36,"byteLength":16},
                {"buffer":0,"byteOffset":52,"byteLength":64,"byteStride":16}])",
                     R"([{"bufferView":0,"componentType":5122,"count":4,"type":"VEC3",
                 "min":[0,0,0],"max":[1,1,0]},
                {"bufferView":1,"componentType":5120,"normalized":true,"count":4,"type":"VEC3"},
                {"bufferView":2,"componentType":5125,"count":4,"type":"SCALAR"},
                {"bufferView":3,"componentType":5126,"count":4,"type":"VEC2"},
                {"bufferView":3,"byteOffset":8,"componentType":5126,"count":4,"type":"VEC2"}])");
    // Left open after the index on purpose: the text ends in a comma, and each use below adds its
    // own mode and the closing brace.
    const std::string primitive =
            R"({"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":3,"TEXCOORD_1":4},"indices":2,)";
    kit::ConsoleCapture console;
    // The finished document ends in a closing brace. It is cut off here so that the meshes can be
    // added as another member, and the appended text closes the object again.
    load(json.substr(0, json.size() - 1) + R"(,"meshes":[{"primitives":[)" + primitive +
         R"("mode":5}]},{"primitives":[)" + primitive + R"("mode":6}]}]})");
    // The strip comes first and the fan second, in the order of the meshes. Over 0 1 2 3 the
    // second triangle is 3 2 1 for the strip and 0 2 3 for the fan.
    const std::vector<double> expected[] = {{0, 1, 2, 3, 2, 1}, {0, 1, 2, 0, 2, 3}};
    for (int64_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto g = mesh(i)->geometry;
        EXPECT_EQ(indexOf(*g), expected[i]);
        EXPECT_EQ(g->getAttribute("position")->type, "Int16BufferAttribute");
        // Vertex 3 is (1, 1, 0) as 16-bit integers. The value is read without scaling, because
        // this accessor is not normalized.
        EXPECT_EQ(g->getAttribute("position")->getX(3), 1.0);
        const auto normal = g->getAttribute("normal");
        EXPECT_EQ(normal->type, "Int8BufferAttribute");
        // The normalized flag and the stored integers have to survive together: getZ gives the raw
        // 127, and the flag is what tells a user of the attribute to read it as 1. Losing the flag
        // in the copy would make the normals 127 times too long.
        EXPECT_TRUE(normal->normalized);
        EXPECT_EQ(normal->getZ(2), 127.0);
        const auto uv = g->getAttribute("uv");
        const auto uv2 = g->getAttribute("uv2");
        // The comparison of the underlying buffers below has a meaning for interleaved attributes
        // alone, so the test stops here if either is not.
        ASSERT_TRUE(uv->isInterleaved() && uv2->isInterleaved());
        EXPECT_EQ(uv->data(), uv2->data()) << "the copy's views share one buffer";
        // Vertex 2 has the coordinate (0, 1), and the second set holds 9 throughout. Both checks
        // together show that the copy kept the two offsets within a record apart.
        EXPECT_EQ(uv->getY(2), 1.0);
        EXPECT_EQ(uv2->getX(3), 9.0);
    }
    // The message is evaluated just when the check fails, and then there is a first line to show.
    // front() is not called on an empty list.
    EXPECT_TRUE(console.lines().empty()) << console.lines().front();
}

// Box and sphere are set at load from the accessors' min/max, without a pass over the vertices. A
// normalized accessor is scaled to its real range first, and morph targets widen the box by the
// furthest they can move a vertex on each axis. Without min/max on POSITION there is no box, and
// it is left for later computation.
TEST_F(GLTFSceneTest, BoundsComeFromTheDeclaredMinAndMax) {
    kit::ConsoleCapture console;
    GltfDocument d;
    // Two corner vertices as 16-bit values. The declared maximum 65535 stands for 65535 / 65535 =
    // 1, so the box has to come out as the unit cube.
    d.ushorts({0, 0, 0, 65535, 65535, 65535}, "VEC3",
              R"(,"normalized":true,"min":[0,0,0],"max":[65535,65535,65535])");
    d.floats({-1, -1, -1, 1, 1, 1}, "VEC3", R"(,"min":[-1,-1,-1],"max":[1,1,1])");
    d.floats({-0.5, 0, 0, 0.2, 0, 0}, "VEC3", R"(,"min":[-0.5,0,0],"max":[0.2,0,0])");
    d.floats({0, 0, 0, 0, 0.3f, 0}, "VEC3", R"(,"min":[0,0,0],"max":[0,0.3,0])");
    d.floats({0, 0, 0, 1, 1, 1}, "VEC3");
    d.floats({-1, -1, -1, 1, 1, 1}, "VEC3", R"(,"min":[-1,-1,-1],"max":[1,1,1])");
    load(d.json(R"("meshes":[
        {"primitives":[{"attributes":{"POSITION":0},"mode":0}]},
        {"primitives":[{"attributes":{"POSITION":1},"targets":[{"POSITION":2},{"POSITION":3}]}]},
        {"primitives":[{"attributes":{"POSITION":4}}]},
        {"primitives":[{"attributes":{"POSITION":5},"targets":[{"POSITION":4}]}]}])"));
    const auto& unit = *mesh(0)->geometry;
    EXPECT_EQ(unit.boundingBox->min, lib3d::Vector3(0, 0, 0));
    EXPECT_EQ(unit.boundingBox->max, lib3d::Vector3(1, 1, 1));
    // The sphere is derived from the box: its centre is the middle of the box and its radius half
    // the diagonal, here the square root of 3 divided by 2.
    EXPECT_EQ(unit.boundingSphere->center, lib3d::Vector3(0.5, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(unit.boundingSphere->radius, std::sqrt(3.0) / 2);

    const auto& morphed = *mesh(1)->geometry;
    // On each axis the largest absolute displacement over the targets counts, and it is applied to
    // both sides. In x the first target gives max(0.5, 0.2) = 0.5, in y the second gives 0.3, and
    // z does not move. The box from -1 to 1 thus becomes -1.5 to 1.5 and -1.3 to 1.3.
    EXPECT_EQ(morphed.boundingBox->min, lib3d::Vector3(-1.5, -1.3, -1));
    EXPECT_EQ(morphed.boundingBox->max, lib3d::Vector3(1.5, 1.3, 1));

    // The missing box has to stay missing. An empty or zero box here would look like a computed
    // one, and the object would be culled by it.
    EXPECT_FALSE(mesh(2)->geometry->boundingBox);
    // A target without min/max adds nothing.
    EXPECT_EQ(mesh(3)->geometry->boundingBox->max, lib3d::Vector3(1, 1, 1));
    // Accessor 4 has no min/max and is used twice, as the positions of mesh 2 and as the target of
    // mesh 3, which accounts for two equal lines.
    const std::string line = "LIB3D.GLTFLoader: Missing min/max properties for accessor POSITION.";
    EXPECT_EQ(console.lines(), (std::vector<std::string>{line, line}));
}

// Index values are checked over the whole list: a fault at its start, inside its bulk or in its
// last few entries is found, for each unsigned type, and a list without one loads.
TEST_F(GLTFSceneTest, IndexValuesAreCheckedThroughout) {
    // Each case plants one value at one place of a list of 300 that is otherwise valid. With three
    // positions, 2 is the highest index allowed and 3 the first fault. The largest value of the 8-
    // and 16-bit types is reported as the restart value and not as out of range, although it is
    // both. The value 70000 needs 32 bits.
    const struct {
        int type; // 8, 16 or 32 bits
        size_t at;
        uint32_t value;
        const char* error;
    } cases[] = {
            {16, 0, 2, ""},
            {16, 0, 3, "index value 3 is not below the POSITION count 3"},
            {16, 150, 4000, "index value 4000 is not below the POSITION count 3"},
            {16, 299, 65535, "index value 65535 is the primitive restart value of its type"},
            {8, 200, 255, "index value 255 is the primitive restart value of its type"},
            {8, 298, 7, "index value 7 is not below the POSITION count 3"},
            {32, 64, 70000, "index value 70000 is not below the POSITION count 3"},
            {32, 299, 3, "index value 3 is not below the POSITION count 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " bits at " + std::to_string(c.at));
        std::vector<uint32_t> values(300);
        // The base list repeats 0, 1, 2, so before the planted value goes in there is nothing to
        // refuse. A reported fault must then come from that value.
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<uint32_t>(i % 3);
        }
        values[c.at] = c.value;
        GltfDocument d;
        d.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,0,0],"max":[1,1,0])");
        if (c.type == 8) {
            // The values are narrowed to the type under test. The cases respect its width, so the
            // planted value arrives unchanged.
            d.ubytes(std::vector<uint8_t>(values.begin(), values.end()));
        } else if (c.type == 16) {
            d.ushorts(std::vector<uint16_t>(values.begin(), values.end()));
        } else {
            d.uints(values);
        }
        // The node and the scene are needed so that the load itself reaches the mesh. Without them
        // the fault would stay unseen until the mesh was asked for.
        const std::string error = loadError(
                d.json(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
                "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])"));
        // An empty text means that the list has to load. Otherwise it is the end of the message,
        // whose beginning is the same for every case because there is one mesh with one primitive.
        if (*c.error) {
            EXPECT_EQ(error, std::string("LIB3D.GLTFLoader: mesh 0 primitive 0: ") + c.error);
        } else {
            // The values are copied in the same pass that checks them.
            ASSERT_EQ(error, "");
            // loadError left its parser in the member, so node(0) reads the document that was just
            // loaded.
            const auto& index = *node(0)->geometry->index;
            ASSERT_EQ(index.count(), 300);
            for (int64_t i = 0; i < index.count(); ++i) {
                ASSERT_EQ(index.getX(i), values[i]) << i;
            }
        }
    }

    // One list shared by two primitives is checked against each one's positions (its largest
    // value, found as it was copied, serves the first check; the second reads the list again).
    GltfDocument d;
    // Two position accessors of five and three vertices are used with the index list 0, 1, 4. The
    // list fits the first, as 4 is below 5, and not the second, as 4 is not below 3. The error has
    // to name primitive 1; trusting the first check for the shared list would let it through.
    d.floats(std::vector<float>(15, 0.0f), "VEC3", R"(,"min":[0,0,0],"max":[0,0,0])");
    d.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,0,0],"max":[1,1,0])");
    d.ushorts({0, 1, 4});
    EXPECT_EQ(loadError(d.json(R"("meshes":[{"primitives":[
                {"attributes":{"POSITION":0},"indices":2},
                {"attributes":{"POSITION":1},"indices":2}]}],
                "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])")),
              "LIB3D.GLTFLoader: mesh 0 primitive 1: index value 4 is not below the POSITION "
              "count 3");
}

// The scale for normalized positions depends on the component type. Floats take 1, so the flag
// changes nothing, and unsigned 32-bit integers have no scale in the loader and stop the load.
TEST_F(GLTFSceneTest, NormalizedPositionScales) {
    const struct {
        const char* accessor;
        const char* error;
    } cases[] = {
            // Floats are in range already: scale 1.
            {R"({"bufferView":0,"componentType":5126,"count":1,"type":"VEC3","normalized":true,
                 "min":[0,0,0],"max":[2,2,2]})",
             ""},
            {R"({"bufferView":0,"componentType":5125,"count":1,"type":"VEC3","normalized":true,
                 "min":[0,0,0],"max":[2,2,2]})",
             "LIB3D.GLTFLoader: Unsupported normalized accessor component type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessor);
        // The buffer is a plain-text data URI of twelve characters, which gives the twelve bytes
        // of one VEC3. What they decode to does not matter here, since the box is taken from the
        // declared min/max.
        const std::string json =
                R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:,000000000000"}],
                "bufferViews":[{"buffer":0,"byteLength":12}],"accessors":[)" +
                std::string(c.accessor) +
                R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
                "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
        EXPECT_EQ(loadError(json), c.error);
        if (!*c.error) {
            // The declared maximum of 2 is kept: it is neither divided by a range nor limited to
            // 1.
            EXPECT_EQ(node(0)->geometry->boundingBox->max, lib3d::Vector3(2, 2, 2));
        }
    }
}

// Mesh 0 has more weights than targets and fitting names, mesh 1 fewer weights and too few names.
// The weight list always ends up as long as the target list: surplus entries are dropped and
// lacking ones are 0. Names are used when their number fits and otherwise replaced by the target
// numbers.
TEST_F(GLTFSceneTest, MorphTargetsWeightsAndNames) {
    kit::ConsoleCapture console;
    GltfDocument d = triangle();
    d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3",
             R"(,"min":[0,0,1],"max":[0,0,1])");   // 3: a position target
    d.floats({1, 0, 0, 1, 0, 0, 1, 0, 0}, "VEC3"); // 4: a normal target
    load(d.json(R"("meshes":[
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},
                        "targets":[{"POSITION":3},{"POSITION":3,"NORMAL":4}]}],
         "weights":[0.5,0.25,9],"extras":{"targetNames":["a","b"]}},
        {"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":3},{"POSITION":3}]}],
         "weights":[0.5],"extras":{"targetNames":["only one"]}}],
        "nodes":[{"mesh":0,"weights":[1,2,3]},{"mesh":0}],"scenes":[{"nodes":[0,1]}])"));
    const auto first = mesh(0);
    const auto& g = *first->geometry;
    EXPECT_TRUE(g.morphTargetsRelative);
    // The lists in morphAttributes run parallel to the targets. If any target names an attribute,
    // its list has an entry for every target, so entry i always belongs to weight i.
    const auto& normals = *g.morphAttributes.find("normal");
    ASSERT_EQ(normals.size(), 2u);
    // The first target lacks NORMAL: it moves no normal (zeros, not the geometry's own normal).
    ASSERT_TRUE(normals[0]);
    EXPECT_NE(normals[0].get(), g.getAttribute("normal").get());
    // Three vertices with three components each make nine zeros.
    EXPECT_EQ(normals[0]->array()->toJson(), kit::List(9, kit::Value(0.0)));
    EXPECT_NE(normals[1], g.getAttribute("normal"));
    // No target mentions a colour, so there is no list for it at all, not even one of zeros.
    EXPECT_FALSE(g.morphAttributes.contains("color"));
    // The mesh's weights, the extra one dropped; then the first node's own weights on its copy.
    EXPECT_EQ(*first->morphTargetInfluences(), (std::vector<double>{0.5, 0.25}));
    // The node's own three weights are cut to two as well, and they replace the mesh's weights on
    // this node alone. Node 1 uses the same mesh without weights of its own and still shows 0.5
    // and 0.25, so the copies do not share one weight list.
    EXPECT_EQ(*node(0)->morphTargetInfluences(), (std::vector<double>{1, 2}));
    EXPECT_EQ(*node(1)->morphTargetInfluences(), (std::vector<double>{0.5, 0.25}));
    // The dictionary maps a name to the place of its target: "a" is 0 and "b" is 1.
    EXPECT_EQ(first->morphTargetDictionary()->find("b")->asInt(), 1);

    const auto second = mesh(1);
    // One weight for two targets: the second is filled up with 0, which leaves its target
    // inactive.
    EXPECT_EQ(*second->morphTargetInfluences(), (std::vector<double>{0.5, 0}));
    // With one name for two targets the names are ignored altogether, and the keys are the numbers
    // as text, starting at "0".
    EXPECT_TRUE(second->morphTargetDictionary()->contains("0"));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"LIB3D.GLTFLoader: Invalid extras.targetNames length. "
                                        "Ignoring names."}));
}

// A target accessor without data is zeros, as glTF reads it: the target keeps its place and its
// weight, and the bounds and a ray cast (which works them out, POSITION having no min/max) see
// the triangle unmoved.
TEST_F(GLTFSceneTest, MorphTargetWithoutDataIsZeros) {
    // The first accessor has data but no min/max, and the target accessor has min/max but no
    // buffer view. The first keeps the loader from setting bounds, and the second makes the loader
    // create the values itself.
    load(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
         R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)"
         R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
         R"({"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[0,0,0]}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":1}]}],)"
         R"("weights":[0.5]}]})");
    const auto object = node(0);
    BufferGeometry& g = *object->geometry;
    const auto* targets = g.morphAttributes.find("position");
    // The list is returned as a pointer that is null when no target has the attribute, so it is
    // checked before it is read.
    ASSERT_TRUE(targets);
    ASSERT_EQ(targets->size(), 1u);
    const auto& target = (*targets)[0];
    ASSERT_TRUE(target);
    EXPECT_EQ(target->count(), 3);
    EXPECT_EQ(target->itemSize, 3);
    EXPECT_EQ(target->array()->toJson(), kit::List(9, kit::Value(0.0)));
    // The weight stays 0.5. Dropping the target for lack of data would shift the weights of any
    // targets after it.
    EXPECT_EQ(*object->morphTargetInfluences(), (std::vector<double>{0.5}));

    // Without bounds from the load, the ray cast below has to work them out from the positions and
    // the target, which is the path this test is about.
    EXPECT_FALSE(g.boundingSphere);
    lib3d::Raycaster raycaster;
    // The ray starts one unit above the triangle and points down at (0.25, 0.25), inside it. With
    // a target of zeros the hit has to lie in the plane z = 0.
    raycaster.set(lib3d::Vector3(0.25, 0.25, 1), lib3d::Vector3(0, 0, -1));
    // The ray is given in world space, so the object's world matrix has to be up to date before
    // the cast.
    object->updateMatrixWorld();
    const auto hits = raycaster.intersectObjects({object}, false);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].point, lib3d::Vector3(0.25, 0.25, 0));
    g.computeBoundingBox();
    EXPECT_EQ(g.boundingBox->min, lib3d::Vector3(0, 0, 0));
    EXPECT_EQ(g.boundingBox->max, lib3d::Vector3(1, 1, 0));
}

// glTF gives every target accessor POSITION's count and its attribute's type (VEC3 for POSITION,
// NORMAL and TANGENT; VEC3 or VEC4 for COLOR_0), with data, sparse or without data alike. One that
// does not fit is refused at load, naming the mesh, primitive and target; before, it loaded and the
// first cull or ray cast read past an attribute and threw.
TEST_F(GLTFSceneTest, MorphTargetsThatDoNotFitAreRefused) {
    kit::ConsoleCapture console;
    // The base mesh is a quad of four vertices, so a target accessor fits with a count of 4 and
    // the right type. The accessors with a wrong type have a count of 4 and those with a wrong
    // count are VEC3, so each case has one possible fault and its message is certain.
    GltfDocument d;
    const std::string half = R"(,"min":[0.5,0.5,0.5],"max":[0.5,0.5,0.5])";
    d.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,0,0],"max":[1,1,0])");
    // Twelve floats are four VEC3 items. The lists below follow the same sum: 15 floats make five
    // items and 9 make three, while 4 scalars, 16 floats as VEC4 or MAT2 and 8 as VEC2 make four.
    const int fits = d.floats(std::vector<float>(12, 0.5f), "VEC3", half);
    const int five = d.floats(std::vector<float>(15, 0.5f), "VEC3", half);
    const int three = d.floats(std::vector<float>(9, 0.5f), "VEC3", half);
    const int scalar = d.floats(std::vector<float>(4, 0.5f), "SCALAR");
    const int vec4 = d.floats(std::vector<float>(16, 0.5f), "VEC4");
    const int vec2 = d.floats(std::vector<float>(8, 0.5f), "VEC2");
    const int mat2 = d.floats(std::vector<float>(16, 0.5f), "MAT2");
    // The one sparse entry replaces item 4, the last of the five-item accessor below. The index is
    // valid there, so the refusal can come just from the count.
    d.ushorts({4});
    // lastView gives the view of the data added last, so it has to be read before more data goes
    // in. The views are reused by accessors written as JSON further down.
    const int sparseIndices = d.lastView();
    d.floats({1, 1, 1}, "VEC3");
    const int sparseValues = d.lastView();
    const int scalarWithoutData = d.accessor(R"({"componentType":5126,"count":4,"type":"SCALAR"})");
    const int fiveWithoutData = d.accessor(
            R"({"componentType":5126,"count":5,"type":"VEC3","min":[0,0,0],"max":[0,0,0]})");
    const int sparseFive = d.accessor(
            R"({"componentType":5126,"count":5,"type":"VEC3","min":[0,0,0],"max":[1,1,1],)"
            R"("sparse":{"count":1,"indices":{"bufferView":)" +
            std::to_string(sparseIndices) + R"(,"componentType":5123},"values":{"bufferView":)" +
            std::to_string(sparseValues) + "}}}");
    const int fitsWithoutData = d.accessor(
            R"({"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[0,0,0]})");
    // The counterpart for the accessor that fits: its last item is 3. It shows that sparse data as
    // such is not refused.
    d.ushorts({3});
    const int sparseFits = d.accessor(
            R"({"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,1],)"
            R"("sparse":{"count":1,"indices":{"bufferView":)" +
            std::to_string(d.lastView()) + R"(,"componentType":5123},"values":{"bufferView":)" +
            std::to_string(sparseValues) + "}}}");

    // These two functions build the expected messages, so that a case states just what is wrong
    // with it. The 4 is the vertex count of the quad.
    const auto count = [](const char* attribute, int accessor, int n) {
        return std::string(attribute) + " accessor " + std::to_string(accessor) + " has count " +
               std::to_string(n) + ", not the POSITION count 4";
    };
    // The last parameter has a trailing underscore because "not" is a reserved word in C++.
    const auto type = [](const char* attribute, int accessor, const char* is, const char* not_) {
        return std::string(attribute) + " accessor " + std::to_string(accessor) + " is " + is +
               ", not " + not_;
    };
    const struct {
        const char* attribute;
        int accessor;
        std::string fault; // "" when the target loads
    } cases[] = {
            {"POSITION", fits, ""},
            {"POSITION", fitsWithoutData, ""},
            {"POSITION", sparseFits, ""},
            {"NORMAL", fits, ""},
            {"TANGENT", fits, ""},
            {"COLOR_0", fits, ""},
            {"COLOR_0", vec4, ""},
            {"POSITION", five, count("POSITION", five, 5)},
            {"POSITION", three, count("POSITION", three, 3)},
            {"POSITION", fiveWithoutData, count("POSITION", fiveWithoutData, 5)},
            {"POSITION", sparseFive, count("POSITION", sparseFive, 5)},
            {"NORMAL", five, count("NORMAL", five, 5)},
            {"COLOR_0", three, count("COLOR_0", three, 3)},
            {"POSITION", scalar, type("POSITION", scalar, "SCALAR", "VEC3")},
            {"POSITION", scalarWithoutData, type("POSITION", scalarWithoutData, "SCALAR", "VEC3")},
            {"POSITION", vec4, type("POSITION", vec4, "VEC4", "VEC3")},
            {"NORMAL", vec4, type("NORMAL", vec4, "VEC4", "VEC3")},
            {"TANGENT", vec2, type("TANGENT", vec2, "VEC2", "VEC3")},
            {"COLOR_0", vec2, type("COLOR_0", vec2, "VEC2", "VEC3 or VEC4")},
            {"COLOR_0", mat2, type("COLOR_0", mat2, "MAT2", "VEC3 or VEC4")},
            {"COLOR_0", scalar, type("COLOR_0", scalar, "SCALAR", "VEC3 or VEC4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.accessor));
        // The target under test is put second in the second primitive of the second mesh, after
        // others that are in order. The message must then say 1, 1 and 1, and an index that was
        // left at 0 would be noticed. One document serves for all the cases, with its meshes
        // written anew each time.
        const std::string error = loadError(d.json(
                R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]},
                {"primitives":[{"attributes":{"POSITION":0}},
                               {"attributes":{"POSITION":0},"targets":[{"POSITION":)" +
                std::to_string(fits) + R"(},{")" + c.attribute + R"(":)" +
                std::to_string(c.accessor) + R"(}]}],"weights":[1,1]}],
                "nodes":[{"mesh":1}],"scenes":[{"nodes":[0]}])"));
        if (!c.fault.empty()) {
            EXPECT_EQ(error, "LIB3D.GLTFLoader: mesh 1 primitive 1 target 1: " + c.fault);
            continue;
        }
        ASSERT_EQ(error, "");
        // What a cull and a ray cast work out reads inside both attributes.
        const auto object = node(0)->children().at(1);
        // Mesh 1 has two primitives, so the node is a group and the morphed one is its second
        // child.
        BufferGeometry& g = *object->geometry;
        // Both bounds are worked out again here even if the loader has already set them, since
        // that is what reads the positions and the targets item by item.
        EXPECT_NO_THROW(g.computeBoundingBox());
        EXPECT_NO_THROW(g.computeBoundingSphere());
        lib3d::Raycaster raycaster;
        raycaster.set(lib3d::Vector3(0.25, 0.25, 5), lib3d::Vector3(0, 0, -1));
        object->updateMatrixWorld();
        EXPECT_NO_THROW(raycaster.intersectObjects({object}, false));
    }
}

// A POSITION of another type than VEC3 is refused at load: the first cull or ray cast would read
// three numbers a vertex past its end and throw.
TEST_F(GLTFSceneTest, PositionsOfAnotherTypeAreRefused) {
    // All four accessors have a count of 4, so nothing but the type can be the reason. The last
    // has no data and is refused too, which shows that the check goes by the accessor's definition
    // and not by what was read.
    GltfDocument d;
    const int scalar = d.floats(std::vector<float>(4, 0.5f), "SCALAR");
    const int vec2 = d.floats(std::vector<float>(8, 0.5f), "VEC2");
    const int vec4 = d.floats(std::vector<float>(16, 0.5f), "VEC4");
    const int withoutData = d.accessor(R"({"componentType":5126,"count":4,"type":"SCALAR"})");
    for (const auto& [accessor, type] :
         {std::pair{scalar, "SCALAR"}, std::pair{vec2, "VEC2"}, std::pair{vec4, "VEC4"},
          std::pair{withoutData, "SCALAR"}}) {
        SCOPED_TRACE(accessor);
        EXPECT_EQ(loadError(d.json(R"("meshes":[{"primitives":[{"attributes":{"POSITION":)" +
                                   std::to_string(accessor) +
                                   R"(}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])")),
                  "LIB3D.GLTFLoader: mesh 0 primitive 0: POSITION accessor " +
                          std::to_string(accessor) + " is " + type + ", not VEC3");
    }
}

// A target that lacks an attribute another target has moves nothing of it: zeros of the
// attribute's size, never the geometry's own attribute (which relative targets would add to the
// base once more). A lacking colour is zeros of four components, so that it adds no alpha either.
TEST_F(GLTFSceneTest, MorphTargetLackingAnAttributeDisplacesNothing) {
    // The three targets are: positions with colours, a normal alone, and colours alone. Each
    // attribute is thus missing from at least one of them, and each of the three lists must still
    // have three entries.
    GltfDocument d;
    d.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,0,0],"max":[1,1,0])"); // 0
    d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");                                    // 1
    d.floats(std::vector<float>(12, 0.4f), "VEC3");                                            // 2
    d.floats(std::vector<float>(12, 0.25f), "VEC3",
             R"(,"min":[0.25,0.25,0.25],"max":[0.25,0.25,0.25])");
    d.floats(std::vector<float>(12, 0.5f), "VEC3"); // 4
    d.floats(std::vector<float>(12, 0.1f), "VEC3"); // 5
    load(d.json(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"COLOR_0":2},
        "targets":[{"POSITION":3,"COLOR_0":5},{"NORMAL":4},{"COLOR_0":5}]}],"weights":[0,1,0]}])"));
    const auto object = mesh(0);
    BufferGeometry& g = *object->geometry;
    // The assertion inside leaves this function and not the test, which is enough to avoid reading
    // a null attribute. The item size is passed in because colours use 4 and the others 3.
    const auto zeros = [](const std::shared_ptr<lib3d::BufferAttribute>& a, int64_t itemSize) {
        ASSERT_TRUE(a);
        EXPECT_EQ(a->count(), 4);
        EXPECT_EQ(a->itemSize, itemSize);
        EXPECT_EQ(a->array()->toJson(), kit::List(4 * itemSize, kit::Value(0.0)));
    };
    const auto& positions = *g.morphAttributes.find("position");
    const auto& normals = *g.morphAttributes.find("normal");
    const auto& colors = *g.morphAttributes.find("color");
    ASSERT_EQ(positions.size(), 3u);
    ASSERT_EQ(normals.size(), 3u);
    ASSERT_EQ(colors.size(), 3u);
    // No entry of any list may be one of the geometry's own attributes. With relative targets such
    // an entry would add the base value again, scaled by the weight.
    for (const auto& list : {positions, normals, colors}) {
        for (const auto& target : list) {
            EXPECT_NE(target.get(), g.getAttribute("position").get());
            EXPECT_NE(target.get(), g.getAttribute("normal").get());
            EXPECT_NE(target.get(), g.getAttribute("color").get());
        }
    }
    zeros(positions[1], 3);
    zeros(positions[2], 3);
    EXPECT_EQ(positions[1], positions[2]) << "one attribute of zeros per kind";
    zeros(normals[0], 3);
    zeros(normals[2], 3);
    // The geometry's colours and the colour target are VEC3, yet the zeros have four components: 4
    // vertices times 4 values make 16.
    zeros(colors[1], 4);
    // Targets 0 and 2 name the same accessor, so they hold the same attribute object. It stands at
    // its own places in the list, with the zeros of target 1 between.
    EXPECT_EQ(colors[2], colors[0]);
    EXPECT_EQ(positions[0]->getX(0), 0.25);
    EXPECT_EQ(normals[1]->getX(0), 0.5);
    // 0.25 and 0.5 are exact in binary and can be compared directly. 0.1 is not, so it is compared
    // as a float.
    EXPECT_FLOAT_EQ(*colors[0]->getX(0), 0.1f);

    // At weight 1 on the target that has only a normal, the quad is where it was: the bounds
    // grow by the position targets alone, and a ray cast finds the quad at its place only.
    g.computeBoundingBox();
    g.computeBoundingSphere();
    EXPECT_EQ(g.boundingBox->min, lib3d::Vector3(0, 0, 0));
    EXPECT_EQ(g.boundingBox->max, lib3d::Vector3(1.25, 1.25, 0.5));
    object->updateMatrixWorld();
    lib3d::Raycaster raycaster;
    // The weights are 0, 1 and 0, so the position target is inactive and the active one has zeros
    // for positions. The quad is hit at z = 0.
    raycaster.set(lib3d::Vector3(0.5, 0.5, 5), lib3d::Vector3(0, 0, -1));
    const auto hits = raycaster.intersectObjects({object}, false);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].point, lib3d::Vector3(0.5, 0.5, 0));
    // If the active target held the geometry's own positions, the quad would be doubled to reach
    // from 0 to 2, and this ray at (1.5, 1.5) would hit it.
    raycaster.set(lib3d::Vector3(1.5, 1.5, 5), lib3d::Vector3(0, 0, -1));
    EXPECT_TRUE(raycaster.intersectObjects({object}, false).empty());
}

// The zeros that stand for an attribute a target lacks take the primitive's vertex count, and are
// held to the accessor limit like any accessor's elements: a document of a few hundred bytes
// cannot ask for a gigabyte of them. Refused before anything is read (each target accessor here
// is 3 bytes an item without data, within the limit itself; before, the load made 256 MiB of
// zeros and more).
TEST_F(GLTFSceneTest, MorphZerosPastTheAccessorLimitAreRefused) {
    // Each count is the smallest whose zeros pass the limit of 268435456 bytes: 22369622 times 12
    // is 268435464, and 16777217 times 16 is 268435472. A colour needs fewer vertices because its
    // zeros have four floats.
    const struct {
        const char* lacking;
        int64_t count;
        int64_t itemBytes; // floats: 3 a vertex, 4 for a colour
    } cases[] = {{"POSITION", 22369622, 12}, {"NORMAL", 22369622, 12}, {"COLOR_0", 16777217, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lacking);
        // Guards the table itself: a count that was changed to a value within the limit would
        // otherwise make the load allocate the zeros.
        ASSERT_GT(c.count * c.itemBytes, int64_t(256) << 20);
        const std::string count = std::to_string(c.count);
        GltfDocument d;
        // Accessor 0 gives the positions their count without any data. At 12 bytes an item it
        // passes the limit itself in the first two cases. The expected message still speaks of the
        // target's zeros, so that check has to come before the accessors are read.
        d.accessor(R"({"componentType":5126,"count":)" + count +
                   R"(,"type":"VEC3","min":[0,0,0],"max":[0,0,0]})");
        // The target accessor uses bytes, three an item. For 22369622 items that is 67108866
        // bytes, well within the limit, so the target that names it cannot be the one refused.
        d.accessor(R"({"componentType":5120,"normalized":true,"count":)" + count +
                   R"(,"type":"VEC3"})");
        // The first target names the attribute and the second is empty. The second is therefore
        // the one that needs zeros, and the message has to name target 1.
        EXPECT_EQ(loadError(d.json(
                          R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[{")" +
                          std::string(c.lacking) +
                          R"(":1},{}]}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])")),
                  "LIB3D.GLTFLoader: mesh 0 primitive 0 target 1: zeros for its missing " +
                          std::string(c.lacking) + ": count " + count + " of " +
                          std::to_string(c.itemBytes) +
                          " bytes items exceeds the limit of 268435456 bytes");
    }
}

// An accessor without data is one attribute of zeros, made once and shared by every reference to
// it, as an accessor with data is one attribute: four targets naming it cost one array, not four.
TEST_F(GLTFSceneTest, ZerosOfAnAccessorWithoutDataAreMadeOnce) {
    // The accessor without data is used three times in mesh 0, and in mesh 1 once as positions and
    // once as normals. The accessor with data is used next to it in both, to show that the two
    // kinds are shared in the same way.
    GltfDocument d = triangle();
    const int zeros = d.accessor(
            R"({"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[0,0,0]})");
    const int moves = d.floats(std::vector<float>(9, 0.5f), "VEC3",
                               R"(,"min":[0.5,0.5,0.5],"max":[0.5,0.5,0.5])");
    const std::string z = std::to_string(zeros), m = std::to_string(moves);
    load(d.json(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"targets":[)"
                R"({"POSITION":)" +
                z + R"(},{"POSITION":)" + z + R"(},{"POSITION":)" + m + R"(},{"POSITION":)" + z +
                R"(}]}]},)"
                R"({"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"targets":[)"
                R"({"POSITION":)" +
                z + R"(,"NORMAL":)" + z + R"(},{"POSITION":)" + m + R"(,"NORMAL":)" + m +
                R"(}]}]}])"));
    // The targets of mesh 0 are zeros, zeros, moves, zeros, so entries 0, 1 and 3 belong together
    // and entry 2 stands apart.
    const auto& first = *mesh(0)->geometry->morphAttributes.find("position");
    const BufferGeometry& other = *mesh(1)->geometry;
    const auto& second = *other.morphAttributes.find("position");
    const auto& normals = *other.morphAttributes.find("normal");
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_EQ(normals.size(), 2u);
    ASSERT_TRUE(first[0]);
    EXPECT_EQ(first[0]->array()->toJson(), kit::List(9, kit::Value(0.0)));
    // Identity of the pointers is compared, not the values: separate arrays of zeros would have
    // equal content. The list also covers another mesh and another attribute name.
    for (const auto& same : {first[1], first[3], second[0], normals[0]}) {
        EXPECT_EQ(same.get(), first[0].get());
    }
    // The accessor with data is likewise one object across both meshes, and as positions and
    // normals alike.
    EXPECT_EQ(first[2].get(), second[1].get());
    EXPECT_EQ(first[2].get(), normals[1].get());
}

// Key texts are unambiguous whatever the names: an application-specific name that spells the
// separators ("_a:0;][POSITION") does not make a two-target primitive share the geometry of a
// one-target one, and "NORMAL:1;POSITION" does not give a later primitive a geometry without
// positions.
TEST_F(GLTFSceneTest, PrimitiveKeysDoNotCollide) {
    // Without escaping, the first two meshes would both give the targets text
    // [POSITION:3;_a:0;][POSITION:4;]. In the same way the last two would both give
    // NORMAL:1;POSITION:0; for their attributes. Each pair would then end up with one geometry.
    GltfDocument d = triangle();
    d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", R"(,"min":[0,0,1],"max":[0,0,1])"); // 3
    d.floats({0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,1,0],"max":[0,1,0])"); // 4
    // The document is not parsed as a whole: the meshes are asked for one by one, which leaves
    // their order to the test.
    parser = parserOf(d.json(R"("meshes":[
        {"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":3,"_a:0;][POSITION":4}]}]},
        {"primitives":[{"attributes":{"POSITION":0},"targets":[{"POSITION":3,"_a":0},{"POSITION":4}]}],
         "weights":[0,1]},
        {"primitives":[{"attributes":{"NORMAL:1;POSITION":0}}]},
        {"primitives":[{"attributes":{"NORMAL":1,"POSITION":0}}]}])"));
    // The mesh with the misleading name is built first in each pair. With equal keys the cached
    // geometry would then be the wrong one for the later, ordinary mesh.
    const auto one = mesh(0);
    const auto two = mesh(1);
    EXPECT_NE(two->geometry.get(), one->geometry.get());
    const auto* targets = two->geometry->morphAttributes.find("position");
    // The list may be absent, in which case the size counts as 0 and the check fails with its
    // message instead of reading a null pointer.
    EXPECT_EQ(targets ? targets->size() : 0u, 2u) << "the weight-1 target is lost";
    EXPECT_EQ(*two->morphTargetInfluences(), (std::vector<double>{0, 1}));

    const auto odd = mesh(2);
    const auto plain = mesh(3);
    EXPECT_NE(plain->geometry.get(), odd->geometry.get());
    // The whole odd text is one attribute name. It must not be read as POSITION, so this geometry
    // has no positions.
    EXPECT_FALSE(odd->geometry->getAttribute("position"));
    EXPECT_TRUE(plain->geometry->getAttribute("position")) << "nothing would be drawn";
    EXPECT_TRUE(plain->geometry->getAttribute("normal"));
}

// Morph targets are part of what a primitive is: two meshes over the same positions and index,
// one with a target, get a geometry each, and the morphed one keeps its target, weight and bounds.
TEST_F(GLTFSceneTest, PrimitivesThatDifferInTheirTargetsShareNoGeometry) {
    GltfDocument d = triangle();
    d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", R"(,"min":[0,0,1],"max":[0,0,1])"); // 3
    load(d.json(R"("meshes":[
        {"primitives":[{"attributes":{"POSITION":0},"indices":2}]},
        {"primitives":[{"attributes":{"POSITION":0},"indices":2,"targets":[{"POSITION":3}]}],
         "weights":[0.5]},
        {"primitives":[{"attributes":{"POSITION":0},"indices":2,"targets":[{"POSITION":3}]}]}])"));
    // The plain mesh is built first, so its geometry is already cached when the morphed one asks.
    // If the targets were not part of the key, the morphed mesh would receive it and lose its
    // target.
    const auto plain = mesh(0);
    const auto morphed = mesh(1);
    ASSERT_NE(morphed->geometry, plain->geometry);
    EXPECT_TRUE(plain->geometry->morphAttributes.empty());
    ASSERT_TRUE(morphed->geometry->morphAttributes.find("position"));
    EXPECT_EQ(morphed->geometry->morphAttributes.find("position")->size(), 1u);
    EXPECT_EQ(*morphed->morphTargetInfluences(), (std::vector<double>{0.5}));
    // The triangle reaches (1, 1, 0) and the target moves it by up to 1 in z, so the box ends at
    // (1, 1, 1).
    EXPECT_EQ(morphed->geometry->boundingBox->max, lib3d::Vector3(1, 1, 1));
    // The same targets are the same primitive again.
    EXPECT_EQ(mesh(2)->geometry, morphed->geometry);
}

// --- Meshes, nodes and scenes ------------------------------------------------------------------

TEST_F(GLTFSceneTest, MeshKindsAndNames) {
    // The mode decides the class: 0 gives points, 1 line segments, 2 a line loop and 3 a line,
    // while 4, 5 and 6 give meshes. One primitive makes the object itself; several, or none, make
    // a group.
    GltfDocument d = triangle();
    // The last mesh has a mode that does not exist, and the load succeeds all the same, since no
    // scene uses that mesh. Its error appears when it is asked for at the end.
    load(d.json(R"("meshes":[
        {"name":"Body","primitives":[{"attributes":{"POSITION":0},"indices":2}]},
        {"primitives":[{"attributes":{"POSITION":0},"mode":3},{"attributes":{"POSITION":0},"mode":0},
                       {"attributes":{"POSITION":0},"mode":1},{"attributes":{"POSITION":0},"mode":2},
                       {"attributes":{"POSITION":0},"mode":5},{"attributes":{"POSITION":0},"mode":6}]},
        {"primitives":[]},
        {"primitives":[{"attributes":{"POSITION":0},"extensions":{"EXT_other":{"a":1}}}],
         "extras":{"tag":"x"}},
        {"name":"Body","primitives":[{"attributes":{"POSITION":0},"mode":7}]}])"));
    EXPECT_EQ(mesh(0)->type, "Mesh");
    EXPECT_EQ(mesh(0)->name, "Body");
    const auto group = mesh(1);
    EXPECT_EQ(group->type, "Group");
    std::vector<std::string> kinds, names;
    for (const auto& child : group->children()) {
        kinds.push_back(child->type);
        names.push_back(child->name);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"Line", "Points", "LineSegments", "LineLoop", "Mesh",
                                               "Mesh"}));
    // The children of an unnamed mesh draw their names from the same base, mesh_ with the mesh
    // number. The first takes it as it is and the following ones get a running suffix, so no two
    // are equal.
    EXPECT_EQ(names, (std::vector<std::string>{"mesh_1", "mesh_1_1", "mesh_1_2", "mesh_1_3",
                                               "mesh_1_4", "mesh_1_5"}));
    // A strip drawn as triangles; the cached geometry keeps its order.
    EXPECT_EQ(indexOf(*group->children()[4]->geometry), (std::vector<double>{0, 1, 2}));
    // A mesh without primitives is an empty group and not an error, so a node that uses it still
    // has something to hold.
    EXPECT_EQ(mesh(2)->type, "Group");
    EXPECT_TRUE(mesh(2)->children().empty());
    EXPECT_EQ(mesh(3)->name, "mesh_3");
    // The extras are copied into the user data directly. An extension the loader does not know is
    // put under gltfExtensions, although here it stands on the primitive and not on the mesh.
    EXPECT_EQ(kit::valueText(kit::Value(mesh(3)->userData())),
              "{tag: x, gltfExtensions: {EXT_other: {a: 1}}}");
    EXPECT_EQ(dependencyError(*parser, "mesh", 4),
              "LIB3D.GLTFLoader: Primitive mode unsupported: 7");
}

// Shared materials are varied by what a geometry has: vertex tangents, vertex colours and missing
// normals each call for a copy, cached under the source's uuid and the list of variations. Without
// tangents the y of normalScale is negated on the shared material itself. That must happen once,
// however many meshes use it, and must not reach the copies for tangents.
TEST_F(GLTFSceneTest, FinalMaterials) {
    GltfDocument d = triangle();
    d.floats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, "VEC4"); // 3: tangents
    d.floats({1, 1, 1, 1, 1, 1, 1, 1, 1}, "VEC3");          // 4: colours
    d.floats({0, 0, 1, 0, 0, 1}, "VEC2");                   // 5: uv
    const std::string png =
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8"
            "z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    // No scene is given, so the meshes are built in the order in which the test asks for them. The
    // checks on the sign of normalScale depend on that order.
    load(d.json(R"("images":[{"uri":")" + png + R"("}],"textures":[{"source":0}],
        "materials":[{"normalTexture":{"index":0,"scale":2},"occlusionTexture":{"index":0}},
                     {"normalTexture":{"index":0,"scale":3}}],
        "meshes":[
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TANGENT":3},"material":0}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":5},"material":0}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":5},"material":0}]},
        {"primitives":[{"attributes":{"POSITION":0,"TANGENT":3,"COLOR_0":4},"material":0}]},
        {"primitives":[{"attributes":{"POSITION":0,"COLOR_0":4},"mode":0,"material":0},
                       {"attributes":{"POSITION":0,"COLOR_0":4,"NORMAL":1},"mode":0,"material":0},
                       {"attributes":{"POSITION":0,"NORMAL":1},"mode":3}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"material":1}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"material":1}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TANGENT":3},"material":1}]}])"));
    const auto source = dependency(*parser, "material", 0).as<lib3d::Material>();
    const auto materialOf = [](const std::shared_ptr<Object3D>& o) {
        return o->material.as<lib3d::Material>();
    };
    // Tangents come first in the load, yet keep the file's sign; the plain users flip it once.
    const auto tangents = materialOf(mesh(0));
    // The key ends in a colon after each variation. The same text is looked up to show that the
    // mesh holds the cached copy and not another one like it.
    EXPECT_EQ(parser->cache.get("ClonedMaterial:" + source->uuid + ":vertex-tangents:")
                      .as<lib3d::Material>(),
              tangents);
    EXPECT_EQ(*tangents->normalScale, lib3d::Vector2(2, 2));
    // Positions, normals and texture coordinates without tangents or colours need no variation, so
    // both meshes use the source material itself.
    EXPECT_EQ(materialOf(mesh(1)), source);
    EXPECT_EQ(materialOf(mesh(2)), source);
    // Two meshes have asked for the material by now. Negating at each use would give 2, -2 and
    // then 2 again.
    EXPECT_EQ(*source->normalScale, lib3d::Vector2(2, -2));
    // uv2 is the same attribute object as uv for the occlusion map.
    EXPECT_EQ(mesh(1)->geometry->getAttribute("uv2"), mesh(1)->geometry->getAttribute("uv"));

    // Mesh 3 has tangents and colours but no normals, which calls for all three variations at
    // once. The copy is made after the source was negated, and it still shows (2, 2).
    const auto both = materialOf(mesh(3));
    EXPECT_TRUE(both->vertexColors && both->flatShading);
    EXPECT_EQ(*both->normalScale, lib3d::Vector2(2, 2));
    EXPECT_TRUE(parser->cache
                        .get("ClonedMaterial:" + source->uuid +
                             ":vertex-tangents:vertex-colors:flat-shading:")
                        .is<lib3d::Material>());
    // The copy is linked to material 0 of the file, so a look-up that starts from an object in the
    // scene finds the definition it came from.
    EXPECT_EQ(parser->associations.at(both).find("index")->asInt(), 0);

    // The other order: two plain users first flip once, the tangent copy made after them still
    // has the file's sign.
    const auto second = dependency(*parser, "material", 1).as<lib3d::Material>();
    EXPECT_EQ(materialOf(mesh(5)), second);
    EXPECT_EQ(materialOf(mesh(6)), second);
    EXPECT_EQ(*second->normalScale, lib3d::Vector2(3, -3));
    EXPECT_EQ(*materialOf(mesh(7))->normalScale, lib3d::Vector2(3, 3));

    // The three children are points with colours but no normals, points with colours and normals,
    // and a line without a material.
    const auto points = mesh(4)->children();
    // The points material is derived from the source once and cached under the source's uuid. The
    // variations are then copies of it, so their keys carry the uuid of the points material and
    // not that of the source.
    const auto pointsMaterial =
            parser->cache.get("PointsMaterial:" + source->uuid).as<lib3d::Material>();
    EXPECT_EQ(pointsMaterial->type, "PointsMaterial");
    // The points keep their size on the screen whatever their distance.
    EXPECT_FALSE(pointsMaterial->sizeAttenuation);
    EXPECT_EQ(materialOf(points[0]), parser->cache
                                             .get("ClonedMaterial:" + pointsMaterial->uuid +
                                                  ":vertex-colors:flat-shading:")
                                             .as<lib3d::Material>());
    EXPECT_EQ(materialOf(points[1]),
              parser->cache.get("ClonedMaterial:" + pointsMaterial->uuid + ":vertex-colors:")
                      .as<lib3d::Material>());
    EXPECT_EQ(materialOf(points[2])->type, "LineBasicMaterial");
    // Primitives without a material share the one default material.
    EXPECT_EQ(parser->cache
                      .get("LineBasicMaterial:" +
                           parser->cache.get("DefaultMaterial").as<lib3d::Material>()->uuid)
                      .identity(),
              points[2]->material.identity());
}

// The copies made for vertex colours, vertex tangents and flat shading carry every map of a
// physical material (clearcoat, sheen, transmission, and those set by hand).
TEST_F(GLTFSceneTest, MaterialCopiesKeepThePhysicalMaps) {
    // Three meshes use the one material, and each asks for another variation: colours, tangents,
    // and flat shading for lack of normals. None of them can use the source itself, so each holds
    // a copy to be compared.
    GltfDocument d = triangle();
    d.floats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, "VEC4"); // 3: tangents
    d.floats({1, 1, 1, 1, 1, 1, 1, 1, 1}, "VEC3");          // 4: colours
    const std::string png =
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8"
            "z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    load(d.json(R"("images":[{"uri":")" + png + R"("}],"textures":[{"source":0}],
        "materials":[{"extensions":{
            "KHR_materials_clearcoat":{"clearcoatFactor":1,"clearcoatTexture":{"index":0},
                "clearcoatRoughnessTexture":{"index":0},"clearcoatNormalTexture":{"index":0}},
            "KHR_materials_sheen":{"sheenColorFactor":[1,1,1],"sheenColorTexture":{"index":0},
                "sheenRoughnessTexture":{"index":0}},
            "KHR_materials_transmission":{"transmissionFactor":1,
                "transmissionTexture":{"index":0}}}}],
        "meshes":[
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"COLOR_0":4},"material":0}]},
        {"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TANGENT":3},"material":0}]},
        {"primitives":[{"attributes":{"POSITION":0},"material":0}]}])"));
    const auto source = dependency(*parser, "material", 0).as<lib3d::Material>();
    // Collects the maps in a fixed order: the first six are set by the extensions in this
    // document, the last three are not. Comparing two such lists compares pointers, so it also
    // demands that the copies share the textures.
    const auto maps = [](const lib3d::Material& m) {
        return std::vector<std::shared_ptr<lib3d::Texture>>{
                m.clearcoatMap,  m.clearcoatRoughnessMap, m.clearcoatNormalMap,
                m.sheenColorMap, m.sheenRoughnessMap,     m.transmissionMap,
                m.thicknessMap,  m.specularIntensityMap,  m.specularColorMap};
    };
    // Taken before the test changes the source further down, so it holds the state the copies were
    // made from.
    const auto loaded = maps(*source);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(loaded[i]) << i;
    }
    for (int64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto copy = mesh(i)->material.as<lib3d::Material>();
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->type, "MeshPhysicalMaterial");
        EXPECT_EQ(maps(*copy), loaded);
    }
    // The maps no extension of the loader sets come along too.
    source->thicknessMap = source->clearcoatMap;
    source->specularIntensityMap = source->sheenColorMap;
    source->specularColorMap = source->transmissionMap;
    EXPECT_EQ(maps(*source->clone()), maps(*source));
}

// A node becomes the simplest object that can hold what it has: its one mesh or camera directly, a
// group if it has both, and a plain object if it has neither.
TEST_F(GLTFSceneTest, NodeObjectsAndNames) {
    GltfDocument d = triangle();
    load(d.json(R"("meshes":[{"name":"Cube","primitives":[{"attributes":{"POSITION":0}}]},
                             {"name":"Arm","primitives":[{"attributes":{"POSITION":0}}]},
                             {"name":"Own","primitives":[{"attributes":{"POSITION":0}}]}],
        "cameras":[{"type":"perspective","perspective":{"yfov":0.8}}],
        "nodes":[{"mesh":0},{"mesh":0},{"mesh":1,"camera":0,"name":"Left Arm"},{"camera":0},{},
                 {"name":"Own","mesh":2},
                 {"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1],"translation":[1,1,1]},
                 {"translation":[1,2,3],"rotation":[0,0,1,0],"scale":[2,2,2],"extras":{"e":1}}],
        "scenes":[{"nodes":[0,1,2,3,4,5,6,7]}])"));
    // Mesh 0 is used by two nodes, so each gets a copy with the suffix _instance_ and a number.
    // The geometry is shared between them, while the objects differ and can be moved on their own.
    EXPECT_EQ(node(0)->name, "Cube_instance_0");
    EXPECT_EQ(node(1)->name, "Cube_instance_1");
    EXPECT_EQ(node(0)->geometry, node(1)->geometry);
    EXPECT_NE(node(0), node(1));

    const auto arm = node(2);
    EXPECT_EQ(arm->type, "Group");
    // The space in the name is replaced by an underscore. The name as the file has it is kept in
    // the user data, so it can still be found.
    EXPECT_EQ(arm->name, "Left_Arm");
    EXPECT_EQ(arm->userData().find("name")->asString(), "Left Arm");
    ASSERT_EQ(arm->children().size(), 2u);
    EXPECT_EQ(arm->children()[0]->type, "Mesh");
    EXPECT_EQ(arm->children()[1]->type, "PerspectiveCamera");
    EXPECT_EQ(node(3)->type, "PerspectiveCamera");
    EXPECT_EQ(node(4)->type, "Object3D");
    // The node reserves its name before its mesh does.
    EXPECT_EQ(node(5)->name, "Own");
    // The node is its mesh object: the node's name replaces the mesh's suffixed one.
    EXPECT_EQ(mesh(2), node(5));

    // The node has a matrix and a translation, and the matrix wins. Its numbers are stored by
    // columns, so the place is in elements 12 to 14: 5, 6, 7 and not 1, 1, 1.
    EXPECT_EQ(node(6)->position(), lib3d::Vector3(5, 6, 7));
    EXPECT_EQ(node(7)->position(), lib3d::Vector3(1, 2, 3));
    // The file writes a rotation as x, y, z, w, so the third number is z, here a half turn about
    // that axis.
    EXPECT_EQ(node(7)->quaternion().z(), 1);
    EXPECT_EQ(node(7)->scale(), lib3d::Vector3(2, 2, 2));
    EXPECT_EQ(node(7)->userData().find("e")->asInt(), 1);
    // The association leads from the built object back to the number of its node in the file.
    EXPECT_EQ(parser->associations.at(node(7)).find("index")->asInt(), 7);
}

// Nodes that share one camera or mesh each get a copy of its own kind: an orthographic camera
// keeps its box, points stay points and each kind of line stays that kind.
TEST_F(GLTFSceneTest, SharedCamerasAndMeshesCopyTheirKind) {
    GltfDocument d = triangle();
    load(d.json(R"("cameras":[{"type":"orthographic",
            "orthographic":{"xmag":2,"ymag":1,"znear":0.5,"zfar":9}}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":0}]},
                  {"primitives":[{"attributes":{"POSITION":0},"mode":1}]},
                  {"primitives":[{"attributes":{"POSITION":0},"mode":2}]},
                  {"primitives":[{"attributes":{"POSITION":0},"mode":3}]}],
        "nodes":[{"camera":0},{"camera":0},{"mesh":0},{"mesh":0},{"mesh":1},{"mesh":1},
                 {"mesh":2},{"mesh":2},{"mesh":3},{"mesh":3}],
        "scenes":[{"nodes":[0,1,2,3,4,5,6,7,8,9]}])"));
    // This is the camera both nodes were copied from. It must not be used as a node itself, or
    // moving one node would move the other.
    const auto camera = dependency(*parser, "camera", 0).as<lib3d::OrthographicCamera>();
    for (int64_t i : {0, 1}) {
        SCOPED_TRACE(i);
        // The cast checks the real class of the copy. A copy made as a plain object would have
        // lost the box.
        const auto copy = std::dynamic_pointer_cast<lib3d::OrthographicCamera>(node(i));
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, camera);
        // The half sizes of the file become edges: xmag 2 gives left -2 and right 2, ymag 1 gives
        // top 1 and bottom -1.
        EXPECT_EQ(std::vector<double>({copy->left(), copy->right(), copy->top(), copy->bottom(),
                                       copy->near(), copy->far()}),
                  (std::vector<double>{-2, 2, 1, -1, 0.5, 9}));
        // The copy has to be ready for use without its projection being updated first.
        EXPECT_EQ(copy->projectionMatrix, camera->projectionMatrix);
    }
    const struct {
        int64_t node;
        const char* type;
    } meshes[] = {{2, "Points"},   {3, "Points"},   {4, "LineSegments"}, {5, "LineSegments"},
                  {6, "LineLoop"}, {7, "LineLoop"}, {8, "Line"},         {9, "Line"}};
    for (const auto& m : meshes) {
        SCOPED_TRACE(m.node);
        const auto copy = node(m.node);
        EXPECT_EQ(copy->type, m.type);
        // Nodes 2 to 9 use the four meshes in pairs, so node 5 belongs to mesh (5 - 2) / 2 = 1.
        EXPECT_EQ(copy->geometry, mesh((m.node - 2) / 2)->geometry);
        EXPECT_FALSE(copy->material.isAbsent());
    }
    EXPECT_NE(node(2), node(3));
}

// A mesh used by two nodes is copied for each; points and lines keep their weights as meshes do.
TEST_F(GLTFSceneTest, SharedPointsAndLinesKeepTheirWeights) {
    // The position target has no min/max here, which is no obstacle: the weights do not depend on
    // the bounds.
    GltfDocument d = triangle();
    d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3"); // 3: a position target
    load(d.json(R"("meshes":[
        {"primitives":[{"attributes":{"POSITION":0},"mode":0,"targets":[{"POSITION":3}]}],
         "weights":[0.5]},
        {"primitives":[{"attributes":{"POSITION":0},"mode":2,"targets":[{"POSITION":3}]}],
         "weights":[0.5]}],
        "nodes":[{"mesh":0},{"mesh":0},{"mesh":1},{"mesh":1}],"scenes":[{"nodes":[0,1,2,3]}])"));
    for (int64_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto object = node(i);
        EXPECT_EQ(object->type, i < 2 ? "Points" : "LineLoop");
        // The weights are absent for an object without targets, and also for a copy that lost
        // them, so their presence is checked before they are read.
        ASSERT_TRUE(object->morphTargetInfluences());
        EXPECT_EQ(*object->morphTargetInfluences(), (std::vector<double>{0.5}));
    }
}

TEST_F(GLTFSceneTest, Cameras) {
    // A capture of its own for the load, so that lines printed while parsing stay apart from those
    // the test counts.
    kit::ConsoleCapture parseLines;
    load(R"({"asset":{"version":"2.0"},"cameras":[
        {"type":"perspective","perspective":{"yfov":0.8},"name":"Eye"},
        {"type":"orthographic","orthographic":{"xmag":2,"ymag":1,"znear":0.5,"zfar":9}},
        {"type":"orthographic","orthographic":{"xmag":2,"ymag":1,"znear":0.5}},
        {"type":"perspective"},
        {"type":"fisheye","fisheye":{}},
        {"type":"perspective","perspective":{"aspectRatio":2}}]})");
    // Begun after the load and before the first camera is asked for, so it holds what building the
    // cameras prints.
    kit::ConsoleCapture console;
    const auto perspective = dependency(*parser, "camera", 0).as<lib3d::PerspectiveCamera>();
    // The file gives the angle in radians and the camera takes degrees: 0.8 times 180 / pi is
    // about 45.84.
    EXPECT_DOUBLE_EQ(perspective->fov(), 0.8 * 57.29577951308232);
    // What the file leaves out gets a default: aspect 1, near 1 and far 2000000.
    EXPECT_EQ(perspective->aspect(), 1);
    EXPECT_EQ(perspective->near(), 1);
    EXPECT_EQ(perspective->far(), 2000000);
    EXPECT_EQ(perspective->name, "Eye");
    const auto ortho = dependency(*parser, "camera", 1).as<lib3d::OrthographicCamera>();
    EXPECT_EQ(std::vector<double>({ortho->left(), ortho->right(), ortho->top(), ortho->bottom(),
                                   ortho->near(), ortho->far()}),
              (std::vector<double>{-2, 2, 1, -1, 0.5, 9}));
    // These are an orthographic camera without zfar, one without its parameter object, one of an
    // unknown type and one without yfov. Each comes back absent instead of failing the load, so
    // users of a camera have to expect that.
    for (int64_t i = 2; i < 6; ++i) {
        EXPECT_TRUE(dependency(*parser, "camera", i).isAbsent()) << i;
    }
    const std::string missing = "LIB3D.GLTFLoader: Missing camera parameters.";
    // Four cameras are absent but three lines are printed, so a missing camera does not always
    // leave a message.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{missing, missing, missing}));
}

TEST_F(GLTFSceneTest, Hierarchies) {
    // A node that roots two scenes ends in the scene built last.
    kit::Map result = load(R"({"asset":{"version":"2.0"},
        "nodes":[{"children":[1]},{},{"children":[1]}],
        "scenes":[{"nodes":[0]},{"nodes":[2],"name":"Second"},{"nodes":[1]}]})");
    // A reference into the result, which has to stay alive while the parents, compared as plain
    // pointers, are checked.
    const kit::List& scenes = result.find("scenes")->asList();
    EXPECT_EQ(node(1)->parent(), scenes[2].as<Object3D>().get());
    EXPECT_TRUE(node(0)->children().empty());
    EXPECT_EQ(node(2)->parent(), scenes[1].as<Object3D>().get());
    EXPECT_EQ(scenes[1].as<Object3D>()->name, "Second");

    // Faults of the graph; a null where an index must stand fails like any other non-index.
    const std::string root = R"(,"scenes":[{"nodes":[0]}])";
    // The message names the place where the bad index stands, a node, a scene or a primitive, and
    // not the object it should have led to. The first two cases are a ring of three nodes and a
    // node that is its own child.
    const struct {
        std::string body;
        std::string error;
    } faults[] = {
            {R"("nodes":[{"children":[1]},{"children":[2]},{"children":[0]}])" + root,
             "LIB3D.GLTFLoader: node 0: it is its own ancestor"},
            {R"("nodes":[{"children":[0]}])" + root,
             "LIB3D.GLTFLoader: node 0: it is its own ancestor"},
            {R"("nodes":[{"children":[5]}])" + root,
             "LIB3D.GLTFLoader: node 0: node 5 does not exist"},
            {R"("nodes":[{"children":[null]}])" + root,
             "LIB3D.GLTFLoader: node 0: \"children\" is not a valid non-negative integer (null)"},
            {R"("nodes":[{}],"scenes":[{"nodes":[null]}])",
             "LIB3D.GLTFLoader: scene 0: \"nodes\" is not a valid non-negative integer (null)"},
            {R"("meshes":[{"primitives":[{"attributes":{"POSITION":null}}]}],"nodes":[{"mesh":0}])" +
                     root,
             "LIB3D.GLTFLoader: primitive: \"accessor\" is not a valid non-negative integer "
             "(null)"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.body);
        EXPECT_EQ(loadError(R"({"asset":{"version":"2.0"},)" + f.body + "}"), f.error);
    }

    // Shared subtrees: each level's two children are the next node, so visits double per level;
    // they are capped instead of running on for 2^24 visits.
    std::string diamond = "[";
    // Every node lists the next one twice, so level n is visited 2^n times. The limit of 1000000
    // is passed long before the end, while 24 levels stay far below the depth limit, so it is the
    // count of visits that stops the load. Each entry ends in a comma, and the final empty node
    // follows.
    for (int i = 0; i < 24; ++i) {
        diamond += R"({"children":[)" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
    }
    EXPECT_TRUE(loadertest::contains(loadError(R"({"asset":{"version":"2.0"},"nodes":)" + diamond +
                                               R"({}],"scenes":[{"nodes":[0]}]})"),
                                     "the node hierarchy visits more than 1000000 nodes"));

    // Depth is capped: 1,000 levels load, a 2,000-deep chain fails clearly.
    for (const int depth : {1000, 2000}) {
        std::string nodes = "[";
        // Builds a chain in which node i has node i + 1 as its child and the last one has none.
        // Node 0 is level 1, so 1000 nodes just fit, and in the longer chain node 1000 is the
        // first one too deep.
        for (int i = 0; i < depth; ++i) {
            nodes += (i ? "," : "") + (i + 1 < depth
                                               ? R"({"children":[)" + std::to_string(i + 1) + "]}"
                                               : std::string("{}"));
        }
        const std::string error = loadError(R"({"asset":{"version":"2.0"},"nodes":)" + nodes +
                                            R"(],"scenes":[{"nodes":[0]}]})");
        EXPECT_EQ(error, depth == 1000 ? ""
                                       : "LIB3D.GLTFLoader: node 1000: the node hierarchy is "
                                         "deeper than 1000 levels");
    }
}

TEST_F(GLTFSceneTest, Skins) {
    kit::ConsoleCapture console;
    // Nodes 1 and 2 are the joints of skin 0, and node 1 also has a mesh and is a child of node 2.
    // Nodes 0, 3 and 4 use skins: one with two primitives, one whose mesh lacks the skin
    // attributes, and one whose skin has no inverse bind matrices.
    GltfDocument d = triangle();
    d.ubytes({0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, "VEC4"); // 3: joints
    d.floats({2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "VEC4"); // 4: weights, not normalized
    std::vector<float> ibm;
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 16; ++k) {
            // Elements 0, 5, 10 and 15 form the diagonal of ones, and element 12 is the shift in
            // x, j + 1. The matrices thus differ: the shift is 1 for the first joint and 2 for the
            // second.
            ibm.push_back(static_cast<float>(k == 12 ? j + 1 : (k % 5 == 0)));
        }
    }
    d.floats(ibm, "MAT4"); // 5
    d.floats(ibm, "MAT3"); // 6: the wrong type
    const std::string skinned = R"({"attributes":{"POSITION":0,"JOINTS_0":3,"WEIGHTS_0":4}})";
    // Ends in a comma after the scenes, so that each load can add its own list of skins. Nodes
    // refer to skins 0 and 1, so every list needs two.
    const std::string rest = R"("meshes":[{"primitives":[)" + skinned + "," + skinned +
                             R"(]},{"primitives":[{"attributes":{"POSITION":0}}]},
                               {"primitives":[)" +
                             skinned + R"(]}],
        "nodes":[{"mesh":0,"skin":0},{"mesh":2},{"children":[1]},{"mesh":1,"skin":1},
                 {"mesh":2,"skin":1}],
        "scenes":[{"nodes":[2,0,3,4]}],)";
    load(d.json(rest + R"("skins":[{"joints":[1,2],"inverseBindMatrices":5},{"joints":[2]}])"));
    // A joint with a mesh is a bone holding the mesh.
    const auto joint = node(1);
    // A joint has to be a bone, so its mesh cannot be the node object itself as usual and becomes
    // a child of the bone.
    EXPECT_EQ(joint->type, "Bone");
    ASSERT_EQ(joint->children().size(), 1u);
    EXPECT_EQ(node(2)->type, "Bone");

    const auto skinnedNode = node(0);
    // Two skinned primitives make the node a group, and each child is a skinned mesh with its own
    // skeleton.
    ASSERT_EQ(skinnedNode->children().size(), 2u);
    std::vector<lib3d::Skeleton*> skeletons;
    for (const auto& child : skinnedNode->children()) {
        ASSERT_EQ(child->type, "SkinnedMesh");
        ASSERT_TRUE(lib3d::SkinnedMesh::of(*child)->skeleton);
        skeletons.push_back(lib3d::SkinnedMesh::of(*child)->skeleton.get());
        // The bones follow the order of the skin's joints, 1 and then 2. The joint numbers in the
        // vertex data count along this list, so another order would bind the vertices to the wrong
        // bones.
        EXPECT_EQ(lib3d::SkinnedMesh::of(*child)->skeleton->bones,
                  (lib3d::Skeleton::BoneList{std::dynamic_pointer_cast<lib3d::Bone>(joint),
                                             std::dynamic_pointer_cast<lib3d::Bone>(node(2))}));
        // The second matrix must go with the second bone: its shift is 2, and the first one has 1.
        EXPECT_EQ((*lib3d::SkinnedMesh::of(*child)->skeleton->boneInverses)[1].elements[12], 2);
    }
    EXPECT_NE(skeletons[0], skeletons[1]);
    // Weights that do not sum to 1 are normalized.
    const auto weights = skinnedNode->children()[0]->geometry->getAttribute("skinWeight");
    // The first vertex has the weights 2 and 2, so each becomes 2 / 4 = 0.5. Without this its
    // position would be counted four times over.
    EXPECT_EQ(*weights->getX(0), 0.5);

    // A skinned node whose primitive lacks the skin attributes draws a plain mesh.
    EXPECT_EQ(node(3)->type, "Mesh");
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"LIB3D.GLTFLoader: mesh 1 primitive 0 has no JOINTS_0 or "
                                        "WEIGHTS_0: drawn as a plain mesh"}));
    // Without inverse bind matrices every inverse is the identity.
    EXPECT_EQ((*lib3d::SkinnedMesh::of(*node(4))->skeleton->boneInverses)[0], lib3d::Matrix4());

    // The first skin uses matrices of the wrong type. The second has three joints, while accessor
    // 5 holds just two matrices.
    for (const auto* skin : {R"({"joints":[1,2],"inverseBindMatrices":6})",
                             R"({"joints":[1,2,0],"inverseBindMatrices":5})"}) {
        SCOPED_TRACE(skin);
        // The common beginning is compared, since the two faults end in different words.
        EXPECT_TRUE(loadertest::contains(
                loadError(d.json(rest + R"("skins":[)" + skin + R"(,{"joints":[2]}])")),
                "LIB3D.GLTFLoader: skin 0: inverseBindMatrices accessor"));
    }
}

// A model whose skinned mesh hangs under one of its own joints is freed once nothing holds it, as
// one whose joints are the mesh's siblings is; the skeleton still reads every joint.
TEST_F(GLTFSceneTest, SkinnedModelsAreFreedWhenDropped) {
    GltfDocument d = triangle();
    d.ubytes({0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, "VEC4"); // 3: joints
    d.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4"); // 4: weights
    const std::string meshes =
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":3,"WEIGHTS_0":4}}]}],)";
    // In the first layout the mesh is a child of its second joint, so the joint holds the mesh
    // while the mesh's skeleton refers back to the joint. If every link of that ring kept its
    // target alive, nothing in it would ever be freed. In the second the mesh stands beside its
    // joints and there is no such ring.
    const struct {
        const char* name;
        std::string nodes;
        int64_t meshNode;
    } layouts[] = {
            {"under its own joint",
             R"("nodes":[{"name":"Root","children":[1]},{"name":"Arm","children":[2],
                 "translation":[0,2,0]},{"mesh":0,"skin":0}],
               "skins":[{"joints":[0,1]}],"scenes":[{"nodes":[0]}])",
             2},
            {"beside its joints",
             R"("nodes":[{"children":[1,2]},{"name":"Root","children":[3]},{"mesh":0,"skin":0},
                 {"name":"Arm","translation":[0,2,0]}],
               "skins":[{"joints":[1,3]}],"scenes":[{"nodes":[0]}])",
             2},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Weak pointers, declared outside the inner block so that they can be asked after it. They
        // watch the objects without keeping them alive.
        std::weak_ptr<Object3D> weakMesh, root, arm;
        std::weak_ptr<lib3d::Skeleton> skeleton;
        {
            // A local parser on purpose, hiding the member of the same name. The member would live
            // on after the block and hold the model through its caches, and the checks below would
            // fail for that reason.
            auto parser = parserOf(d.json(meshes + layout.nodes));
            kit::Map result = valueOf(parser->parse());
            // The lookup is written out because the fixture's node() would ask the member parser
            // and not this one.
            const auto node = dependency(*parser, "node", layout.meshNode).as<Object3D>();
            const auto skinned = lib3d::SkinnedMesh::of(*node);
            ASSERT_TRUE(skinned && skinned->skeleton);
            const auto& bones = *skinned->skeleton;
            ASSERT_EQ(bones.bones.size(), 2u);
            ASSERT_TRUE(bones.bone(0) && bones.bone(1));
            // The names show that both bones can still be reached through the skeleton, in the
            // order of the skin's joints, in either layout.
            EXPECT_EQ(bones.bone(0)->name, "Root");
            EXPECT_EQ(bones.bone(1)->name, "Arm");
            EXPECT_EQ(bones.getBoneByName("Arm"), bones.bone(1));
            // The skin still follows the joint: its matrix moves the vertex by the joint's place.
            result.find("scene")->as<Object3D>()->updateMatrixWorld(true);
            // Has to follow the update of the world matrices, because the bone matrices are worked
            // out from them.
            skinned->skeleton->update();
            // Each bone takes 16 numbers, stored by columns, so 16 + 13 is the shift in y of the
            // second bone. Arm stands 2 above Root and there are no inverse bind matrices, so the
            // value is 2.
            EXPECT_EQ(skinned->skeleton->boneMatrices->get(16 + 13), 2.0f);
            // The weak pointers are set last, while the strong ones still exist. At the end of the
            // block parser, result, node and the rest go out of scope together.
            weakMesh = node;
            skeleton = skinned->skeleton;
            root = bones.bone(0);
            arm = bones.bone(1);
        }
        // Each of the four is checked, so a failure tells which part is still held.
        EXPECT_TRUE(weakMesh.expired());
        EXPECT_TRUE(skeleton.expired());
        EXPECT_TRUE(root.expired());
        EXPECT_TRUE(arm.expired());
    }
}

} // namespace
