// Templates, copies and static placements: one configuration that uses every part kind and key,
// the templates' edge cases, the scale and turn a placement gives, and what dispose frees.
#include "ConfigFixture.h"
#include "engine/Light.h"
#include "engine/Time.h"
#include "engine/Updateable.h"
#include "engine/World.h"
#include "lib3d/core/Constants.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/objects/Group.h"
#include "lib3d/textures/Texture.h"

namespace engine::testing {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

// Every part kind and key once; an ignored entry, part and placement; "bush" named twice; pools
// of "bush" in two groups of size 2 and one of size 1.
const char* everything = R"({
 "objects": [
  {"name": "bush", "object": [{"type": "sprite", "texture": "assets/textures/leaf.png",
    "width": 2, "height": 3, "randommirroru": true, "z": 0.25}]},
  {"name": "sign", "object": [{"type": "plane", "text": "Temple", "color": "#102030",
    "backgroundcolor": "#405060", "backgroundopacity": 0.5, "fontsize": 24, "w": 100, "z": 0.5,
    "sx": 2, "t": 10, "pitch": 5, "roll": -3}]},
  {"name": "banner", "object": [{"type": "plane", "texture": "assets/textures/leaf.png",
    "width": 1, "height": 2, "ambient": false, "x": 1, "y": 2}]},
  {"name": "lamp", "object": [
    {"type": "model", "filename": "assets/models/box.glb", "texture": "assets/textures/leaf.png",
     "emissive": "#FF8000", "z": 0.5, "s": 2, "sz": 3},
    {"type": "pointlight", "intensity": 0.8, "distance": 4, "flicker": true, "nightonly": true},
    {"type": "model", "filename": "assets/models/none.glb", "ignore": true},
    {"type": "fire", "s": 2, "z": 0.5}]},
  {"name": "statue", "ignore": true, "object": [{"type": "model", "filename": "none.glb"}]},
  {"name": "bush", "object": [{"type": "pointlight"}]}
 ],
 "positions": {
  "staticpositions": [
   {"name": "sign", "p": [3, 4], "s": 0.5, "t": 5, "pitch": 1, "roll": 2},
   {"name": "banner", "p": [3, 4, 0.5], "sy": 2, "d": 20},
   {"name": "lamp", "p": [-2, 6], "t": 45, "sx": 2},
   {"name": "lamp", "p": [9, 9], "ignore": true},
   {"name": "lamp", "p": [-3, 6]},
   {"name": "statue", "p": [0, 0]}
  ],
  "poolpositions": [
   {"poolsize": 2, "maxdistance": 0, "positions": [{"name": "bush", "p": [10, 0]},
     {"name": "bush", "p": [11, 0], "n": 2, "rx": 1}]},
   {"poolsize": 2, "maxdistance": 30, "positions": [{"name": "bush", "p": [12, 0]}]},
   {"poolsize": 1, "maxdistance": 0, "positions": [{"name": "bush", "p": [13, 0], "s": 3}]},
   {"poolsize": 1, "maxdistance": 0, "positions": [{"name": "statue", "p": [13, 0]}]}
  ]
 }
})";

// The pointer is borrowed: the node's material value owns the material, so use it only while that
// node keeps it. Callers also compare these addresses to tell whether two nodes share one
// material.
lib3d::Material* materialOf(const lib3d::Object3D& node) {
    return node.material.get<lib3d::Material>().get();
}

// Builds the expected rotation from a placement's angles in degrees. Turn runs the opposite way
// round the scene's y axis, and roll and pitch go negated to x and z: turned(15, 6, -1) is x 1, y
// 345, z -6 degrees, applied in "YXZ" order.
lib3d::Quaternion turned(double turn, double pitch, double roll) {
    lib3d::Quaternion q;
    q.setFromEuler(lib3d::Euler(-roll * lib3d::math::MathUtils::DEG2RAD,
                                (360 - turn) * lib3d::math::MathUtils::DEG2RAD,
                                -pitch * lib3d::math::MathUtils::DEG2RAD, "YXZ"));
    return q;
}

