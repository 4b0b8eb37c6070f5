// The asset bundle check: every file the game loads is in the built bundle and keeps the contract
// the game relies on, read with the game's own loaders (glTF, OBJ/MTL, images, JSON) and libsndfile
// for sounds. The bundle folder comes from ZARVANE_BUNDLE_DIR (set by CTest); the committed
// manifest sits beside the generator.
#include "BundleFiles.h"
#include "TestFiles.h"
#include "app/BundleFiles.h"
#include "app/page/Cast.h"
#include "app/page/Placements.h"
#include "app/page/Rooms.h"
#include "engine/Config.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "kit/Json.h"
#include "kit/Value.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/raycast/Raycaster.h"
#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <vector>

namespace bundle {
namespace {

// ---- every file the game loads
// ------------------------------------------------------------------------------------

TEST(BundleFiles, EveryFileTheGameLoadsIsThere) {
    // The start looks for each of them too, and finds the built bundle whole.
    const std::span<const std::string_view> needed = app::bundleFiles();
    for (const std::string& path : gameFiles()) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(exists(path));
        EXPECT_NE(std::find(needed.begin(), needed.end(), path), needed.end());
    }
    const platform::BundleCheck check = platform::checkBundleFolder(bundlePath(""), needed);
    EXPECT_TRUE(check.complete()) << check.missing.front();
}

TEST(BundleFiles, RegeneratesTheCommittedManifest) {
    const std::string built = readText(bundlePath("MANIFEST"));
    const std::string committed =
            readText(zarvane::test::sourcePath("../tools/assets/manifest.txt"));
    auto lines = [](const std::string& text) {
        std::set<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                out.insert(line);
            }
        }
        return out;
    };
    const auto a = lines(built);
    const auto b = lines(committed);
    for (const auto& line : a) {
        EXPECT_TRUE(b.count(line)) << "not in the committed manifest: " << line;
    }
    for (const auto& line : b) {
        EXPECT_TRUE(a.count(line)) << "not built: " << line;
    }
}

TEST(BundleFiles, FontsAreTrueTypeWithTheirLicence) {
    for (const char* font :
         {"assets/fonts/NanumMyeongjo.ttf", "assets/fonts/NanumMyeongjoBold.ttf"}) {
        SCOPED_TRACE(font);
        const auto bytes = readBytes(bundlePath(font));
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
                  (std::vector<uint8_t>{0, 1, 0, 0}));
    }
    EXPECT_NE(readText(bundlePath("assets/fonts/LICENSE-NanumFonts.txt"))
                      .find("SIL Open Font License"),
              std::string::npos);
}

// ---- skinned characters and animals
// ---------------------------------------------------------------------------------

struct Figure {
    std::string path;
    std::vector<std::string> clips;
    double minHeight, maxHeight; // extent along the model's up axis
    double minFeet, maxFeet;     // where the lowest vertex lies (people: the origin is the pelvis)
    bool biped;
    int facing; // quadrupeds: +1 the head toward +Z, -1 toward -Z (the game turns the first child
                // half round)
};

class SkinnedFigure : public testing::TestWithParam<Figure> {};

TEST_P(SkinnedFigure, LoadsWithItsContract) {
    const Figure& f = GetParam();
    GltfDocument doc(f.path);
    ASSERT_TRUE(doc.ok()) << doc.error();

    // scene root -> [0] armature node -> [0] the skinned mesh (first child), then the bones.
    const kit::List& roots = doc.sceneRoots();
    ASSERT_FALSE(roots.empty());
    const kit::Map& armature = doc.node(roots[0].asInt());
    const kit::Value* children = armature.find("children");
    ASSERT_TRUE(children && children->isList() && !children->asList().empty());
    const kit::Map& first = doc.node(children->asList()[0].asInt());
    ASSERT_TRUE(first.contains("mesh")) << "the armature's first child is no mesh";
    ASSERT_TRUE(first.contains("skin")) << "the armature's first child is not skinned";

    // One primitive: one material, so the skinned mesh stays one node.
    const kit::Map& mesh = doc.definition("meshes", first.find("mesh")->asInt());
    const kit::List& primitives = mesh.find("primitives")->asList();
    ASSERT_EQ(primitives.size(), 1u);
    const kit::Map& attributes = primitives[0].asMap().find("attributes")->asMap();
    for (const char* name : {"POSITION", "NORMAL", "TEXCOORD_0", "JOINTS_0", "WEIGHTS_0"}) {
        EXPECT_TRUE(attributes.contains(name)) << name;
    }

    // The skin's picture is embedded in the file: the loader decodes it with the material.
    ASSERT_TRUE(primitives[0].asMap().contains("material"));
    EXPECT_TRUE(doc.loadMaterial(primitives[0].asMap().find("material")->asInt())) << doc.error();

    // The loader reads the positions; their bounds give the height and where the feet are.
    const int64_t position = attributes.find("POSITION")->asInt();
    const Bounds b = doc.accessorBounds(position);
    EXPECT_EQ(doc.loadAccessorCount(position),
              doc.definition("accessors", position).find("count")->asInt());
    const double height = b.max[1] - b.min[1];
    EXPECT_GE(height, f.minHeight);
    EXPECT_LE(height, f.maxHeight);
    EXPECT_GE(b.min[1], f.minFeet);
    EXPECT_LE(b.min[1], f.maxFeet);

    const std::set<std::string> joints = doc.skinJointNames(first.find("skin")->asInt());
    if (f.biped) {
        EXPECT_TRUE(joints.count("Bip01_R_Hand"));
        EXPECT_TRUE(joints.count("Bip01_L_Hand"));
    }
    for (const std::string& name : joints) {
        EXPECT_EQ(name.find_first_of(" ."), std::string::npos)
                << "bone names keep no spaces or dots: " << name;
    }

    if (f.facing != 0) {
        const auto head = doc.nodeScenePosition("Head");
        ASSERT_TRUE(head.has_value()) << "no Head bone";
        EXPECT_GT((*head)[2] * f.facing, 0.0) << "the head faces the wrong way";
    } else {
        // People stand up facing +Z, so their left hand is on +X.
        const auto left = doc.nodeScenePosition("Bip01_L_Hand");
        const auto right = doc.nodeScenePosition("Bip01_R_Hand");
        ASSERT_TRUE(left && right);
        EXPECT_GT((*left)[0], 0.0);
        EXPECT_LT((*right)[0], 0.0);
    }

    const auto durations = doc.clipDurations();
    for (const std::string& clip : f.clips) {
        SCOPED_TRACE(clip);
        auto it = durations.find(clip);
        ASSERT_NE(it, durations.end()) << "missing clip";
        EXPECT_GT(it->second, 0.0);
    }
}

