/*
 * Exercises the toJSON overloads that turn objects, geometries, materials, textures, lights,
 * cameras and skeletons into kit::Map records, by exporting small hand-built objects and checking
 * what comes back. One test compares a whole scene with a stored document after its uuids are
 * renumbered; the others assert on chosen keys and values in place. Called without an
 * Object3dMeta, an object export gathers materials, textures and the like in lists beside the
 * object, which refers to them by uuid; with one, they collect in the meta and the object record
 * comes back alone. Exports can print to the console, so a kit::ConsoleCapture that checks or
 * swallows the lines has to exist before the call. Key order is part of the contract, since keys()
 * is compared as an ordered list.
 */
#include "lib3d/serialisation/Serialisation.h"

#include "TestFiles.h"
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/Json.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/IdText.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace lib3d {
namespace {

// Checks the shape alone: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. The version digit isn't looked at, so any text in the 8-4-4-4-12 form passes.
bool looksLikeUuid(const std::string& s) {
    if (s.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The first half rejects both a missing dash and a dash in the wrong place; the second
        // asks for a hex digit everywhere else. The cast matters because std::isxdigit is
        // undefined for negative values, which a plain char can hold.
        if (dash != (s[i] == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(s[i])))) {
            return false;
        }
    }
    return true;
}

// Replaces every uuid by "uuid-N", numbered by first appearance, so that documents compare by which
// records share an identity rather than by the identities themselves.
kit::Value normaliseUuids(const kit::Value& v, std::map<std::string, std::string>& names) {
    if (v.isString() && looksLikeUuid(v.asString())) {
        // The label is built before the insertion, so size() + 1 is the next free number. For a
        // uuid seen before, try_emplace leaves the map alone and the stored label is returned: A,
        // B, A becomes uuid-1, uuid-2, uuid-1.
        auto [it, added] =
                names.try_emplace(v.asString(), "uuid-" + std::to_string(names.size() + 1));
        return it->second;
    }
    if (v.isList()) {
        kit::List out;
        for (const auto& e : v.asList()) {
            out.push_back(normaliseUuids(e, names));
        }
        return out;
    }
    if (v.isMap()) {
        kit::Map out;
        // Values are rewritten but keys are kept as they are. The order of this walk decides the
        // numbering, so moving an entry in the document can renumber the uuids after it.
        for (const auto& [k, e] : v.asMap()) {
            out.set(k, normaliseUuids(e, names));
        }
        return out;
    }
    return v;
}

// Structural comparison that also checks key order and the integer/real kind of numbers; the first
// difference is reported with its path.
void expectSameDocument(const kit::Value& actual, const kit::Value& expected,
                        const std::string& path) {
    // Kinds are settled first because the branches below look at the kind of actual alone and then
    // read expected in the same way.
    ASSERT_EQ(actual.kind(), expected.kind()) << "at " << path;
    if (actual.isMap()) {
        // Equal key lists are what make the unchecked dereference of find(k) below valid, since
        // find gives null for a key that isn't there.
        ASSERT_EQ(actual.asMap().keys(), expected.asMap().keys()) << "at " << path;
        for (const auto& [k, v] : actual.asMap()) {
            expectSameDocument(v, *expected.asMap().find(k), path + "/" + k);
        }
    } else if (actual.isList()) {
        // The sizes must agree before the loop, which indexes expected with positions taken from
        // actual.
        ASSERT_EQ(actual.asList().size(), expected.asList().size()) << "at " << path;
        for (size_t i = 0; i < actual.asList().size(); ++i) {
            expectSameDocument(actual.asList()[i], expected.asList()[i],
                               path + "/" + std::to_string(i));
        }
    } else {
        ASSERT_TRUE(actual == expected) << "at " << path << ": " << kit::toJsonText(actual)
                                        << " vs " << kit::toJsonText(expected);
    }
}

// Files next to this test.
std::string dataPath(const std::string& name) {
    return zarvane::test::sourcePath("lib3d/scene/serialisation/" + name);
}

// A file that can't be opened yields an empty string rather than an error, so a missing file and
// an empty one look the same to the caller.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the scene behind the stored document, mixing shared and unshared parts: two meshes use
// one geometry and one material, while the box has its own of each. Changing a value here changes
// the exported document, so small_scene.json has to change with it.
std::shared_ptr<Scene> smallScene() {
    auto scene = std::make_shared<Scene>();
    scene->name = "small";

    auto shared = std::make_shared<BufferGeometry>();
    shared->setAttribute("position",
                         std::make_shared<Float32BufferAttribute>(
                                 zgl::Float32Array::from({0, 0, 0, 1, 0, 0, 0, 1, 0}), 3));
    shared->setIndex(std::vector<double>{0, 1, 2});
    shared->addGroup(0, 3, 0);
    shared->computeBoundingSphere();

    // Eight floats for a 2 x 1 image, that is four for each of the two pixels.
    auto pixels = zgl::Float32Array::from({0.25, 0.5, 0.75, 1, 1, 0.5, 0, 1});
    auto texture = std::make_shared<Texture>(std::make_shared<ImageElement>(2, 1, pixels));
    texture->name = "checker";
    auto textured =
            std::make_shared<MeshBasicMaterial>(kit::Map{{"map", texture}, {"color", 0xff8800}});
    textured->name = "textured";
    textured->opacity = 0.5;
    textured->transparent = true;

    auto first = std::make_shared<Mesh>(shared, kit::Value(textured));
    first->name = "first";
    // Uses the same geometry and material pointers as the first mesh, so after renumbering both
    // meshes must carry the same uuid-N for each. The settings below differ from the first mesh,
    // so the two object records still differ.
    auto second = std::make_shared<Mesh>(shared, kit::Value(textured));
    second->position().set(1, 2, 3);
    second->castShadow = true;
    second->userData().set("tag", "b");
    auto box = std::make_shared<Mesh>(std::make_shared<BoxGeometry>(1, 2, 3),
                                      kit::Value(std::make_shared<MeshStandardMaterial>()));
    box->receiveShadow = true;

    auto light = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
    light->intensity = 0.75;
    light->castShadow = true;
    // Differs from 512 x 512, the size at which a directional light's shadow record has no mapSize
    // key.
    light->shadow->mapSize.set(1024, 1024);

    scene->add(first);
    scene->add(second);
    scene->add(box);
    scene->add(light);
    // Runs after the children are placed and attached, so that the second mesh's move to (1, 2, 3)
    // is in its matrix when the scene is exported.
    scene->updateMatrixWorld(true);
    return scene;
}

TEST(Serialisation, SmallSceneDocument) {
    kit::Map document;
    std::vector<std::string> lines;
    {
        // The capture is confined to this block, and its lines are copied out before it ends. The
        // assertions and the comparison below then run with the console no longer captured.
        kit::ConsoleCapture capture;
        // The scene is a temporary that is gone after this statement, so the document has to stand
        // on its own from here on.
        document = toJSON(*smallScene());
        lines = capture.lines();
    }
    // The shadow camera is exported as a root of its own on the way (no textures), then the scene
    // shows its texture list.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[]");
    EXPECT_EQ(lines[1], " isRootObject: true ");
    const kit::Value shown = kit::parseJson(lines[2]);
    ASSERT_EQ(shown.asList().size(), 1u);
    EXPECT_EQ(shown.asList()[0].asMap().find("name")->asString(), "checker");
    EXPECT_EQ(lines[3], " isRootObject: true ");
    // Starts empty, so numbering begins at uuid-1 on each run. The stored document must use the
    // same labels, as it is compared without being renumbered itself.
    std::map<std::string, std::string> names;
    const kit::Value actual = normaliseUuids(document, names);
    const std::string reviewed = dataPath("small_scene.json");
    const std::string text = readFile(reviewed);
    // With nothing to compare against, the test fails instead of passing, and leaves the
    // renumbered document in /tmp, where it can be read and, if right, stored as the expected one.
    if (text.empty()) {
        std::ofstream("/tmp/small_scene.actual.json") << kit::toJsonText(actual, 2) << "\n";
        FAIL() << "no reviewed document at " << reviewed << "; wrote /tmp/small_scene.actual.json";
    }
    expectSameDocument(actual, kit::parseJson(text), "");
}

std::vector<std::string> keysOf(const kit::Value& v) {
    return v.asMap().keys();
}

// Pins the smallest record an object gives. An unnamed group without children or user data writes
// just four keys, so the other fields, such as name and children, are left out while they hold
// their defaults.
TEST(Serialisation, LoneGroup) {
    Group group;
    kit::ConsoleCapture capture;
    const kit::Value document = toJSON(group);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[]", " isRootObject: true "}));
    EXPECT_EQ(keysOf(document), (std::vector<std::string>{"metadata", "object"}));
    const auto& metadata = *document.asMap().find("metadata");
    EXPECT_TRUE(metadata.asMap().find("version")->isDouble());
    const auto& object = *document.asMap().find("object");
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"uuid", "type", "layers", "matrix"}));
    EXPECT_EQ(object.asMap().find("type")->asString(), "Group");
    // The group was never moved, so its matrix must equal that of a default-built Matrix4.
    EXPECT_EQ(object.asMap().find("matrix")->asList(), Matrix4().toJSON());
    // With a meta only the object record comes back, and nothing is printed.
    Object3dMeta meta;
    // Drops the two lines of the root export above; without this the check for an empty capture
    // would fail.
    capture.clear();
    EXPECT_EQ(keysOf(toJSON(group, &meta)), std::vector<std::string>{"object"});
    EXPECT_TRUE(capture.lines().empty());
}