// Compares by the absolute dot product, because q and -q are the same rotation. turned(0, 0, 0)
// shows the need: its 360 degrees about y give w = -1, while an unturned object has w = 1. The
// tolerance lets through a difference of about 0.005 degrees.
void expectRotation(const lib3d::Object3D& obj, const lib3d::Quaternion& q) {
    const auto& r = obj.quaternion();
    EXPECT_NEAR(std::abs(r.x() * q.x() + r.y() * q.y() + r.z() * q.z() + r.w() * q.w()), 1, 1e-9);
}

// Takes the numbers in scene order, x, height, depth. For a position the last one is the negated
// world y, so world (3, 4) on ground of height 1 is written 3, 1, -4.
void expectVector(const lib3d::math::Vector3& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-9);
    EXPECT_NEAR(v.y, y, 1e-9);
    EXPECT_NEAR(v.z, z, 1e-9);
}

TEST_F(ConfigTest, EveryPartKindAndKeyOnce) {
    // Must exist before build, since the lines checked below are printed while the configuration
    // loads.
    kit::ConsoleCapture console;
    build(everything);

    // Static copies, in file order of the entries; the duplicate "bush" and the ignored statue
    // have no static placements.
    std::vector<std::string> timing;
    // Keeps lines that begin with one of the two prefixes, so other console output during loading
    // can't break the exact, ordered comparison below.
    for (const auto& line : console.lines()) {
        if (line.rfind("config time", 0) == 0 || line.rfind("pool position", 0) == 0) {
            timing.push_back(line);
        }
    }
    EXPECT_EQ(timing,
              (std::vector<std::string>{
                      "config time to load bush 0.0", "config time to load sign 0.0",
                      "config time to load banner 0.0", "config time to load lamp 0.0",
                      "config time to load bush 0.0", "pool positionbush", "pool positionsign",
                      "pool positionbanner", "pool positionlamp", "pool positionbush"}));

    // Defaults written back into the document's own entries.
    EXPECT_EQ(part(0, 0)["s"], kit::Value(1.0));
    EXPECT_EQ(part(1, 0)["s"], kit::Value(1.0));
    // A value given in the file wins over the default: the sign keeps its turn of 10, while the
    // banner, which names none, gets 0.
    EXPECT_EQ(part(1, 0)["t"], kit::Value(10));
    EXPECT_EQ(part(2, 0)["t"], kit::Value(0));
    EXPECT_EQ(part(3, 0)["s"], kit::Value(2));
    EXPECT_EQ(part(3, 0)["t"], kit::Value(0));
    EXPECT_EQ(part(3, 1)["color"], kit::Value("#FFFFFF"));
    EXPECT_EQ(part(3, 3).find("s")->asDouble(), 2);
    // A fire part gets no turn default, unlike the plane and model parts above.
    EXPECT_FALSE(part(3, 3).contains("t"));

    // The sign: a text board, scale (sx 2 * 0.5, sz 1 * 0.5, sy 1 * 0.5), turn 10 + 5, pitch
    // 5 + 1, roll -3 + 2, on the ground (height 1) at (3, 4).
    const auto signs = copiesOf("sign");
    ASSERT_EQ(signs.size(), 1u);
    const Obj sign = signs[0];
    // Compares addresses, not contents: the template refers to the document's own part, which is
    // why defaults written there are seen through both.
    EXPECT_EQ(&partOf(*templateOf(*sign)), &part(1, 0));
    EXPECT_EQ(templateOf(*sign)->extra().find("configname")->asString(), "sign");
    expectVector(sign->scale(), 1, 0.5, 0.5);
    expectRotation(*sign, turned(15, 6, -1));
    expectVector(sign->position(), 3, 1, -4);
    // The part's "z" of 0.5 lifts the child inside the copy, so the copy itself stays at the
    // ground's height of 1.
    EXPECT_NEAR(sign->children().front()->position().y, 0.5, 1e-9);
    EXPECT_FALSE(Space::inHide(*sign));

    // The banner: the part's x and y move it to (4, 6); 0.5 above the ground; hidden by distance.
    const Obj banner = copiesOf("banner").at(0);
    const Obj bannerTemplate = templateOf(*banner);
    EXPECT_EQ(bannerTemplate->extra().find("isplane")->asBool(), true);
    EXPECT_EQ(bannerTemplate->extra().find("ambient"), nullptr);
    // World depth is the third component of a scene scale, so the placement's "sy" of 2 appears
    // last.
    expectVector(banner->scale(), 1, 1, 2);
    // x is 3 + 1 and world y is 4 + 2, negated to -6. The third number of "p" is a height above
    // the ground: 1 + 0.5.
    expectVector(banner->position(), 4, 1.5, -6);
    EXPECT_TRUE(Space::inHide(*banner));
    EXPECT_EQ(banner->extra().find("cameradist")->asDouble(), 20);

    // The lamps: a model, a light and a fire each; the ignored part makes nothing.
    const auto lamps = copiesOf("lamp");
    // Two placements that are not ignored times three parts that are not ignored. The copies come
    // grouped by part and then by placement, so the first two are the models.
    ASSERT_EQ(lamps.size(), 6u);
    const Obj model = lamps[0];
    const Obj modelTemplate = templateOf(*model);
    EXPECT_EQ(modelTemplate->position().y, 0.5);
    // The part's "sz" of 3 replaces its "s" for the height, and the placement's "sx" doubles only
    // x: 2 * 2, 3 * 1, 2 * 1.
    expectVector(model->scale(), 4, 3, 2);
    expectRotation(*model, turned(45, 0, 0));
    expectVector(model->position(), -2, 1, -6);
    // The second lamp placement has no scale keys, so this is the part's own scale.
    expectVector(lamps[1]->scale(), 2, 3, 2);
    const lib3d::Object3D* mesh = model->children().front().get();
    ASSERT_NE(materialOf(*mesh), nullptr);
    EXPECT_NE(materialOf(*mesh)->map, nullptr);
    EXPECT_EQ(materialOf(*mesh)->emissive->getHex(), 0xFF8000);
    // Copies share the template's material, so a change made through one copy shows on the
    // template and on its other copies.
    EXPECT_EQ(materialOf(*mesh), materialOf(*modelTemplate->children().front()));

    // Filtering keeps the order of the copies, which lets the loop below match each light to the
    // registry entry with the same index.
    std::vector<std::shared_ptr<lib3d::Light>> lights;
    for (const auto& copy : lamps) {
        if (auto light = std::dynamic_pointer_cast<lib3d::Light>(copy)) {
            lights.push_back(light);
        }
    }
    ASSERT_EQ(lights.size(), 2u);
    const LightState& registry = World::current().state.light;
    ASSERT_EQ(registry.lightflickers.size(), 2u);
    ASSERT_EQ(registry.nightonlys.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The registry refers to its lights weakly, so an entry has to be locked and does not keep
        // its light alive.
        EXPECT_EQ(registry.lightflickers[i].light.lock(), lights[i]);
        EXPECT_EQ(registry.nightonlys[i].light.lock(), lights[i]);
        EXPECT_EQ(lights[i]->color().getHex(), 0xFFFFFF);
        EXPECT_EQ(lights[i]->intensity, 0.8);
        EXPECT_EQ(lights[i]->distance, 4);
        EXPECT_EQ(lights[i]->decay, 1);
        // The configured intensity is stored beside the live one, so it can still be read after
        // the live value has changed.
        EXPECT_EQ(lights[i]->extra().find("initintensity")->asDouble(), 0.8);
        // The first lamp placement has "sx" 2, yet its light keeps scale 1: a light takes its
        // position from a placement but not its scale.
        expectVector(lights[i]->scale(), 1, 1, 1);
    }
    expectVector(lights[0]->position(), -2, 1, -6);

    // Fires: one per copy, each its own, updated once a frame, its mesh scaled and set at 0.5.
    std::vector<Obj> fireCopies;
    for (const auto& copy : lamps) {
        // A fire copy is a plain object with no class of its own to cast to, so it is recognised
        // by the type in its template's part.
        if (partOf(*templateOf(*copy)).find("type")->asString() == "fire") {
            fireCopies.push_back(copy);
        }
    }
    ASSERT_EQ(fireCopies.size(), 2u);
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_EQ(Updateables::updateables().size(), 2u);
    // A single frame is run, so the count of 1 below also shows that no fire is registered twice.
    Updateables::update(0.016, 1);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto fire = fires[i].lock();
        ASSERT_NE(fire, nullptr);
        EXPECT_EQ(fire->updates, 1);
        EXPECT_EQ(fire->camera, camera);
        EXPECT_EQ(fireCopies[i]->children().front(), fire->mesh());
        // The part's "s" goes to the mesh inside the copy. The copy itself stays at 1, even for
        // the placement with "sx" 2.
        expectVector(fire->mesh()->scale(), 2, 2, 2);
        EXPECT_EQ(fire->mesh()->position().y, 0.5);
        expectVector(fireCopies[i]->scale(), 1, 1, 1);
    }

    // Pools: the two groups of size 2 make one pool (the first group's maxdistance); "bush" is
    // named twice, so each of its placements is collected twice.
    const auto& pools = Config::poolObjects();
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0]->poolsize, 2);
    EXPECT_EQ(pools[0]->maxdistance, 0);
    // The first group gives 1 + 2 positions ("n" is 2) and the second gives 1. These 4 are
    // collected once for each of the two "bush" entries, which makes 8.
    EXPECT_EQ(pools[0]->positions.size(), 8u);
    EXPECT_EQ(pools[1]->poolsize, 1);
    // One position collected twice. The group that places the ignored statue has the same pool
    // size but adds nothing.
    EXPECT_EQ(pools[1]->positions.size(), 2u);
    const Position& spreadOne = pools[0]->positions[1];
    // "rx" is the full width of the spread around 11, so x lies from 10.5 up to but not including
    // 11.5.
    EXPECT_GE(spreadOne.position.x, 10.5);
    EXPECT_LT(spreadOne.position.x, 11.5);
    // Each position of a spread placement draws its own random offset.
    EXPECT_NE(spreadOne.position.x, pools[0]->positions[2].position.x);
    // Again an address check: the position points at the placement entry inside the document, not
    // at a copy of it.
    EXPECT_EQ(spreadOne.positionjson.get(), &document()["positions"]
                                                     .asMap()["poolpositions"]
                                                     .asList()[0]
                                                     .asMap()["positions"]
                                                     .asList()[1]
                                                     .asMap());
    // A pool is filled to its size in advance, with hidden copies already in the scene. They are
    // sprites because the first "bush" entry supplies the parts, although the second one is a
    // light.
    for (const auto& pool : pools) {
        ASSERT_EQ(static_cast<int64_t>(pool->objects.size()), pool->poolsize);
        for (const auto& copy : pool->objects) {
            EXPECT_FALSE(copy->visible);
            EXPECT_EQ(copy->parent(), scene.get());
            EXPECT_EQ(partOf(*templateOf(*copy)).find("type")->asString(), "sprite");
        }
    }
    // Showing is what gives a pooled copy its place: at x 13 the copy becomes visible and takes
    // that placement's scale of 3 and the ground height of 1.
    Config::showPoolsObjects(13, 0);
    EXPECT_TRUE(pools[1]->objects[0]->visible);
    expectVector(pools[1]->objects[0]->scale(), 3, 3, 3);
    expectVector(pools[1]->objects[0]->position(), 13, 1, 0);
}