// The same contract on the scene the loader builds, as the game sees it.
TEST_P(SkinnedFigure, LoadsAsTheGameSeesIt) {
    const Figure& f = GetParam();
    const LoadedModel model = loadModel(f.path);
    if (model.notBuilt) {
        GTEST_SKIP() << "the glTF loader does not build this model's scene yet: " << model.error;
    }
    ASSERT_TRUE(model.error.empty()) << model.error;
    ASSERT_FALSE(model.scene->children().empty());
    const auto& armature = model.scene->children()[0];
    ASSERT_FALSE(armature->children().empty());
    EXPECT_TRUE(armature->children()[0]->isSkinnedMesh())
            << "root.children[0].children[0] is not the skinned mesh";
    if (f.biped) {
        EXPECT_TRUE(findByName(*model.scene, "Bip01_R_Hand"));
        EXPECT_TRUE(findByName(*model.scene, "Bip01_L_Hand"));
    }
    for (const std::string& clip : f.clips) {
        SCOPED_TRACE(clip);
        auto it = model.clips.find(clip);
        ASSERT_NE(it, model.clips.end()) << "missing clip";
        EXPECT_GT(it->second, 0.0);
    }
}

const std::vector<std::string> kCitizenClips = {"idle",     "walk",     "sitidle",  "layidle",
                                                "armsup",   "armsidle", "armsdown", "hornidle",
                                                "horndown", "wave",     "idle2"};

INSTANTIATE_TEST_SUITE_P(
        Bundle, SkinnedFigure,
        testing::Values(
                Figure{"assets/actors/citizen/citizen.glb", kCitizenClips, 62, 78, -40, -36, true,
                       0},
                Figure{"assets/actors/shofar/shofar.glb",
                       {"idle", "walk", "armsup", "hornidle", "horndown", "wave", "idle2"},
                       62,
                       78,
                       -40,
                       -36,
                       true,
                       0},
                Figure{"assets/actors/priest/priest.glb",
                       {"idle", "walk", "armsup", "armsidle", "armsdown"},
                       62,
                       78,
                       -40,
                       -36,
                       true,
                       0},
                Figure{"assets/actors/soldier/solider.glb",
                       {"idle", "walk"},
                       62,
                       78,
                       -40,
                       -36,
                       true,
                       0},
                Figure{"assets/actors/cow/cow.glb", {"idle"}, 22, 30, -0.5, 0.5, false, 1},
                Figure{"assets/actors/dog.glb", {"idle", "urinate"}, 20, 28, -0.5, 0.5, false, 1},
                Figure{"assets/actors/cat.glb", {"idle", "walk"}, 4, 6.5, -0.1, 0.1, false, -1},
                Figure{"assets/actors/horse.glb", {"idle"}, 20, 28, -0.5, 0.5, false, -1}),
        [](const testing::TestParamInfo<Figure>& info) { return fileStem(info.param.path); });

// ---- static models
// ---------------------------------------------------------------------------------------------------

struct Prop {
    std::string path;
    double minSize, maxSize; // the longest extent
    double maxTop;           // the highest point (0: no limit)
    const char* firstChild; // the loaded model's first child (the scene's first node) has this name
                            // (null: any)
    bool firstChildIsMesh;  // ... and is the mesh whose material the game sets
    bool feetAtOrigin;
};

class StaticModel : public testing::TestWithParam<Prop> {};

