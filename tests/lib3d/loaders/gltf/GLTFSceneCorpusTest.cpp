// Every sample model of the shared corpus, loaded in place, against its recorded facts and its own
// document: scenes, node objects, drawables per primitive, vertex and triangle counts, skins,
// morph targets, clips, materials, lights and cameras; and the validator's malformed mesh, skin
// and animation files end to end.
#include "GltfFixture.h"
#include "TestFiles.h"
#include "kit/Json.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/KeyframeTrack.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace gltftest;
using lib3d::Object3D;
using loadertest::errorText;

// Root of both tests' input: the valid models and their facts lie in "gltf", the malformed files
// in "gltf-invalid".
const fs::path kCorpus = fs::path(zarvane::test::corpusDir());

// A file that cannot be opened is not reported here; it reaches the JSON parser as empty text.
kit::Value readJson(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return kit::parseJson(text.str());
}

// A missing member and one that is not a list both read as an empty list, so callers can loop
// without checks. The empty list is static because a reference is returned; otherwise the result
// refers into the given map and lives no longer than it does.
const kit::List& listAt(const kit::Map& map, const char* key) {
    static const kit::List empty;
    const kit::Value* v = map.find(key);
    return v && v->isList() ? v->asList() : empty;
}

// The default of -1 can stand for "none" because glTF indices start at 0; callers test for a
// negative result. A value that is not a number also gives the fallback, and fractions are cut
// off.
int64_t intAt(const kit::Map& map, const char* key, int64_t fallback = -1) {
    const kit::Value* v = map.find(key);
    return v && v->isNumber() ? static_cast<int64_t>(v->asDouble()) : fallback;
}

// The drawables of a loaded mesh: the object itself, or the children of its group.
std::vector<std::shared_ptr<Object3D>> drawables(const std::shared_ptr<Object3D>& mesh,
                                                 size_t primitives) {
    // A mesh with one primitive is loaded as the drawable itself, without a group around it. With
    // several, the children are expected in the order of the primitives, as callers pair them by
    // index.
    if (primitives == 1) {
        return {mesh};
    }
    return mesh->children();
}

// Points and lines count as 0, so the caller can add up every drawable without asking for its
// kind.
int64_t triangles(const Object3D& object) {
    if (object.type != "Mesh" && object.type != "SkinnedMesh") {
        return 0;
    }
    const auto& g = *object.geometry;
    // An indexed geometry has three indices per triangle, so 36 indices make 12 triangles however
    // few vertices they share. Without an index the positions are counted. Strips and fans are
    // meshes too, so the result holds for them only when the loader has turned them into plain
    // triangle lists.
    return (g.index ? g.index->count() : g.getAttribute("position")->count()) / 3;
}

// Loads models from disk and drives their futures to completion. Both tests share the waiting
// helpers, and checkModel does the comparison for a single model.
class GLTFSceneCorpusTest : public GltfFixture {
protected:
    GLTFSceneCorpusTest() : real{realFileServices()} {}
    void SetUp() override { ZARVANE_REQUIRE_CORPUS(); }

    template <class T>
    void await(const kit::Future<T>& f) {
        // The number of rounds is bounded so that a future which never completes ends in a failed
        // check instead of a hanging test. The future may therefore still be unfinished on return.
        for (int i = 0; i < 1000 && !f.isReady(); ++i) {
            settle();
        }
    }

    template <class T>
    T get(kit::Future<T> f) {
        await(f);
        // Reports the failure text before the value is taken. The expectation does not return, so
        // get() still runs on a failed future.
        EXPECT_EQ(errorText(f), "");
        return f.get();
    }

    // One model against its facts; a failed assertion ends this model only.
    void checkModel(const std::string& relative, const kit::Map& fact);

    // Held as a member so that the real file services stay in place for the whole life of the
    // fixture, as the models are read from disk.
    platform::ScopedServices real;
};