TEST_F(ConfigTest, SpriteTemplatesAndTheirMirroredImage) {
    // Has to be set before the templates are made, because a sprite takes over the light's colour
    // object itself, as the pointer checks below show.
    Time::ambientlight() = std::make_shared<lib3d::AmbientLight>(kit::Value(0x808080));
    load(R"({"objects": [
      {"name": "bush", "object": [{"type": "sprite", "texture": "assets/textures/leaf.png",
        "width": 2, "height": 3, "randommirroru": true, "z": 0.25}]},
      {"name": "plain", "object": [{"type": "sprite", "texture": "assets/textures/leaf.png",
        "width": 2, "height": 3, "ambient": false}]}],
     "positions": {"staticpositions": []}})");
    const Obj bush = await(Config::getObjects3d("bush")).at(0);
    EXPECT_EQ(bush->extra().find("texturepath")->asString(), "assets/textures/leaf.png");
    EXPECT_TRUE(bush->extra().find("ambient")->asBool());
    EXPECT_TRUE(bush->extra().find("randommirror")->asBool());
    EXPECT_EQ(&partOf(*bush), &part(0, 0));
    const Obj flip = bush->extra().find("spriteflip")->as<lib3d::Object3D>();
    // The mirrored image hangs on the template as an extra and carries no part of its own, so only
    // the main template leads back to the configuration.
    EXPECT_EQ(flip->extra().find("object"), nullptr);
    // The middle of an image of height 3 lies at 1.5, plus the part's "z" of 0.25.
    EXPECT_EQ(flip->children().front()->position().y, 1.75);
    EXPECT_EQ(bush->children().front()->position().y, 1.75);
    // Mirroring is a repeat of -1 on the flipped image's map. The unflipped map keeps 1, so the
    // two can't share one texture object.
    EXPECT_EQ(materialOf(*flip->children().front())->map->repeat.x, -1);
    EXPECT_EQ(materialOf(*bush->children().front())->map->repeat.x, 1);
    EXPECT_EQ(materialOf(*bush->children().front())->color, Time::ambientlight()->colorPtr());

    const Obj plain = await(Config::getObjects3d("plain")).at(0);
    EXPECT_EQ(plain->extra().find("ambient"), nullptr);
    EXPECT_FALSE(plain->extra().find("randommirror")->asBool());
    // The key is present but holds an absent value, so here find gives a result that can be
    // dereferenced, unlike for "ambient" above.
    EXPECT_TRUE(plain->extra().find("spriteflip")->isAbsent());
    EXPECT_NE(materialOf(*plain->children().front())->color, Time::ambientlight()->colorPtr());

    // About half of many copies show the mirrored image: 1,000 fair draws stay within five
    // standard deviations (about 16) of 500.
    const lib3d::Material* mirrored = materialOf(*flip->children().front());
    int flipped = 0;
    for (int i = 0; i < 1000; ++i) {
        const Obj copy = await(Config::createClone(bush));
        EXPECT_EQ(templateOf(*copy), bush);
        EXPECT_TRUE(copy->extra().find("ambient")->asBool());
        flipped += materialOf(*copy->children().front()) == mirrored;
    }
    EXPECT_GT(flipped, 420);
    EXPECT_LT(flipped, 580);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(materialOf(*await(Config::createClone(plain))->children().front()), mirrored);
    }
}