TEST_P(StaticModel, LoadsWithItsContract) {
    const Prop& p = GetParam();
    GltfDocument doc(p.path);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_TRUE(doc.clipDurations().empty()) << "static models carry no animation";
    const kit::List& roots = doc.sceneRoots();
    ASSERT_EQ(roots.size(), 1u);
    const kit::Map& first = doc.node(roots[0].asInt());
    if (p.firstChild) {
        EXPECT_EQ(first.find("name")->asString(), p.firstChild);
        EXPECT_EQ(first.contains("mesh"), p.firstChildIsMesh);
    }
    const Bounds b = doc.sceneBounds();
    const double size = std::max({b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]});
    EXPECT_GE(size, p.minSize);
    EXPECT_LE(size, p.maxSize);
    if (p.maxTop > 0) {
        EXPECT_LE(b.max[1], p.maxTop);
    }
    if (p.feetAtOrigin) {
        EXPECT_NEAR(b.min[1], 0.0, 0.05);
    }
    EXPECT_GT(doc.meshNodeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
        Bundle, StaticModel,
        testing::Values(Prop{"assets/models/person.glb", 38, 46, 0, nullptr, false, true},
                        // The game scales and turns the first child, the node holding the blade.
                        Prop{"assets/models/sword.glb", 180, 240, 0, "Sword", false, false},
                        Prop{"assets/actors/shofar/horn.glb", 14, 26, 0, nullptr, false, false},
                        Prop{"assets/models/minorah.glb", 2.0, 3.5, 0, nullptr, false, true},
                        Prop{"assets/models/showbread.glb", 0.5, 1.5, 0, nullptr, false, true},
                        Prop{"assets/models/altar.glb", 0.1, 0.35, 0, nullptr, false, true},
                        // The fire burns at 0.3 world units: with the 0.9 scale the top stays below
                        // 0.3 / 0.9.
                        Prop{"assets/models/altargreat.glb", 1.0, 4.0, 0.3 / 0.9, nullptr, false,
                             true},
                        Prop{"assets/models/laver.glb", 3.5, 6.0, 0, nullptr, false, true},
                        Prop{"assets/models/fountain.glb", 1.5, 5.0, 0, nullptr, false, true},
                        Prop{"assets/models/brand/brand.glb", 16, 24, 0, "Brand", true, true},
                        Prop{"assets/models/ark/ark.glb", 0.9, 2.2, 0, "Ark", true, false},
                        Prop{"assets/models/rock.glb", 6, 14, 0, nullptr, false, true},
                        Prop{"assets/models/lamp.glb", 0.8, 1.2, 0, nullptr, false, true}),
        [](const testing::TestParamInfo<Prop>& info) { return fileStem(info.param.path); });

TEST_P(StaticModel, LoadsAsTheGameSeesIt) {
    const Prop& p = GetParam();
    const LoadedModel model = loadModel(p.path);
    if (model.notBuilt) {
        GTEST_SKIP() << "the glTF loader does not build this model's scene yet: " << model.error;
    }
    ASSERT_TRUE(model.error.empty()) << model.error;
    ASSERT_FALSE(model.scene->children().empty());
    const auto& first = model.scene->children()[0];
    if (p.firstChild) {
        EXPECT_EQ(first->name, p.firstChild);
        EXPECT_EQ(first->isMesh(), p.firstChildIsMesh)
                << "the first child is the mesh the game gives a material";
    }
    int meshes = 0;
    model.scene->traverse([&](lib3d::Object3D& o) { meshes += o.isMesh(); });
    EXPECT_GT(meshes, 0);
}

TEST(StaticModelMaterial, TheArkHasAStandardMaterialWithEmissiveMetalAndRoughness) {
    GltfDocument doc("assets/models/ark/ark.glb");
    ASSERT_TRUE(doc.ok()) << doc.error();
    const kit::Map& ark = doc.node(doc.sceneRoots()[0].asInt());
    const kit::Map& mesh = doc.definition("meshes", ark.find("mesh")->asInt());
    const kit::Map& primitive = mesh.find("primitives")->asList()[0].asMap();
    const kit::Map& material = doc.definition("materials", primitive.find("material")->asInt());
    ASSERT_TRUE(material.contains("emissiveFactor"));
    const kit::Map& pbr = material.find("pbrMetallicRoughness")->asMap();
    EXPECT_TRUE(pbr.contains("metallicFactor") || pbr.contains("roughnessFactor"));
    EXPECT_TRUE(doc.loadMaterial(primitive.find("material")->asInt())) << doc.error();
}

// The scenes have no environment map: a fully metallic surface reflects nothing but the direct
// lights' highlights and draws black under ambient light. Every metal of the models the game uses
// as they are (the ark's chest gets its metal and glow from the page) is only partly metallic.
TEST(StaticModelMaterial, NoMetalIsFullyMetallic) {
    for (const char* path :
         {"assets/models/sword.glb", "assets/models/minorah.glb", "assets/models/showbread.glb",
          "assets/models/altar.glb", "assets/models/laver.glb"}) {
        SCOPED_TRACE(path);
        const LoadedModel model = loadModel(path);
        if (model.notBuilt) {
            GTEST_SKIP() << "the glTF loader does not build this model's scene yet: "
                         << model.error;
        }
        ASSERT_TRUE(model.error.empty()) << model.error;
        int metals = 0;
        model.scene->traverse([&metals](lib3d::Object3D& node) {
            if (!node.isMesh() || !node.material.isObject()) {
                return;
            }
            const auto material = node.material.get<lib3d::Material>();
            if (material->metalness > 0) {
                ++metals;
                EXPECT_LE(material->metalness, 0.5) << node.name.str();
            }
        });
        EXPECT_GT(metals, 0) << "the model has its metal";
    }
}