// The byte 0xff never occurs in UTF-8. The export itself takes the name as it is, and the error
// comes later, when the document is turned into text, so a caller has to expect the throw from
// toJsonText.
TEST(Serialisation, TextThatIsNotUtf8FailsAsAKitError) {
    Group group;
    group.name = "\xff\xfe";
    kit::ConsoleCapture capture;
    const kit::Map document = toJSON(group);
    EXPECT_THROW(kit::toJsonText(document), kit::TypeError);
}

// Separates references from records: a mesh with a material list writes one uuid per slot, but the
// materials list beside the object holds each distinct material once. For {a, b} that is two uuids
// and two records, for {a, a} two uuids and one record.
TEST(Serialisation, MaterialListsAreWrittenOnce) {
    auto a = std::make_shared<MeshBasicMaterial>();
    auto b = std::make_shared<MeshBasicMaterial>();
    Mesh twoMaterials(nullptr, kit::List{a, b});
    Mesh sameTwice(nullptr, kit::List{a, a});
    for (Mesh* mesh : {&twoMaterials, &sameTwice}) {
        kit::ConsoleCapture capture;
        const kit::Map document = toJSON(*mesh);
        const auto& uuids = document.find("object")->asMap().find("material")->asList();
        ASSERT_EQ(uuids.size(), 2u);
        EXPECT_EQ(uuids[0].asString(), a->uuid);
        const size_t records = mesh == &twoMaterials ? 2 : 1;
        EXPECT_EQ(document.find("materials")->asList().size(), records);
        // Records nested in a document's lists carry no metadata of their own.
        EXPECT_EQ(document.find("materials")->asList()[0].asMap().find("metadata"), nullptr);
    }
}