TEST_F(ConfigTest, TemplateEdgeCases) {
    kit::ConsoleCapture console;
    load(R"({"objects": [
      {"name": "tree", "ignore": true, "object": [{"type": "pointlight", "color": "#FF0000"}]},
      {"name": "tree", "object": [{"type": "model", "filename": "x.glb", "ignore": true},
        {"type": "pointlight"}, {"type": "fire", "s": 2}, {"type": "fire", "s": 2.0, "z": 0.5}]},
      {"name": "none", "object": [{"type": "fire", "ignore": true}]},
      {"name": "lifted", "object": [{"type": "model", "filename": "assets/models/box.glb",
        "z": 0.5}]}],
     "positions": {"staticpositions": []}})");
    // An ignored entry does not claim its name: the lookup passes over the first "tree" and
    // returns the second.
    EXPECT_EQ(Config::getObjectByName("tree").get(), &document()["objects"].asList()[1].asMap());
    EXPECT_EQ(Config::getObjectByName("missing"), nullptr);

    // The first template is the first part that is not ignored.
    const auto tree = await(Config::getObjects3d("tree"));
    // Four parts less the ignored model, whose file is therefore not needed.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(&partOf(*tree[0]), &part(1, 1));
    EXPECT_EQ(part(1, 1)["color"], kit::Value("#FFFFFF"));
    // The template of a light is a plain object holding the part. The real light appears only when
    // the template is cloned, as further below.
    EXPECT_EQ(tree[0]->type, "Object3D");
    EXPECT_TRUE(await(Config::getObjects3d("none")).empty());
    EXPECT_TRUE(await(Config::getObjects3d("missing")).empty());
    EXPECT_EQ(await(Config::getObjects3d("lifted")).at(0)->position().y, 0.5);

    // "s": 2 and "s": 2.0 make the same fire; each copy is its own fire.
    const Obj a = await(Config::createClone(tree[1]));
    const Obj b = await(Config::createClone(tree[2]));
    const Obj c = await(Config::createClone(tree[2]));
    EXPECT_EQ(a->children().front()->scale(), b->children().front()->scale());
    // The first fire names no "z" and gets a height of 3, whereas a given "z" is used as it
    // stands.
    EXPECT_EQ(a->children().front()->position().y, 3);
    EXPECT_EQ(b->children().front()->position().y, 0.5);
    EXPECT_NE(b->children().front(), c->children().front());
    EXPECT_EQ(Updateables::updateables().size(), 3u);
    const Obj light = await(Config::createClone(tree[0]));
    EXPECT_EQ(std::dynamic_pointer_cast<lib3d::Light>(light)->color().getHex(), 0xFFFFFF);
    EXPECT_FALSE(Light::isFlicker(*std::dynamic_pointer_cast<lib3d::Light>(light)));

    // Without a fire maker a "fire" part gets no template.
    Config::setFireFactory(nullptr);
    console.clear();
    // The same name gave three templates before, so the list is made anew on each call. One
    // message is printed for each fire part left out.
    EXPECT_EQ(await(Config::getObjects3d("tree")).size(), 1u);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                      "config: no fire maker is registered; the fire of tree is left out",
                      "config: no fire maker is registered; the fire of tree is left out"}));
    // A fire template made earlier does not help: every copy needs the maker to create its own
    // fire.
    EXPECT_THROW(await(Config::createClone(tree[1])), kit::StateError);
}