// ---- the terrain
// -----------------------------------------------------------------------------------------------------

class Terrain : public testing::Test {
protected:
    static void SetUpTestSuite() { terrain_ = new TerrainModel(); }
    static void TearDownTestSuite() {
        delete terrain_;
        terrain_ = nullptr;
    }
    static TerrainModel* terrain_;
};
TerrainModel* Terrain::terrain_ = nullptr;

TEST_F(Terrain, PiecesAreNamedAndCarryNormalsAndUVs) {
    ASSERT_TRUE(terrain_->ok()) << terrain_->error();
    int surfaces = 0, walls = 0, roofs = 0;
    for (const auto& child : terrain_->group()->children()) {
        const std::string& name = child->name;
        SCOPED_TRACE(name);
        const bool queried = name.find("surface") != std::string::npos ||
                             name.find("wall") != std::string::npos ||
                             name.find("roof") != std::string::npos;
        surfaces += name.find("surface") != std::string::npos;
        walls += name.find("wall") != std::string::npos;
        roofs += name.find("roof") != std::string::npos;
        ASSERT_TRUE(child->geometry);
        if (queried) {
            EXPECT_TRUE(child->geometry->getAttribute("normal"));
            EXPECT_TRUE(child->geometry->getAttribute("uv"));
            // Pieces stay a few units across so bounding spheres cull the brute-force rays.
            child->geometry->computeBoundingBox();
            const auto& box = *child->geometry->boundingBox;
            EXPECT_LE(std::max(box.max.x - box.min.x, box.max.z - box.min.z), 6.0);
        }
    }
    EXPECT_GT(surfaces, 100);
    EXPECT_GT(walls, 50);
    EXPECT_GT(roofs, 5);
}

TEST_F(Terrain, CoversTheCityAndTheMount) {
    ASSERT_TRUE(terrain_->ok()) << terrain_->error();
    // World (x, y, height) is scene (x, height, -y).
    const auto box = terrain_->bounds();
    EXPECT_NEAR(box.min.x, -25, 0.5);
    EXPECT_NEAR(box.max.x, 80, 0.5);
    EXPECT_NEAR(-box.max.z, -36, 0.5);
    EXPECT_NEAR(-box.min.z, 37, 0.5);
}

struct Place {
    const char* what;
    double x, y;       // world
    double minZ, maxZ; // height of the first walkable surface a down-ray meets
    bool roofed;       // an up-ray from just above the floor meets a "roof"
};

TEST_F(Terrain, KeyPlacesAreReachableByDownRays) {
    ASSERT_TRUE(terrain_->ok()) << terrain_->error();
    const Place places[] = {
            {"street in the city", 20.0, -20.0, -0.05, 0.05, false},
            {"temple platform at the Royal Stoa step", 3.4, -11.1, 0.75, 0.85, false},
            {"Royal Stoa", 3.4, -5.4, 0.75, 0.85, true},
            {"Court of the Gentiles colonnade", 3.0, 11.8, 0.75, 0.85, true},
            {"Sanctuary floor", 1.05, 1.29, 1.0, 1.2, false},
            {"Court of the Priests by the great altar", 3.25, 0.3, 0.95, 1.05, false},
            {"baths basin", 4.5, -14.89, -0.15, -0.05, true},
            {"pool basin", 8.1, 14.8, -0.2, -0.1, false},
            {"Mount of Olives summit", 61.5, 3.5, 6.5, 7.5, false},
            {"roomC stairs foot", 11.8, 1.4, -0.05, 0.15, false},
            {"roomC stairs first landing", 10.87, 1.47, 0.25, 0.45, false},
            {"roomC stairs second landing", 10.49, 3.6, 0.6, 0.85, false},
            {"roomC stairs top", 9.95, 3.83, 0.75, 0.85, false},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        const auto z = terrain_->surfaceHeight(p.x, p.y);
        ASSERT_TRUE(z.has_value()) << "no surface below";
        EXPECT_GE(*z, p.minZ);
        EXPECT_LE(*z, p.maxZ);
        EXPECT_EQ(terrain_->roofAbove(p.x, p.y, *z + 0.05), p.roofed);
    }
}

// Where the game page stands things, from its own tables: each needs a floor under it and room
// around it. A person, an animal or a piece of scenery needs a body's width; a group of
// random-walking citizens the radius of its walk.
struct PagePlacement {
    std::string what;
    double x, y, radius;
};

std::vector<PagePlacement> pagePlacements() {
    constexpr double kBody = 0.05;
    std::vector<PagePlacement> out;
    for (const app::page::CastRow& row : app::page::kCast) {
        out.push_back({row.who, row.x, row.y, kBody});
    }
    for (const app::page::CitizenRow& row : app::page::kCitizens) {
        out.push_back({std::string("citizens: ") + row.where, row.x, row.y, row.radius});
    }
    auto spots = app::page::infoObjectSpots();
    const auto scenery = app::page::hotloadSpots();
    spots.insert(spots.end(), scenery.begin(), scenery.end());
    spots.push_back(app::page::incenseSmokeSpot());
    for (const app::page::Spot& spot : spots) {
        out.push_back({spot.what, spot.x, spot.y, kBody});
    }
    return out;
}

// Knee height above the floor: a wall lower than that is a kerb one steps over.
constexpr double kKnee = 0.1;