// Covers which geometry fields are written and how the index type is picked. The data record holds
// the four keys listed below; groups and a bounding sphere, which this geometry was never given,
// don't appear.
TEST(Serialisation, GeometryData) {
    BufferGeometry geometry;
    auto position = std::make_shared<Float32BufferAttribute>(
            zgl::Float32Array::from({1, 2, 3, 4, 5, 6}), 3);
    geometry.setAttribute("position", position);
    // 70000 is above 65535, the largest 16-bit value, so the index has to be written as
    // Uint32Array. That the geometry has just two vertices plays no part in the export.
    geometry.setIndex(std::vector<double>{0, 1, 70000});
    geometry.morphAttributes["position"] = {std::make_shared<Float32BufferAttribute>(
            zgl::Float32Array::from({0, 0, 1, 0, 0, 1}), 3)};
    // An empty morph list must vanish from the record, which is why the key check below expects
    // position alone.
    geometry.morphAttributes["normal"] = {};
    geometry.morphTargetsRelative = true;

    kit::Map record = toJSON(geometry);
    EXPECT_EQ(keysOf(record), (std::vector<std::string>{"metadata", "uuid", "type", "data"}));
    const auto& data = record.find("data")->asMap();
    EXPECT_EQ(data.keys(), (std::vector<std::string>{"attributes", "index", "morphAttributes",
                                                     "morphTargetsRelative"}));
    EXPECT_EQ(data.find("index")->asMap().find("type")->asString(), "Uint32Array");
    EXPECT_EQ(data.find("morphAttributes")->asMap().keys(), std::vector<std::string>{"position"});
    EXPECT_EQ(keysOf(*data.find("attributes")->asMap().find("position")),
              (std::vector<std::string>{"itemSize", "type", "array", "normalized"}));

    // Name and updateRange are written once they differ from their defaults: the same attribute
    // had neither key in the record checked above.
    position->name = "p";
    position->updateRange.offset = 4;
    const kit::Map attribute = toJSON(*position);
    EXPECT_EQ(attribute.keys(), (std::vector<std::string>{"itemSize", "type", "array", "normalized",
                                                          "name", "updateRange"}));
    EXPECT_EQ(attribute.find("updateRange")->asMap().find("offset")->asInt(), 4);

    // The largest index is now 2, which fits in 16 bits, so the type narrows to Uint16Array.
    geometry.setIndex(std::vector<double>{0, 1, 2});
    EXPECT_EQ(
            toJSON(geometry).find("data")->asMap().find("index")->asMap().find("type")->asString(),
            "Uint16Array");
}