// The node indices that a scene reaches.
std::set<int64_t> reachedNodes(const kit::Map& doc, const kit::Map& scene) {
    // Walks the node graph with an explicit stack, starting from the scene's own root nodes. The
    // result contains the roots as well as all their descendants.
    std::set<int64_t> reached;
    std::vector<int64_t> pending;
    for (const auto& n : listAt(scene, "nodes")) {
        pending.push_back(n.asInt());
    }
    const kit::List& nodes = listAt(doc, "nodes");
    while (!pending.empty()) {
        const int64_t n = pending.back();
        pending.pop_back();
        // The insertion fails for a node already seen, which is then not expanded again. This
        // keeps a node reached twice from being walked twice and would also end a cycle.
        if (!reached.insert(n).second) {
            continue;
        }
        for (const auto& c : listAt(nodes[static_cast<size_t>(n)].asMap(), "children")) {
            pending.push_back(c.asInt());
        }
    }
    return reached;
}

// Compares the loaded model with two sources: the recorded facts and the model's own document,
// from which the expected structure is worked out. The sections build on each other: node objects
// and reached nodes are collected first, and the per-mesh triangle counts are needed for the scene
// total.
void GLTFSceneCorpusTest::checkModel(const std::string& relative, const kit::Map& fact) {
    // Must start before the load, because the check for the unknown extension line further down
    // counts what loading printed.
    kit::ConsoleCapture console;
    auto loaded = GLTFLoader().loadAsync((kCorpus / "gltf" / relative).string());
    await(loaded);
    // This model needs a decoder that the loader was not given, so the expected result is the
    // error itself and there are no objects to compare.
    if (relative == "Box/glTF-Draco/Box.gltf") {
        EXPECT_EQ(errorText(loaded), "LIB3D.GLTFLoader: No DRACOLoader instance provided.");
        return;
    }
    ASSERT_EQ(errorText(loaded), "");
    const kit::Map result = loaded.get();
    // The parser must stay alive to the end, since the document below is a reference into it and
    // meshes and materials are requested from it.
    const auto parser = result.find("parser")->as<GLTFParser>();
    const kit::Map& doc = parser->document();

    // Scenes and the default scene.
    const kit::List& scenes = result.find("scenes")->asList();
    EXPECT_EQ(static_cast<int64_t>(scenes.size()), intAt(fact, "scenes"));
    // A document without "scene" is expected to show its first scene.
    const int64_t sceneIndex = intAt(doc, "scene", 0);
    ASSERT_FALSE(result.find("scene")->isAbsent());
    // Compares identity: the default scene must be the very object in the list, not a second copy.
    EXPECT_EQ(result.find("scene")->as<Object3D>(),
              scenes[static_cast<size_t>(sceneIndex)].as<Object3D>());
    if (fact.contains("scene")) {
        EXPECT_EQ(sceneIndex, intAt(fact, "scene"));
    }

    // A node object for every node a scene reaches.
    std::map<int64_t, std::shared_ptr<Object3D>> nodeObjects;
    // The associations link each loaded object to the definition it came from. Records for other
    // types are skipped. The keys are weak references, so an object that is gone yields a null
    // pointer in the map.
    for (const auto& [object, record] : parser->associations) {
        const kit::Value* type = record.find("type");
        if (type && type->isString() && type->asString() == "nodes") {
            nodeObjects[record.find("index")->asInt()] =
                    std::dynamic_pointer_cast<Object3D>(object.lock());
        }
    }
    // The union over all scenes, since a node may belong to a scene that is not the default one.
    std::set<int64_t> reached;
    for (const auto& s : listAt(doc, "scenes")) {
        const auto r = reachedNodes(doc, s.asMap());
        reached.insert(r.begin(), r.end());
    }
    // The count is tested first because indexing the map would add a null entry for a missing
    // node, and later loops go through this map and use its objects.
    for (const int64_t n : reached) {
        EXPECT_TRUE(nodeObjects.count(n) && nodeObjects[n]) << "node " << n;
    }

    // Per mesh: drawables per primitive, their kinds, positions, morph targets.
    const kit::List& meshDefs = listAt(doc, "meshes");
    // Vertices are summed over every mesh in the document, but triangles are kept per mesh,
    // because the later total takes in only the meshes the scenes use.
    int64_t positions = 0;
    std::vector<int64_t> morphTargets;
    std::vector<int64_t> meshTriangles(meshDefs.size(), 0);
    for (size_t m = 0; m < meshDefs.size(); ++m) {
        const kit::Map& meshDef = meshDefs[m].asMap();
        const kit::List& primitives = listAt(meshDef, "primitives");
        // Requested from the parser rather than searched for in the scenes, so meshes that no node
        // uses are checked too.
        const auto mesh =
                get(parser->getDependency("mesh", static_cast<int64_t>(m))).as<Object3D>();
        const auto objects = drawables(mesh, primitives.size());
        ASSERT_EQ(objects.size(), primitives.size()) << "mesh " << m;
        // This is not a member of the glTF standard, so its presence means that the loader has
        // marked the definition as used with a skin.
        const bool skinned = meshDef.contains("isSkinnedMesh");
        for (size_t p = 0; p < primitives.size(); ++p) {
            const kit::Map& primitive = primitives[p].asMap();
            const Object3D& object = *objects[p];
            static const std::map<int64_t, std::string> kinds = {
                    {0, "Points"}, {1, "LineSegments"}, {2, "LineLoop"}, {3, "Line"},
                    {4, "Mesh"},   {5, "Mesh"},         {6, "Mesh"}};
            // A primitive without "mode" is a triangle list, mode 4. A number outside 0 to 6 makes
            // the lookup throw.
            std::string kind = kinds.at(intAt(primitive, "mode", 4));
            // Only triangle kinds turn into skinned meshes here; points and lines keep their type
            // even in a marked mesh.
            if (kind == "Mesh" && skinned) {
                kind = "SkinnedMesh";
            }
            EXPECT_EQ(object.type, kind) << "mesh " << m << " primitive " << p;
            // Counted per drawable, so positions shared by two primitives are added twice.
            positions += object.geometry->getAttribute("position")->count();
            meshTriangles[m] += triangles(object);
            const size_t targets = listAt(primitive, "targets").size();
            if (targets > 0) {
                // One entry for each primitive with targets, in mesh and primitive order. The
                // recorded list is compared as a whole, so this order matters.
                morphTargets.push_back(static_cast<int64_t>(targets));
                ASSERT_TRUE(object.morphTargetInfluences());
                EXPECT_EQ(object.morphTargetInfluences()->size(), targets);
                // The weights belong to the mesh definition and so apply to each of its
                // primitives. Without them the loop checks nothing.
                const kit::List& weights = listAt(meshDef, "weights");
                for (size_t w = 0; w < weights.size(); ++w) {
                    EXPECT_EQ((*object.morphTargetInfluences())[w], weights[w].asDouble());
                }
            }
            if (const kit::Value* extras = meshDef.find("extras");
                extras && extras->isMap() && extras->asMap().contains("targetNames")) {
                const kit::List& names = listAt(extras->asMap(), "targetNames");
                ASSERT_TRUE(object.morphTargetDictionary());
                // The dictionary maps each name to its place in the list: for the names "a" and
                // "b", looking up "b" must give 1.
                for (size_t k = 0; k < names.size(); ++k) {
                    EXPECT_EQ(object.morphTargetDictionary()->find(names[k].asString())->asInt(),
                              static_cast<int64_t>(k));
                }
            }
        }
    }
    // A model without a recorded vertex count is expected to have no vertices at all.
    EXPECT_EQ(positions, intAt(fact, "vertex_count", 0));
    if (fact.contains("morph_targets")) {
        EXPECT_EQ(kit::Value(kit::List(morphTargets.begin(), morphTargets.end())),
                  *fact.find("morph_targets"));
    }

    // Triangles of the distinct meshes the scenes use, each mesh once however many nodes use it.
    // The validator counts the meshes of every scene (MultipleScenes: both scenes' meshes), not
    // only the default scene's.
    std::set<int64_t> sceneMeshes;
    for (const int64_t n : reached) {
        const int64_t mesh = intAt(listAt(doc, "nodes")[n].asMap(), "mesh");
        if (mesh >= 0) {
            // The set drops repeats: a mesh of 12 triangles used by three nodes adds 12 to the
            // total, not 36.
            sceneMeshes.insert(mesh);
        }
    }
    int64_t sceneTriangles = 0;
    for (const int64_t m : sceneMeshes) {
        sceneTriangles += meshTriangles[m];
    }
    const kit::Map& validator = fact.find("validator")->asMap();
    EXPECT_EQ(sceneTriangles, intAt(validator, "totalTriangleCount"));

    // Skins: every skinned mesh has a skeleton of its own over the skin's joints.
    const kit::List& nodeDefs = listAt(doc, "nodes");
    for (const int64_t n : reached) {
        const int64_t skin = intAt(nodeDefs[n].asMap(), "skin");
        if (skin < 0) {
            continue;
        }
        // The recorded joint counts are indexed by skin, not by node.
        const int64_t joints = listAt(fact, "joints_per_skin")[skin].asInt();
        std::set<const lib3d::Skeleton*> skeletons;
        int64_t skinnedMeshes = 0;
        // The node object may be the mesh itself, a group of primitives or a parent of further
        // nodes, so the whole subtree is searched.
        nodeObjects[n]->traverse([&](Object3D& o) {
            if (o.type != "SkinnedMesh") {
                return;
            }
            ++skinnedMeshes;
            // Inside the lambda a failed assertion leaves only this visit; the traversal and the
            // rest of the model go on.
            ASSERT_TRUE(lib3d::SkinnedMesh::of(o)->skeleton);
            EXPECT_EQ(static_cast<int64_t>(lib3d::SkinnedMesh::of(o)->skeleton->bones.size()),
                      joints);
            skeletons.insert(lib3d::SkinnedMesh::of(o)->skeleton.get());
        });
        // Without this, a node that lost its skinned meshes would pass the next check as 0 == 0.
        EXPECT_GT(skinnedMeshes, 0);
        // The set holds distinct skeletons, so a skeleton shared by two meshes would make it
        // smaller than the mesh count.
        EXPECT_EQ(static_cast<int64_t>(skeletons.size()), skinnedMeshes);
    }

    // Clips: names, durations, one track per channel (per morph mesh for weights).
    const kit::List& clips = result.find("animations")->asList();
    const kit::List& animationFacts = listAt(fact, "animations");
    ASSERT_EQ(clips.size(), animationFacts.size());
    for (size_t a = 0; a < clips.size(); ++a) {
        const auto clip = clips[a].as<lib3d::AnimationClip>();
        const kit::Map& expected = animationFacts[a].asMap();
        const kit::Value* name = expected.find("name");
        // A clip without a recorded name is called after its position, for example "animation_0".
        EXPECT_EQ(clip->name,
                  name && name->isString() ? name->asString() : "animation_" + std::to_string(a));
        EXPECT_NEAR(clip->duration, expected.find("duration")->asDouble(), 1e-6);
        size_t tracks = 0;
        for (const auto& c : listAt(listAt(doc, "animations")[a].asMap(), "channels")) {
            const kit::Map& target = c.asMap().find("target")->asMap();
            // A translation, rotation or scale channel drives the node itself and gives exactly
            // one track.
            if (target.find("path")->asString() != "weights") {
                ++tracks;
                continue;
            }
            // A weights channel gives one track for each object below the node that has morph
            // influences, so a mesh of two morphing primitives adds 2.
            nodeObjects[target.find("node")->asInt()]->traverse(
                    [&](Object3D& o) { tracks += o.morphTargetInfluences() ? 1 : 0; });
        }
        EXPECT_EQ(clip->tracks.size(), tracks) << clip->name;
    }

    // Materials.
    EXPECT_EQ(static_cast<int64_t>(get(parser->getDependencies("material")).size()),
              intAt(fact, "materials", 0));

    // Cameras, with the unit conversions.
    const kit::List& cameras = result.find("cameras")->asList();
    const kit::List& cameraDefs = listAt(doc, "cameras");
    ASSERT_EQ(cameras.size(), listAt(fact, "cameras").size());
    for (size_t c = 0; c < cameras.size(); ++c) {
        const kit::Map& def = cameraDefs[c].asMap();
        const std::string type = def.find("type")->asString();
        // The camera's numbers sit in a member named after its type, such as "perspective".
        const kit::Map& p = def.find(type)->asMap();
        // The fallbacks passed in below are the values expected on the camera when the document
        // leaves a member out.
        const auto number = [&](const char* key, double fallback) {
            const kit::Value* v = p.find(key);
            return v ? v->asDouble() : fallback;
        };
        if (type == "perspective") {
            const auto camera = cameras[c].as<lib3d::PerspectiveCamera>();
            // The file gives the vertical field of view in radians and the camera holds degrees;
            // the factor is 180 / pi, so 0.7854 becomes about 45.
            EXPECT_DOUBLE_EQ(camera->fov(), p.find("yfov")->asDouble() * 57.29577951308232);
            EXPECT_DOUBLE_EQ(camera->aspect(), number("aspectRatio", 1));
            EXPECT_DOUBLE_EQ(camera->near(), number("znear", 1));
            // glTF lets a perspective camera leave out "zfar" for an endless view; the camera then
            // gets this large finite distance.
            EXPECT_DOUBLE_EQ(camera->far(), number("zfar", 2000000));
        } else {
            const auto camera = cameras[c].as<lib3d::OrthographicCamera>();
            // The magnifications are half extents: an xmag of 2 spans -2 to 2, a width of 4.
            EXPECT_DOUBLE_EQ(camera->left(), -number("xmag", 0));
            EXPECT_DOUBLE_EQ(camera->right(), number("xmag", 0));
            EXPECT_DOUBLE_EQ(camera->top(), number("ymag", 0));
            EXPECT_DOUBLE_EQ(camera->bottom(), -number("ymag", 0));
            EXPECT_DOUBLE_EQ(camera->near(), number("znear", 0));
            EXPECT_DOUBLE_EQ(camera->far(), number("zfar", 0));
        }
    }

    // Lights by type and intensity on the nodes that name them.
    if (fact.contains("lights")) {
        const kit::List& lights = listAt(
                doc.find("extensions")->asMap().find("KHR_lights_punctual")->asMap(), "lights");
        std::vector<std::string> types;
        int64_t lightNodes = 0;
        // Goes through every node object, and those without the lights extension are passed over.
        for (const auto& [n, object] : nodeObjects) {
            const kit::Value* ext = listAt(doc, "nodes")[n].asMap().find("extensions");
            if (!ext || !ext->asMap().contains("KHR_lights_punctual")) {
                continue;
            }
            ++lightNodes;
            const kit::Map& light =
                    lights[intAt(ext->asMap().find("KHR_lights_punctual")->asMap(), "light")]
                            .asMap();
            static const std::map<std::string, std::string> kinds = {
                    {"point", "PointLight"},
                    {"spot", "SpotLight"},
                    {"directional", "DirectionalLight"}};
            const std::string type = light.find("type")->asString();
            types.push_back(type);
            // The light is the node object or one of its own objects.
            std::shared_ptr<lib3d::Light> found = std::dynamic_pointer_cast<lib3d::Light>(object);
            for (const auto& child : object->children()) {
                if (!found) {
                    found = std::dynamic_pointer_cast<lib3d::Light>(child);
                }
            }
            ASSERT_TRUE(found) << "node " << n;
            EXPECT_EQ(found->type, kinds.at(type));
            const kit::Value* intensity = light.find("intensity");
            // A definition without an intensity is expected to give 1.
            EXPECT_EQ(found->intensity, intensity ? intensity->asDouble() : 1.0);
        }
        EXPECT_EQ(lightNodes, intAt(fact, "light_nodes"));
        // Both lists are sorted because the facts need not name the types in node order; only how
        // often each type occurs is compared.
        std::sort(types.begin(), types.end());
        std::vector<std::string> expected;
        for (const auto& t : listAt(fact, "lights")) {
            expected.push_back(t.asString());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(types, expected);
    }

    // Extension rows.
    if (relative == "IridescenceSuzanne/glTF-Binary/IridescenceSuzanne.glb") {
        EXPECT_EQ(console.count("LIB3D.GLTFLoader: Unknown extension KHR_materials_iridescence."),
                  1);
    }
    if (fact.contains("instancing_nodes")) {
        int64_t instancing = 0;
        for (const auto& [n, object] : nodeObjects) {
            // The instancing data is expected to be kept on the node's user data, where the
            // application can find it.
            const kit::Value* ext = object->userData().find("gltfExtensions");
            instancing += ext && ext->asMap().contains("EXT_mesh_gpu_instancing") ? 1 : 0;
        }
        EXPECT_EQ(instancing, intAt(fact, "instancing_nodes"));
        EXPECT_EQ(meshDefs.size(), 1u);
    }
    // Ties two of the totals to fixed numbers as well, so a change in the recorded facts alone
    // cannot shift them.
    if (relative == "Duck/glTF-Quantized/Duck.gltf") {
        EXPECT_EQ(positions, 2399);
        EXPECT_EQ(sceneTriangles, 4212);
    }
}

TEST_F(GLTFSceneCorpusTest, SampleModelsMatchTheirFacts) {
    // Copied by value, because the parsed document is a temporary that is gone after this
    // statement.
    const kit::Map facts =
            readJson(kCorpus / "gltf" / "EXPECTED-facts.json").asMap().find("files")->asMap();
    // Pins the number of models, so a shortened facts file fails instead of quietly checking less.
    ASSERT_EQ(facts.size(), 90u);
    for (const auto& [relative, fact] : facts) {
        // Adds the model's path to every failure, which the messages in checkModel do not contain.
        SCOPED_TRACE(relative);
        checkModel(relative, fact.asMap());
    }
}

} // namespace