TEST_F(Terrain, EveryPlacementOfThePageHasAFloorAndNoWallWithinItsRadius) {
    ASSERT_TRUE(terrain_->ok()) << terrain_->error();
    for (const PagePlacement& p : pagePlacements()) {
        SCOPED_TRACE(p.what + " at " + std::to_string(p.x) + ", " + std::to_string(p.y));
        const auto z = terrain_->surfaceHeight(p.x, p.y);
        ASSERT_TRUE(z.has_value()) << "no surface below";
        EXPECT_GT(terrain_->nearestWall(p.x, p.y, *z + kKnee), p.radius);
    }
}

TEST_F(Terrain, TheSanctuaryHoldsThePriestAndItsFurniture) {
    ASSERT_TRUE(terrain_->ok()) << terrain_->error();
    const auto room = std::find_if(
            app::page::kRooms.begin(), app::page::kRooms.end(),
            [](const app::page::RoomRow& r) { return std::string(r.title) == "Sanctuary"; });
    ASSERT_NE(room, app::page::kRooms.end());
    // The door faces east: a point just outside the room's east edge, level with the room's centre.
    const double doorX = room->maxx + 0.3, doorY = room->y;
    const auto info = app::page::infoObjectSpots();
    const app::page::CastRow& priest = app::page::kCast[app::page::kPriest];
    const app::page::Spot inside[] = {{priest.who, priest.x, priest.y},
                                      info[0],
                                      info[1],
                                      info[2],
                                      app::page::incenseSmokeSpot()};
    for (const app::page::Spot& spot : inside) {
        SCOPED_TRACE(spot.what);
        EXPECT_EQ(terrain_->surfaceName(spot.x, spot.y).rfind("surface_sanctuary_", 0), 0u)
                << "stands on " << terrain_->surfaceName(spot.x, spot.y);
        const auto z = terrain_->surfaceHeight(spot.x, spot.y);
        ASSERT_TRUE(z.has_value());
        EXPECT_FALSE(terrain_->wallBetween(spot.x, spot.y, doorX, doorY, *z + kKnee))
                << "a wall hides the entrance";
    }
    // The room's own box is Sanctuary floor too.
    for (const double x : {room->minx + 0.05, room->maxx - 0.05}) {
        EXPECT_EQ(terrain_->surfaceName(x, room->y).rfind("surface_sanctuary_", 0), 0u) << x;
    }
}

TEST_F(Terrain, TheReturnedArkComesDownOnTheGreatAltarNotBesideTheFire) {
    ASSERT_TRUE(terrain_->ok()) << terrain_->error();
    // The ark lands at (3.23, 0.51) on the altar's hearth, 0.27 above the court (the 0.3 model top
    // at scale 0.9); the perpetual fire at (3.29, 0.25) keeps the court's floor, as it burns 0.3
    // above that.
    const auto court = terrain_->surfaceHeight(2.5, 0.5);
    const auto ark = terrain_->surfaceHeight(3.23, 0.51);
    const auto fire = terrain_->surfaceHeight(3.29, 0.25);
    ASSERT_TRUE(court && ark && fire);
    EXPECT_NEAR(*ark - *court, 0.27, 0.01);
    EXPECT_DOUBLE_EQ(*fire, *court);
}

TEST_F(Terrain, MaterialsNameTexturesThatExist) {
    const std::string text = readText(bundlePath("assets/models/temple/temple.mtl"));
    auto creator = lib3d::loaders::MTLLoader().parse(text, "assets/models/temple/");
    ASSERT_TRUE(creator);
    ASSERT_FALSE(creator->materialsInfo.empty());
    for (const auto& [name, info] : creator->materialsInfo) {
        SCOPED_TRACE(name);
        const kit::Value* map = info.find("map_kd");
        ASSERT_TRUE(map && map->isString());
        EXPECT_TRUE(exists("assets/models/temple/" + map->asString()));
        const kit::Value* kd = info.find("kd");
        ASSERT_TRUE(kd && kd->isList());
        for (const kit::Value& c : kd->asList()) {
            EXPECT_DOUBLE_EQ(c.asDouble(), 1.0);
        }
    }
}

TEST_F(Terrain, LoadsWithItsTexturesAsTheGameLoadsIt) {
    const TexturedTerrain t = loadTexturedTerrain();
    ASSERT_TRUE(t.error.empty()) << t.error;
    EXPECT_GT(t.pieces, 0);
    EXPECT_EQ(t.textured, t.pieces) << "every piece's material has its texture";
}

// ---- pictures
// -------------------------------------------------------------------------------------------------------

struct Picture {
    std::string path;
    int width, height; // 0: any
    double aspect;     // width / height, 0: any
    int channels;      // in the file: 3 RGB, 4 RGBA
    bool tileable;
};

class Pictures : public testing::TestWithParam<Picture> {};