// A null morph entry keeps its place as null: targets [null, smile, frown] beside a normal list of
// three stay three, so no target moves onto another's weight. A list of nulls is kept at its
// length too; only an empty list is left out.
TEST(Serialisation, NullMorphEntriesKeepTheirPlace) {
    BufferGeometry geometry;
    geometry.setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                              zgl::Float32Array::from({1, 2, 3}), 3));
    // Makes a fresh attribute on each call, so the targets are distinct objects that can be named
    // separately.
    const auto target = [](float x) {
        return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from({x, 0, 0}), 3);
    };
    auto smile = target(1);
    smile->name = "smile";
    auto frown = target(2);
    frown->name = "frown";
    geometry.morphAttributes["position"] = {nullptr, smile, frown};
    geometry.morphAttributes["normal"] = {target(3), target(4), target(5)};
    geometry.morphAttributes["color"] = {nullptr, nullptr, nullptr};
    geometry.morphAttributes["uv"] = {};

    const kit::Map record = toJSON(geometry);
    const auto& morph = record.find("data")->asMap().find("morphAttributes")->asMap();
    EXPECT_EQ(morph.keys(), (std::vector<std::string>{"position", "normal", "color"}));
    const auto& positions = morph.find("position")->asList();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_TRUE(positions[0].isAbsent());
    EXPECT_EQ(positions[1].asMap().find("name")->asString(), "smile");
    EXPECT_EQ(positions[2].asMap().find("name")->asString(), "frown");
    EXPECT_EQ(morph.find("normal")->asList().size(), 3u);
    // kit::List(3) is a list of three default values, which compare equal to the absent entries
    // written for null targets.
    EXPECT_EQ(morph.find("color")->asList(), kit::List(3));
    // The JSON text holds the nulls in their places.
    const std::string text = kit::toJsonText(kit::Value(morph.find("position")->asList()));
    EXPECT_EQ(text.substr(0, 6), "[null,");
}