namespace {

// The validator's mesh, skin and animation files: loaded, then every mesh, skin and animation
// requested (most define objects no scene uses). "" loads; otherwise the start of the error.
TEST_F(GLTFSceneCorpusTest, InvalidMeshSkinAndAnimationFilesEndToEnd) {
    // Keys are paths below "gltf-invalid". Each value is the expected start of the error, or empty
    // when the file and all its meshes, skins and animations must load.
    const std::map<std::string, std::string> verdicts = {
            // Negative and repeated key times load; sampling them stays in bounds.
            {"animation_data/invalid_input_values.gltf", ""},
            {"animation_data/quaternion_cubic_non_unit_values.gltf", ""},
            {"animation_data/quaternion_non_unit_values.gltf", ""},
            {"mesh_data/colors_non_clamped.gltf", ""},
            {"mesh_data/index_buffer_degenerate_triangle.gltf", ""},
            {"mesh_data/index_buffer_oob.gltf",
             "LIB3D.GLTFLoader: mesh 0 primitive 0: index value 5 is not below the POSITION count "
             "4"},
            {"mesh_data/index_buffer_primitive_restart.gltf",
             "LIB3D.GLTFLoader: mesh 0 primitive 0: index value 255 is the primitive restart value "
             "of its type"},
            {"mesh_data/joints_no_weights.gltf",
             "LIB3D.GLTFLoader: bufferView 0: 32 bytes at byte offset 0 lie outside buffer 0 of 16 "
             "bytes"},
            {"mesh_data/joints_weights_complex.gltf", ""},
            // Its material's texture names no image.
            {"mesh_data/normals_tangents_non_unit_invalid_sign.gltf",
             "LIB3D.GLTFLoader: texture 0: \"source\" is missing"},
            // Matrices that are not affine are data, not a fault of the file's structure.
            {"skin_data/invalid_ibm.gltf", ""},
    };
    int seen = 0;
    for (const auto* folder : {"animation_data", "mesh_data", "skin_data"}) {
        for (const auto& e : fs::directory_iterator(kCorpus / "gltf-invalid" / folder)) {
            // The folders may also hold buffers and images that belong to the models.
            if (e.path().extension() != ".gltf") {
                continue;
            }
            const std::string name = std::string(folder) + "/" + e.path().filename().string();
            SCOPED_TRACE(name);
            const auto it = verdicts.find(name);
            // A file without an entry here ends the whole test, so a new corpus file cannot go
            // unnoticed.
            ASSERT_NE(it, verdicts.end()) << "no reviewed verdict";
            ++seen;
            kit::ConsoleCapture console;
            auto loaded = GLTFLoader().loadAsync(e.path().string());
            await(loaded);
            std::string error = errorText(loaded);
            // A file can load without error although it defines faulty objects that no scene uses.
            // Those are built only on request, so each type is asked for in turn.
            if (error.empty()) {
                const auto parser = loaded.get().find("parser")->as<GLTFParser>();
                for (const auto* type : {"mesh", "skin", "animation"}) {
                    auto all = parser->getDependencies(type);
                    await(all);
                    error = errorText(all);
                    // Stops at the first failing type, as the next one would overwrite the error.
                    if (!error.empty()) {
                        break;
                    }
                }
            }
            EXPECT_EQ(error.substr(0, it->second.size()), it->second);
            // An empty verdict matches any error in the prefix comparison above, so this check is
            // what catches an error in a file that should load.
            EXPECT_EQ(error.empty(), it->second.empty()) << error;
        }
    }
    // The opposite direction of the lookup above: every entry in the table must have been met as a
    // file on disk.
    EXPECT_EQ(seen, static_cast<int>(verdicts.size()));
}

} // namespace