TEST_F(ConfigTest, StaticPlacements) {
    kit::ConsoleCapture console;
    load(R"({"objects": [
      {"name": "post", "object": [{"type": "plane", "texture": "assets/textures/leaf.png",
        "width": 1, "height": 1}]},
      {"name": "shifted", "object": [{"type": "pointlight", "x": 1}]},
      {"name": "far", "object": [{"type": "pointlight"}]},
      {"name": "unused", "object": [{"type": "model", "filename": "assets/models/none.glb"}]},
      {"name": "far", "object": [{"type": "model", "filename": "assets/models/none.glb"}]},
      {"name": "slow", "object": [{"type": "fire"}]}],
     "positions": {"staticpositions": [
      {"name": "post", "p": [3, 4]},
      {"name": "post", "p": [3, 4, 0.5, 99]},
      {"name": "post", "p": [0, 0], "n": 3, "rx": 2, "ry": 2, "rz": 1},
      {"name": "post", "p": [0, 0], "n": 2.5},
      {"name": "post", "p": [0, 0], "n": 0},
      {"name": "post", "p": [0, 0], "n": null},
      {"name": "shifted", "p": [3, 4]},
      {"name": "far", "p": [30, 0], "d": 20},
      {"name": "slow", "p": [0, 0]}]}})");
    const kit::Value found = Config::getStaticPositionByName("post");
    ASSERT_EQ(found.asMap().find("positions")->asList().size(), 6u);
    EXPECT_EQ(found.asMap().find("positions")->asList()[1],
              document()["positions"].asMap()["staticpositions"].asList()[1]);

    // The elapsed time in seconds, here while a fire starts.
    fireInitMs = 1500;
    // The load is started without waiting. Running the loop leaves it pending because the fire
    // needs 1500 ms, and only moving the clock lets it finish, which is where the 1.5 comes from.
    auto slow = Config::createStaticObjectsByName("slow", scene);
    loop->runUntilIdle();
    ASSERT_FALSE(slow.isReady());
    clock->advance(1500);
    await(slow);
    EXPECT_EQ(console.lines().back(), "config time to load slow 1.5");
    // Without this the await below would wait on a clock that nobody moves, as "slow" is loaded
    // again there.
    fireInitMs = 0;

    await(Config::createAllObjects(scene));
    // The entry without placements loads nothing (its model does not exist) and still reports.
    EXPECT_EQ(console.lines().end()[-3], "config time to load unused 0.0");
    const auto posts = copiesOf("post");
    // One term for each "post" entry: no "n" gives 1, 3 gives 3, 2.5 gives 3, 0 gives none and
    // null counts as missing, so 1.
    ASSERT_EQ(posts.size(), 1u + 1 + 3 + 3 + 0 + 1);
    expectVector(posts[0]->position(), 3, 1, -4);
    // The third number of "p" raises the post by 0.5, and the fourth is ignored.
    expectVector(posts[1]->position(), 3, 1.5, -4);
    for (size_t i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& p = posts[i]->position();
        // Each spread is centred with its lower end included: x in [-1, 1) and height in 1 +
        // [-0.5, 0.5). Negating world y for z swaps which end is included, hence > -1 and <= 1.
        EXPECT_TRUE(p.x >= -1 && p.x < 1 && p.z > -1 && p.z <= 1 && p.y >= 0.5 && p.y < 1.5);
        // The index wraps from 4 back to 2, so all three pairs of posts are compared.
        EXPECT_NE(p.x, posts[i + 1 < 5 ? i + 1 : 2]->position().x);
    }
    expectVector(copiesOf("shifted").at(0)->position(), 4, 1, -4);

    // The second entry named "far" places the first one's parts once more.
    ASSERT_EQ(copiesOf("far").size(), 2u);
    EXPECT_EQ(templateOf(*copiesOf("far")[1])->extra().find("object")->get<kit::Map>().get(),
              &part(2, 0));

    // Hidden while the camera is more than 20 units away on x or y, shown again nearer.
    const Obj far = copiesOf("far").at(0);
    auto updates = [] {
        for (int i = 0; i < 10; ++i) {
            Space::update();
        }
    };
    updates();
    EXPECT_FALSE(far->visible);
    // The placement at x 30 is now 15 away, inside its "d" of 20.
    camera->position().x = 15;
    updates();
    EXPECT_TRUE(far->visible);
    // Scene z -25 is world y 25. That axis alone exceeds 20 and hides the object, although x is
    // still near.
    camera->position().z = -25;
    updates();
    EXPECT_FALSE(far->visible);
}