// With a stride of 4, an item size of 2 and an offset of 1, the first vertex reads slots 1 and 2
// (values 2, 3) and the second slots 5 and 6 (values 5, 6). The record holds just those four
// values, without the rest of the buffer, and a notice goes to the console.
TEST(Serialisation, InterleavedAttributeIsDeinterleaved) {
    auto buffer = std::make_shared<InterleavedBuffer>(
            zgl::Float32Array::from({1, 2, 3, 9, 4, 5, 6, 9}), 4);
    InterleavedBufferAttribute attribute(buffer, 2, 1);
    kit::ConsoleCapture capture;
    const kit::Map record = toJSON(attribute);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"LIB3D.InterleavedBufferAttribute.toJSON(): "
                                       "Serializing an interlaved buffer attribute will "
                                       "deinterleave buffer data!."});
    EXPECT_EQ(record.find("array")->asList(), (kit::List{2.0, 3.0, 5.0, 6.0}));
    EXPECT_EQ(record.find("type")->asString(), "Float32Array");
}

// A material exported without a meta acts as a root: the map key holds the texture's uuid, and the
// texture and its image follow in lists at the end of the same record. Fields left at their
// defaults are omitted.
TEST(Serialisation, MaterialAloneCarriesItsTexturesAndImages) {
    auto texture = std::make_shared<Texture>();
    MeshBasicMaterial material(kit::Map{{"map", texture}});
    kit::ConsoleCapture capture;
    const kit::Map record = toJSON(material);
    for (const char* key : {"opacity", "blending", "side", "userData"}) {
        EXPECT_EQ(record.find(key), nullptr) << key;
    }
    EXPECT_EQ(record.find("map")->asString(), texture->uuid);
    const auto& textures = record.find("textures")->asList();
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].asMap().find("metadata"), nullptr);
    // The texture was built without an image, yet its source still gets a record, so the texture's
    // image reference has something to point to.
    EXPECT_EQ(record.find("images")->asList(),
              (kit::List{kit::Map{{"uuid", texture->source->uuid.str()}, {"url", ""}}}));
    EXPECT_EQ(record.keys().back(), "images");

    // A Vector3 wrapped as a plain value can't be written to the document. Here toJSON itself
    // throws, unlike the bad text in a name, which is refused when the text is made.
    material.userData.set("bad", kit::Value::of(Vector3()));
    EXPECT_THROW(toJSON(material), kit::TypeError);
}