TEST_P(Pictures, HaveTheirShapeChannelsAndTiling) {
    const Picture& p = GetParam();
    const auto bytes = readBytes(bundlePath(p.path));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(fileChannels(bytes), p.channels);
    platform::StbImageDecoder decoder;
    const auto image = decoder.decode(bytes);
    if (p.width) {
        EXPECT_EQ(image.width, p.width);
    }
    if (p.height) {
        EXPECT_EQ(image.height, p.height);
    }
    if (p.aspect > 0) {
        EXPECT_NEAR(double(image.width) / image.height, p.aspect, 0.02 * p.aspect);
    }
    if (p.tileable) {
        // Across each edge the picture runs on: the step from the last column (row) to the first is
        // no rougher than the roughest step between neighbours inside it.
        EXPECT_LE(edgeJump(image, true), 1.1 * roughestInnerStep(image, true) + 1.0);
        EXPECT_LE(edgeJump(image, false), 1.1 * roughestInnerStep(image, false) + 1.0);
    }
}

// The contact sheet drawn after the bundle: 256-pixel tiles, six to a row, one per .glb and two for
// the terrain's .obj, in manifest order. A tile of one colour is a model that did not load or was
// drawn out of view.
TEST(ContactSheet, DrawsEveryModelAndTheTerrainTwice) {
    const char* path = std::getenv("ZARVANE_CONTACT_SHEET");
    ASSERT_TRUE(path && *path) << "ZARVANE_CONTACT_SHEET is not set";
    const auto bytes = readBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    platform::StbImageDecoder decoder;
    const auto image = decoder.decode(bytes);
    ASSERT_EQ(image.channels, 4);
    std::vector<std::string> tiles;
    std::istringstream manifest(readText(bundlePath("MANIFEST")));
    for (std::string sum, key; manifest >> sum >> key;) {
        if (key.ends_with(".glb")) {
            tiles.push_back(key);
        } else if (key.ends_with(".obj")) {
            tiles.insert(tiles.end(), {key + " from above", key + " at eye level"});
        }
    }
    constexpr int kTile = 256;
    constexpr int kColumns = 6;
    ASSERT_EQ(image.width, kTile * kColumns);
    ASSERT_EQ(image.height, kTile * int((tiles.size() + kColumns - 1) / kColumns));
    const auto pixel = [&](int x, int y) {
        return &image.pixels[(size_t(y) * image.width + x) * 4];
    };
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(tiles[i]);
        const int x0 = int(i % kColumns) * kTile;
        const int y0 = int(i / kColumns) * kTile;
        int differing = 0;
        for (int y = y0; y < y0 + kTile; ++y) {
            for (int x = x0; x < x0 + kTile; ++x) {
                differing += !std::equal(pixel(x, y), pixel(x, y) + 3, pixel(x0, y0));
            }
        }
        EXPECT_GT(differing, kTile * kTile / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Bundle, Pictures,
                         testing::ValuesIn(std::vector<Picture>{
                                 {"assets/textures/clouds.png", 0, 0, 1.0, 4, true},
                                 {"assets/textures/grass.png", 0, 0, 1.0, 4, false},
                                 {"assets/models/temple/olive.png", 0, 0, 1.0, 4, false},
                                 {"assets/models/temple/cyprus.png", 0, 0, 0.4 / 1.4, 4, false},
                                 {"assets/textures/gabriel.png", 0, 0, 5.0 / 4.0, 4, false},
                                 {"assets/textures/angels.png", 0, 0, 1.0 / 0.6, 4, false},
                                 {"assets/textures/torah.png", 0, 0, 1.0, 4, false},
                                 {"assets/textures/smoke/clouds64.png", 64, 64, 0, 4, false},
                                 {"assets/textures/fire/nzw.png", 122, 122, 0, 3, true},
                                 {"assets/textures/fire/firetex.png", 0, 0, 0, 4, false},
                                 {"assets/textures/water/Water_1_M_Normal.jpg", 0, 0, 1.0, 3, true},
                                 {"assets/textures/water/Water_2_M_Normal.jpg", 0, 0, 1.0, 3, true},
                                 {"assets/models/ark/lensflare0.png", 0, 0, 1.0, 4, false},
                                 {"assets/models/ark/lensflare2.jpg", 0, 0, 1.0, 3, false},
                                 {"assets/maps/map.jpg", 1024, 768, 0, 3, false},
                                 {"assets/maps/maplarge.jpg", 640, 560, 0, 3, false},
                                 {"assets/maps/marker.png", 0, 80, 0, 4, false},
                                 {"icons/ark.jpg", 0, 0, 0, 3, false},
                                 {"icons/ark2.jpg", 0, 0, 0, 3, false},
                                 {"icons/blessing.png", 0, 0, 1.0, 4, false},
                                 {"icons/horse.png", 0, 0, 1.0, 4, false},
                                 {"icons/guide.png", 0, 0, 1.0, 4, false},
                                 {"icons/arrow.png", 0, 0, 1.0, 4, false},
                                 {"icons/wings.png", 0, 0, 1.0, 4, false},
                                 {"icons/quillmark.png", 0, 0, 1.0, 4, false},
                                 {"assets/models/temple/detailmap.png", 0, 0, 1.0, 4, true},
                                 {"assets/models/temple/paving.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/street.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/marble.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/stone.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/plaster.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/rooftiles.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/gold.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/water.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/grass.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/leaves.png", 0, 0, 1.0, 3, true},
                                 {"assets/models/temple/bark.png", 0, 0, 1.0, 3, true},
                                 {"assets/textures/bush.png", 0, 0, 0, 4, false},
                         }),
                         [](const testing::TestParamInfo<Picture>& info) {
                             return identifier(info.param.path);
                         });

TEST(PicturesContent, FireProfileIsDarkAtTheRightAndBottomAndBrightAtTheBaseAxis) {
    platform::StbImageDecoder decoder;
    const auto image = decoder.decode(readBytes(bundlePath("assets/textures/fire/firetex.png")));
    auto at = [&](int x, int y, int c) {
        return int(image.pixels[(size_t(y) * image.width + x) * 4 + c]);
    };
    EXPECT_GT(at(0, 0, 0), 200) << "the top row is the flame's base, bright on the axis";
    for (int y = 0; y < image.height; ++y) {
        EXPECT_LT(at(image.width - 1, y, 0), 16);
    }
    for (int x = 0; x < image.width; ++x) {
        EXPECT_LT(at(x, image.height - 1, 0), 16);
    }
}

// Pictures drawn as sprites over the glow of the ark's return fade to nothing at their borders, so
// no sprite's square shows: transparent at the edge, or black for a glow added without alpha.
TEST(PicturesContent, TheArksReturnSpritesFadeOutAtTheirBorders) {
    platform::StbImageDecoder decoder;
    const struct {
        const char* path;
        bool black; // added without alpha: its colour must fade out
    } pictures[] = {{"assets/textures/angels.png", false},
                    {"assets/models/ark/lensflare0.png", false},
                    {"assets/models/ark/lensflare2.jpg", true}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.path);
        const auto image = decoder.decode(readBytes(bundlePath(picture.path)));
        const int channels = image.channels;
        ASSERT_GE(channels, picture.black ? 3 : 4);
        // The border's strongest value: alpha, or the brightest colour channel.
        int strongest = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (x != 0 && y != 0 && x != image.width - 1 && y != image.height - 1) {
                    continue;
                }
                const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * channels];
                strongest = picture.black ? std::max({strongest, int(p[0]), int(p[1]), int(p[2])})
                                          : std::max(strongest, int(p[3]));
            }
        }
        // The reason for 2: JPEG's rounding about a black edge; a cut edge is tens to 255.
        EXPECT_LE(strongest, 2);
    }
}