TEST_F(ConfigTest, ScaleAndTurnOfAPlacement) {
    // Makes the least that the scale and turn functions read, an object with its part under
    // "object", so these cases need no loading.
    auto templateOfPart = [](kit::Map part) {
        auto templ = std::make_shared<lib3d::Object3D>();
        templ->extra().set("object", kit::Value(std::make_shared<kit::Map>(std::move(part))));
        return templ;
    };
    const Obj sprite = templateOfPart({{"type", "sprite"}, {"t", 30}, {"pitch", 9}});
    const Obj model = templateOfPart({{"type", "model"}, {"t", 10}});
    const Obj scaled =
            templateOfPart({{"type", "plane"}, {"s", 2}, {"sz", 3}, {"t", kit::Value()}});
    const Obj light = templateOfPart({{"type", "pointlight"}, {"s", 5}});
    const Obj bare = templateOfPart({});

    // A sprite turns only by the placement's "t".
    auto copy = std::make_shared<lib3d::Object3D>();
    // The part's turn of 30 and pitch of 9 and the placement's random turn are all passed over,
    // leaving 45.
    Config::setScaleTurn(sprite, {{"t", 45}, {"rt", 90}}, copy);
    EXPECT_NEAR(Space::getObjTurn(*copy), 45, 1e-9);
    expectVector(copy->scale(), 1, 1, 1);

    // The random turn: r * rt - rt / 2 added, r in [0, 1).
    const kit::Map turning = {{"rt", 20}, {"t", 5}};
    for (double r : {0.0, 0.5, 0.999}) {
        SCOPED_TRACE(r);
        World::current().setRandomSource([r] { return r; });
        // With part turn 10 and placement turn 5, the three draws give 5, 15 and 24.98.
        EXPECT_NEAR(Config::getTurn(model, turning), 10 + r * 20 - 10 + 5, 1e-9);
    }
    // Null brings back the engine's own generator, which the range check below relies on.
    World::current().setRandomSource(nullptr);
    for (int i = 0; i < 100; ++i) {
        const double turn = Config::getTurn(model, turning);
        EXPECT_TRUE(turn >= 5 && turn < 25) << turn;
    }
    // The getters add part and placement for a sprite too, 9 + 1. Only setScaleTurn leaves a
    // sprite's pitch out.
    EXPECT_EQ(Config::getPitch(sprite, {{"pitch", 1}}), 10);
    EXPECT_EQ(Config::getRoll(bare, {{"roll", -2}}), -2);

    // Scene scale is (x, height, depth); the placement's "s" stands in for a missing axis key.
    Config::setScaleTurn(scaled, {{"s", 0.5}}, copy);
    expectVector(copy->scale(), 1, 1.5, 1);
    // An axis key takes the place of "s" and is not multiplied by it: x is 2 * 0.5, height 3 * 2
    // and depth 2 * 10.
    Config::setScale(scaled, {{"s", 0.5}, {"sz", 2}, {"sy", 10}}, copy);
    expectVector(copy->scale(), 1, 6, 20);
    World::current().setRandomSource([] { return 0.25; });
    Config::setScale(bare, {{"rs", 0.4}}, copy);
    // The random part is centred like the random turn: 0.25 * 0.4 - 0.2 is -0.1, added to 1.
    expectVector(copy->scale(), 0.9, 0.9, 0.9);
    World::current().setRandomSource(nullptr);
    // Numbers that are not finite count as absent.
    const double inf = std::numeric_limits<double>::infinity();
    // The copy still has its scale from the calls above, so these results also show that old
    // values are overwritten and not multiplied.
    Config::setScaleTurn(scaled, {{"s", inf}, {"sx", -inf}, {"t", std::nan("")}}, copy);
    expectVector(copy->scale(), 2, 3, 2);
    expectRotation(*copy, turned(0, 0, 0));

    // Lights and fires take nothing; a part without "type" is turned like a model.
    auto untouched = std::make_shared<lib3d::Object3D>();
    Config::setScaleTurn(light, {{"s", 3}, {"t", 40}}, untouched);
    expectVector(untouched->scale(), 1, 1, 1);
    EXPECT_EQ(untouched->quaternion().w(), 1);
    Config::setScaleTurn(bare, {{"t", 40}, {"pitch", 3}}, untouched);
    expectRotation(*untouched, turned(40, 3, 0));
}