// Each kind's uuid is written, and referred to, as its text: hand-set texts of every form as
// given, a made id as its version-4 text.
TEST(Serialisation, IdsOfEveryKindAreWrittenAsTheirText) {
    auto texture = std::make_shared<Texture>();
    auto material = std::make_shared<MeshBasicMaterial>(kit::Map{{"map", texture}});
    auto geometry = std::make_shared<BoxGeometry>(1, 1, 1);
    auto mesh = std::make_shared<Mesh>(geometry, kit::Value(material));
    // Copied as text before the export, so the material's id is compared with a value taken
    // independently of the document.
    const std::string made = material->uuid;
    struct Case {
        const char* kind;
        // A reference to the live object's id, so assigning through a const Case below still
        // changes the mesh, geometry or texture itself.
        IdText& id;
        const char* text; // null: keep the made id
    };
    const Case cases[] = {
            {"node", mesh->uuid, "my mesh"},
            {"geometry", geometry->uuid, "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"},
            {"material", material->uuid, nullptr},
            {"texture", texture->uuid, "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"},
            {"image", texture->source->uuid, "0f1e2d3c-4b5a-4968-0000-000000000000"},
    };
    // The ids are set before the export, because they are copied into the document as both record
    // ids and references.
    for (const Case& c : cases) {
        if (c.text) {
            c.id = c.text;
        }
    }
    kit::ConsoleCapture capture;
    const kit::Map document = toJSON(*mesh);
    const kit::Map& object = document.find("object")->asMap();
    // Returns a copy of the first record in the named list. Pointers from find on that copy last
    // until the end of the full expression, so the table below must copy the values out at once,
    // as it does.
    const auto first = [&](const char* list) {
        return document.find(list)->asList().at(0).asMap();
    };
    // Lists, for each kind, where its id turns up: in its own record and, except for the node,
    // also in the record that refers to it. If the two texts disagreed, a reader couldn't join
    // them.
    const std::map<std::string, std::vector<kit::Value>> written = {
            {"node", {*object.find("uuid")}},
            {"geometry", {*object.find("geometry"), *first("geometries").find("uuid")}},
            {"material", {*object.find("material"), *first("materials").find("uuid")}},
            {"texture", {*first("materials").find("map"), *first("textures").find("uuid")}},
            {"image", {*first("textures").find("image"), *first("images").find("uuid")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string expected = c.text ? c.text : made;
        EXPECT_EQ(c.id.str(), expected);
        for (const kit::Value& value : written.at(c.kind)) {
            EXPECT_EQ(value.asString(), expected);
        }
    }
    EXPECT_TRUE(looksLikeUuid(made));
}

// The second export with the same meta must return the stored record instead of building a new
// one: the records are equal, the meta holds one texture and one image, and the notice about the
// image without pixels is printed once.
TEST(Serialisation, TextureTwiceWithOneMetaAndImagesWithoutPixels) {
    auto image = std::make_shared<ImageElement>(4, 4, nullptr);
    Texture texture(image);
    Object3dMeta meta;
    kit::ConsoleCapture capture;
    const kit::Map first = toJSON(texture, &meta);
    const kit::Map second = toJSON(texture, &meta);
    EXPECT_EQ(first, second);
    EXPECT_EQ(meta.textures.size(), 1u);
    EXPECT_EQ(meta.images.size(), 1u);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"LIB3D.Texture: Unable to serialize Texture."});
    EXPECT_EQ(meta.images.find(texture.source->uuid.str())->asMap().find("url")->asMap(),
              kit::Map{});
    // A texture exported directly returns metadata even when given a meta, whereas the copies in a
    // document's textures list, as in the material test above, have none.
    EXPECT_EQ(first.keys().front(), "metadata");
    EXPECT_EQ(first.keys().back(), "unpackAlignment");
}

TEST(Serialisation, CameraSceneAndSkeletonRecords) {
    Scene scene;
    // Full blue with no red or green becomes the integer 0x0000ff, that is 255, in the record.
    scene.background = std::make_shared<Color>(0.0, 0.0, 1.0);
    scene.fog = std::make_shared<Fog>(kit::Value(0x00ff00), 1.0, 50.0);
    scene.add(std::make_shared<PerspectiveCamera>(45, 2, 0.5, 100));
    kit::ConsoleCapture capture;
    const kit::Map object = toJSON(scene).find("object")->asMap();
    // The order is checked too: background comes before children and fog after them.
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"uuid", "type", "layers", "matrix",
                                                       "background", "children", "fog"}));
    EXPECT_EQ(object.find("background")->asInt(), 0x0000ff);
    EXPECT_EQ(*object.find("fog"),
              kit::Value(kit::Map{
                      {"type", "Fog"}, {"color", 0x00ff00}, {"near", 1.0}, {"far", 50.0}}));
    const auto& camera = object.find("children")->asList()[0].asMap();
    const auto keys = camera.keys();
    // Takes the last eight keys, the ones particular to the camera, and leaves out the common
    // object keys before them. It needs a record of at least eight keys, or the iterator would run
    // off the front.
    const std::vector<std::string> tail(keys.end() - 8, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"fov", "zoom", "near", "far", "focus", "aspect",
                                              "filmGauge", "filmOffset"}));
    EXPECT_EQ(camera.find("fov")->asDouble(), 45);
    EXPECT_EQ(camera.find("filmGauge")->asDouble(), 35);

    auto bone = std::make_shared<Bone>();
    bone->position().set(0, 3, 0);
    // The bone's matrix has to hold the move before its inverse is taken. A bone at (0, 3, 0)
    // gives an inverse that translates by (0, -3, 0), which the check below expects.
    bone->updateMatrixWorld(true);
    Skeleton skeleton({bone}, nullptr);
    const kit::Map record = toJSON(skeleton);
    EXPECT_EQ(record.keys(),
              (std::vector<std::string>{"metadata", "bones", "boneInverses", "uuid"}));
    // The skeleton names its bones by uuid and doesn't embed their records.
    EXPECT_EQ(record.find("bones")->asList(), kit::List{bone->uuid.str()});
    Matrix4 inverse;
    inverse.makeTranslation(0, -3, 0);
    EXPECT_EQ(record.find("boneInverses")->asList(), kit::List{inverse.toJSON()});
    EXPECT_EQ(record.find("metadata")->asMap().find("generator")->asString(), "Skeleton.toJSON");
}