// The flying controls show the arrow for up and the same picture upside down for down: it points
// up, its tip a few pixels in the top rows and its head, the widest rows, in the upper half.
TEST(PicturesContent, TheArrowPointsUp) {
    platform::StbImageDecoder decoder;
    const auto image = decoder.decode(readBytes(bundlePath("icons/arrow.png")));
    ASSERT_EQ(image.channels, 4);
    int first = -1;
    int widest = -1;
    int widestCount = 0;
    for (int y = 0; y < image.height; ++y) {
        int count = 0;
        for (int x = 0; x < image.width; ++x) {
            count += image.pixels[(size_t(y) * image.width + x) * 4 + 3] > 127;
        }
        if (count > 0 && first < 0) {
            first = y;
            EXPECT_LT(count, 5) << "the tip";
        }
        if (count > widestCount) {
            widestCount = count;
            widest = y;
        }
    }
    ASSERT_GE(first, 0);
    EXPECT_LT(widest, image.height / 2);
    EXPECT_GT(widestCount, image.width / 3);
}

// The maps are drawn from the terrain with the game's own pixel mappings: what lies at a place
// shows at its pixel.
TEST(PicturesContent, MapsShowTheTerrainAtTheGameMappings) {
    struct Spot {
        const char* what;
        const char* map;
        double x, y;
        const char* kind; // "gold", "roof", "grass", "street"
    };
    const Spot spots[] = {
            {"the Sanctuary's gold roof", "assets/maps/map.jpg", 1.05, 1.29, "gold"},
            {"the Royal Stoa's roof", "assets/maps/map.jpg", 3.4, -4.5, "roof"},
            {"the Mount of Olives", "assets/maps/maplarge.jpg", 61.5, 3.5, "grass"},
            {"a street east of the platform", "assets/maps/maplarge.jpg", 12.5, -15.0, "street"},
    };
    platform::StbImageDecoder decoder;
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        const bool detail = std::string(s.map) == "assets/maps/map.jpg";
        const double px = detail ? 81.14 * (s.x + 2.36) + 13 : 3.751 * (s.x + 7.61) + 301;
        const double py = detail ? -64.19 * (s.y - 4.94) + 122 : -3.646 * (s.y - 17.73) + 338;
        const auto image = decoder.decode(readBytes(bundlePath(s.map)));
        ASSERT_TRUE(px >= 0 && py >= 0 && px < image.width && py < image.height);
        const size_t at = (size_t(py) * image.width + size_t(px)) * 4;
        const int r = image.pixels[at], g = image.pixels[at + 1], b = image.pixels[at + 2];
        const std::string kind = s.kind;
        if (kind == "gold") {
            EXPECT_TRUE(r > 150 && g > 110 && b < 110) << r << " " << g << " " << b;
        } else if (kind == "roof") {
            EXPECT_TRUE(r > g + 30 && r > b + 50) << r << " " << g << " " << b;
        } else if (kind == "grass") {
            EXPECT_TRUE(g >= r && g > b + 20) << r << " " << g << " " << b;
        } else {
            EXPECT_TRUE(r > g && g > b && r - b < 80) << r << " " << g << " " << b;
        }
    }
}