TEST_F(ConfigTest, DisposeFreesTemplatesCopiesAndFires) {
    build(everything);
    // Puts pooled copies to use first, so that dispose is also tried on copies that have been
    // shown.
    Config::showPoolsObjects(10, 0);
    // Weak references, because a strong one held here would itself keep the objects alive and
    // defeat the check.
    std::vector<std::weak_ptr<lib3d::Object3D>> made;
    for (const auto& child : scene->children()) {
        made.push_back(child);
        if (const kit::Value* templ = child->extra().find("object3d")) {
            made.push_back(templ->as<lib3d::Object3D>());
        }
    }
    // Guards against an empty list, for which the loop below would pass without checking anything.
    // The sign, the banner, six lamps and three pooled copies, each with its template, make 22.
    ASSERT_GT(made.size(), 20u);
    World::current().dispose();
    EXPECT_EQ(Config::config(), nullptr);
    EXPECT_TRUE(Config::poolObjects().empty());
    EXPECT_EQ(Config::lastposx(), -99999);
    // Dispose drops what was loaded but keeps the registered fire maker, and only the reset at the
    // end removes it.
    EXPECT_TRUE(Config::hasFireFactory());
    // The scene owns its children too, so the copies can't expire until it lets go of them.
    scene->clear();
    for (const auto& weak : made) {
        EXPECT_TRUE(weak.expired());
    }
    for (const auto& fire : fires) {
        EXPECT_TRUE(fire.expired());
    }
    World::current().reset();
    EXPECT_FALSE(Config::hasFireFactory());
}

} // namespace
} // namespace engine::testing