TEST(Serialisation, GeometryKeyByObjectKind) {
    const auto geometry = std::make_shared<BufferGeometry>();
    // One material serves all the kinds that take one; the test looks at whether keys are present,
    // not at how the material suits the object.
    const kit::Value points(std::make_shared<PointsMaterial>());
    struct Case {
        std::shared_ptr<Object3D> object;
        bool writesGeometry;
    };
    const Case cases[] = {
            {std::make_shared<Mesh>(geometry, points), true},
            {std::make_shared<SkinnedMesh>(geometry, points), true},
            {std::make_shared<Line>(geometry, points), true},
            {std::make_shared<LineSegments>(geometry, points), true},
            {std::make_shared<Points>(geometry, points), true},
            {std::make_shared<Sprite>(), false},
            {std::make_shared<Bone>(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object->type);
        kit::ConsoleCapture capture;
        const kit::Map object = toJSON(*c.object).find("object")->asMap();
        EXPECT_EQ(object.contains("geometry"), c.writesGeometry);
        // Every kind writes a material it holds; a skinned mesh writes nothing of its skin.
        EXPECT_EQ(object.contains("material"), c.object->type != "Bone");
        for (const char* key : {"skeleton", "bindMatrix", "bindMode", "bindingMode"}) {
            EXPECT_FALSE(object.contains(key)) << key;
        }
    }
}

// Checks the keys that each kind of light adds at the end of its record, and when the shadow's map
// size is written. In these cases mapSize is left out at 512 x 512 and present at any other size.
TEST(Serialisation, LightRecordsAndShadowMapSize) {
    struct Case {
        std::string name;
        std::shared_ptr<Light> light;
        // Compared with the tail of the object's keys, in order. An empty shadowKeys marks a light
        // that must have no shadow record at all.
        std::vector<std::string> kindKeys;
        std::vector<std::string> shadowKeys;
    };
    auto spot = std::make_shared<SpotLight>(kit::Value(0x112233));
    // A range that was set makes the distance key appear; the point light below keeps its default
    // range and has no such key.
    spot->distance = 30.0;
    auto wide = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
    wide->shadow->mapSize.set(1024, 1024);
    auto tall = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
    // One side still equals 512, which shows that a single matching side isn't enough to leave
    // mapSize out.
    tall->shadow->mapSize.set(512, 256);
    const std::vector<Case> cases = {
            {"directional at 512 x 512",
             std::make_shared<DirectionalLight>(kit::Value(0xffffff)),
             {"color", "intensity", "shadow"},
             {"camera"}},
            {"directional at 1024 x 1024",
             wide,
             {"color", "intensity", "shadow"},
             {"mapSize", "camera"}},
            {"directional at 512 x 256",
             tall,
             {"color", "intensity", "shadow"},
             {"mapSize", "camera"}},
            {"spot with a range",
             spot,
             {"color", "intensity", "distance", "angle", "decay", "penumbra", "shadow"},
             {"camera"}},
            {"point",
             std::make_shared<PointLight>(kit::Value(0xffffff)),
             {"color", "intensity", "decay", "shadow"},
             {"camera"}},
            {"ambient",
             std::make_shared<AmbientLight>(kit::Value(0x666666)),
             {"color", "intensity"},
             {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ConsoleCapture capture;
        const kit::Map object = toJSON(*c.light).find("object")->asMap();
        const auto keys = object.keys();
        // Guards the subtraction from keys.end() in the next check, which would otherwise start
        // before the first key.
        ASSERT_GE(keys.size(), c.kindKeys.size());
        EXPECT_EQ(std::vector<std::string>(keys.end() - static_cast<long>(c.kindKeys.size()),
                                           keys.end()),
                  c.kindKeys);
        EXPECT_EQ(object.find("color")->asInt(), c.light->color().getHex());
        if (c.shadowKeys.empty()) {
            EXPECT_FALSE(object.contains("shadow"));
            // Leaves before the shadow checks, as there is no shadow record to dereference for
            // this light.
            continue;
        }
        const kit::Map& shadow = object.find("shadow")->asMap();
        EXPECT_EQ(shadow.keys(), c.shadowKeys);
        if (shadow.contains("mapSize")) {
            // The size is written as a two-element list, width first, so the tall case gives [512,
            // 256].
            EXPECT_EQ(shadow.find("mapSize")->asList(),
                      (kit::List{c.light->shadow->mapSize.x, c.light->shadow->mapSize.y}));
        }
        // The shadow camera's own record, without metadata.
        const kit::Map& camera = shadow.find("camera")->asMap();
        EXPECT_EQ(camera.find("uuid")->asString(), c.light->shadow->camera->uuid);
        EXPECT_EQ(camera.find("type")->asString(), c.light->shadow->camera->type);
        EXPECT_FALSE(camera.contains("metadata"));
    }
    kit::ConsoleCapture capture;
    const kit::Map object = toJSON(*spot).find("object")->asMap();
    EXPECT_EQ(object.find("distance")->asDouble(), 30);
    // The default angle is a third of pi, 60 degrees in radians, and must come through as exactly
    // this double.
    EXPECT_EQ(object.find("angle")->asDouble(), 1.0471975511965976);
    EXPECT_EQ(object.find("penumbra")->asDouble(), 0);
    // The shadow camera's root export prints its lines before the light's own.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[]", " isRootObject: true ", "[]",
                                                         " isRootObject: true "}));
}