TEST(PicturesContent, SkinsShareOneLayout) {
    platform::StbImageDecoder decoder;
    const auto reference =
            decoder.readSize(readBytes(bundlePath("assets/actors/citizen/bodyc.png")));
    for (const std::string& path : skinPaths()) {
        SCOPED_TRACE(path);
        const auto size = decoder.readSize(readBytes(bundlePath(path)));
        EXPECT_EQ(size.width, reference.width);
        EXPECT_EQ(size.height, reference.height);
    }
}

// ---- sounds
// ---------------------------------------------------------------------------------------------------------

struct Sound {
    std::string name;
    double minSeconds, maxSeconds;
    bool loop;
};

class Sounds : public testing::TestWithParam<Sound> {};

TEST_P(Sounds, DecodeToTheirLength) {
    const Sound& s = GetParam();
    const Decoded d = decodeSound(bundlePath("assets/sounds/" + s.name + ".mp3"));
    ASSERT_TRUE(d.ok) << d.error;
    const double seconds = double(d.frames) / d.rate;
    EXPECT_GE(seconds, s.minSeconds);
    EXPECT_LE(seconds, s.maxSeconds);
    EXPECT_GT(d.peak, 0.05) << "silent";
    if (s.loop) {
        // No click at the seam: the step from the last sample to the first is no outlier among the
        // steps inside.
        EXPECT_LE(d.seamJump, 1.5 * d.largeJump + 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Bundle, Sounds,
        testing::ValuesIn(std::vector<Sound>{
                // Loops: the length the generator makes them, as libsndfile decodes it (the
                // encoder's padding
                // trimmed). The wind's second player seeks 10 s in; the rain must outlast 5 s.
                {"wind", 15.99, 16.01, true},
                {"rain", 7.99, 8.01, true},
                {"temple", 11.99, 12.01, true},
                {"fire", 7.99, 8.01, true},
                {"courtyard", 11.99, 12.01, true},
                {"forest", 15.99, 16.01, true},
                {"horseclop", 1.99, 2.01, true},
                {"moo1", 0.5, 3, false},
                {"moo2", 0.5, 3, false},
                {"moo3", 0.5, 3, false},
                {"bark", 0.2, 2, false},
                {"meow", 0.2, 2, false},
                {"die", 0.3, 3, false},
                {"bag", 0.1, 2, false},
                {"horse", 0.5, 3, false},
                {"flap1", 0.1, 1, false},
                {"flap2", 0.1, 1, false},
                {"flap3", 0.1, 1, false},
                {"angels", 2, 8, false},
                {"pray5", 2, 8, false},
                // The horn lasts as long as the horn is lowered, the blessing as long as it takes
                // to complete.
                {"shofar", 3.5, 4.5, false},
                {"blessing", 5.5, 6.5, false},
                {"hatikvah", 20, 120, true},
                {"harp", 20, 120, true},
                {"harp2", 20, 120, true},
                {"harp3", 20, 120, true},
        }),
        [](const testing::TestParamInfo<Sound>& info) { return info.param.name; });

// ---- the configuration asset
// ---------------------------------------------------------------------------------------

TEST(ConfigAsset, ParsesInTheSceneryFormatAndUsesEveryFeature) {
    const kit::Value config = kit::parseJson(readText(bundlePath("assets/config.json")));
    const ConfigReport report = checkConfig(config);
    for (const std::string& fault : report.faults) {
        ADD_FAILURE() << fault;
    }
    for (const char* feature : {"sprite",
                                "plane text",
                                "plane image",
                                "model",
                                "pointlight",
                                "fire",
                                "ignored template",
                                "ignored part",
                                "ignored placement",
                                "randommirroru",
                                "flicker",
                                "nightonly",
                                "emissive",
                                "model texture",
                                "hide distance",
                                "copies",
                                "random spread",
                                "random scale",
                                "random turn",
                                "pool without limit",
                                "pool with limit"}) {
        EXPECT_TRUE(report.features.count(feature)) << "not used: " << feature;
    }
    EXPECT_GE(report.largestPool, 100);
    EXPECT_LE(report.lights, 6) << "each visible point light costs every lit program";
    EXPECT_LE(report.fires, 3) << "each fire costs a slicer every frame";
    for (const std::string& path : report.files) {
        EXPECT_TRUE(exists(path)) << "config names a file the bundle lacks: " << path;
    }
}

// The engine's own checks of the asset leave nothing out and print nothing.
TEST(ConfigAsset, LoadsInTheEngineWithNothingLeftOut) {
    auto loop = std::make_shared<kit::EventLoop>();
    engine::World::current().start(loop);
    platform::Services services;
    services.loop = loop.get();
    services.assets = std::make_shared<platform::FolderAssetBundle>(*loop, bundlePath(""));
    platform::ScopedServices scoped(std::move(services));
    kit::ConsoleCapture console;
    auto loaded = engine::Config::loadconfig();
    for (int i = 0; i < 100 && !loaded.isReady(); ++i) {
        loop->runUntilIdle();
    }
    ASSERT_TRUE(loaded.isReady());
    loaded.get();
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    EXPECT_EQ(*engine::Config::config(),
              kit::parseJson(readText(bundlePath("assets/config.json"))));
    engine::World::current().reset();
}

} // namespace
} // namespace bundle