TEST(Serialisation, PerspectiveCameraLensValues) {
    kit::ConsoleCapture capture;
    const kit::Map object = toJSON(PerspectiveCamera(60, 1.5, 0.25, 80)).find("object")->asMap();
    // The literals' types matter: 60.0 expects a real and 10 an integer, because the kind is
    // compared as well as the value. Writing 10.0 for focus would make the test fail.
    const std::vector<std::pair<std::string, kit::Value>> expected = {
            {"fov", 60.0}, {"zoom", 1.0},   {"near", 0.25},    {"far", 80.0},
            {"focus", 10}, {"aspect", 1.5}, {"filmGauge", 35}, {"filmOffset", 0}};
    const auto keys = object.keys();
    ASSERT_GE(keys.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        // Lines the expected list up with the end of the record: with n keys in all, entry 0 is
        // compared with key n - 8 and entry 7 with the last one.
        EXPECT_EQ(keys[keys.size() - expected.size() + i], expected[i].first);
        const kit::Value& value = *object.find(expected[i].first);
        // Integers stay integers and reals stay reals.
        EXPECT_EQ(value.kind(), expected[i].second.kind());
        EXPECT_TRUE(value == expected[i].second) << kit::toJsonText(value);
    }
}

} // namespace
} // namespace lib3d
