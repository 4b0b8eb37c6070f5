// The information objects and the scenery of the game page on fake time over the built bundle: the
// six clickable objects (labels, highlights, popup lines, the great altar's sound, the baths'
// hide distances), the placed scenery (brands and their lights, grass, trees and their rooms,
// rocks, the fires) and the lights' own clock.
#include "PageFixture.h"
#include "effects/VolumetricFire.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Room.h"
#include "engine/Space.h"
#include "engine/Texture.h"
#include "engine/Trigger.h"
#include "engine/Updateable.h"
#include "kit/Value.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Clock.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Box3.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace app::test {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

// Brands with their lights (36 + 36), the extra brand and its light, grass, olives, cypresses and
// rocks.
constexpr size_t kPlacedScenery = 72 + 2 + 72 + 74 + 99 + 10;

class SceneryTest : public PageTest {
protected:
    void SetUp() override {
        // The objects' tests click by projecting into the view.
        start(smallView());
    }

    // The page ready with its placed scenery, or null.
    ZarvanePage* ready() {
        ZarvanePage* p = startUp(60000);
        if (p == nullptr || !stepUntil(
                                    [p] {
                                        return p->state().scenery.hotloadgroup->children().size() ==
                                               kPlacedScenery;
                                    },
                                    20000)) {
            return nullptr;
        }
        return p;
    }

    // The camera at eye height over world (x, y) facing `turn`, then long enough for the
    // hide-by-distance and trigger steps of several frames.
    void placeCamera(ZarvanePage& p, double x, double y, double turn) {
        engine::Space::worldToLocalSurfaceObj(p.state().camera, x, y,
                                              engine::Camera::cameraoffset());
        engine::Camera::setTurn(turn);
        step(600);
    }

    // Where the middle of a model's meshes appears in the view, in logical pixels.
    std::array<float, 2> onScreen(ZarvanePage& p, const Obj& model) {
        model->updateMatrixWorld(true);
        lib3d::Box3 box;
        model->traverse([&box](lib3d::Object3D& node) {
            if (node.geometry) {
                node.geometry->computeBoundingBox();
                lib3d::Box3 part = *node.geometry->boundingBox;
                box.expandByPoint(part.applyMatrix4(node.matrixWorld).min);
                box.expandByPoint(part.max);
            }
        });
        lib3d::Vector3 v;
        box.getCenter(v);
        const lib3d::Camera& camera = *p.state().camera;
        v.applyMatrix4(camera.matrixWorldInverse).applyMatrix4(camera.projectionMatrix);
        // Whole pixels, as the window system gives pointer positions.
        return {static_cast<float>(std::floor((v.x + 1) / 2 * options.width)),
                static_cast<float>(std::floor((1 - v.y) / 2 * options.height))};
    }

    // A tap (held past the touch threshold) at a point of the view.
    void tap(std::array<float, 2> at) {
        press(at[0], at[1]);
        step(200);
        release(at[0], at[1]);
        step(50);
    }

    // The scene's node standing on world (x, y) that carries a touch trigger.
    static Obj infoObject(ZarvanePage& p, double x, double y) {
        for (const Obj& child : p.state().scene->children()) {
            const lib3d::Vector3 w = engine::Space::localToWorldObj(*child);
            if (child->extra().find("touchtrigger") != nullptr && std::abs(w.x - x) < 1e-9 &&
                std::abs(w.y - y) < 1e-9) {
                return child;
            }
        }
        return nullptr;
    }
};

struct InfoRow {
    const char* name;
    double x;
    double y;
    double scale;
    double heading;
    const char* label; // null: none
    double labelHeight;
    double labelScale;
    double color;
    double startOpacity;
    double startScale;
    double clickOpacity;
    double clickScale;
    std::vector<std::string> lines;
};

const std::vector<InfoRow>& infoRows() {
    static const std::vector<InfoRow> rows = {
            {"menorah",
             -0.33,
             1.03,
             0.11,
             0,
             "Click Minorah",
             3.5,
             0.01,
             0x0000FF,
             0.15,
             1.05,
             0.25,
             1.05,
             {"The menorah is made of pure gold.",
              "The design was revealed to Moses by God as follows:",
              "'Make a lampstand of pure gold.",
              "Hammer out its base and shaft, and make its flowerlike cups,",
              "buds and blossoms of one piece with them.'"}},
            {"showbread",
             -0.38,
             1.61,
             0.2,
             0,
             "Click showbread",
             1,
             0.005,
             0x0000FF,
             0.2,
             1,
             0.35,
             1.05,
             {"The showbread are cakes of bread that", "are always present as an offering to God.",
              "The 12 cakes are baked from fine flour,", "arranged in two rows on a table",
              "each cake was to contain", "'two tenth parts of an ephah' of flour.",
              "The table is made of gold"}},
            {"altar of incense",
             -0.38,
             1.31,
             0.6,
             0,
             "Click altar",
             0.3,
             0.002,
             0x0000FF,
             0.2,
             1,
             0.35,
             1.05,
             {"The altar of incense is made of shittim wood", "and is covered in pure gold. ",
              "As God said in Exodus:", "'Place it in front of the curtain that is over'",
              "the Ark of the Pact\u2014in front of the cover that is",
              "over the Pact\u2014where I will meet with you.'"}},
            {"great altar",
             3.25,
             0.3,
             0.9,
             180,
             nullptr,
             0,
             0,
             0x0000FF,
             0.2,
             1.05,
             0.35,
             1.02,
             {"The Brazen altar", "is where burnt animal offerings were made.",
              "The sacrifices were made at atonements for sins of the people.",
              "The fire of the alter is kept lit at all times."}},
            {"laver",
             2.53,
             -0.51,
             0.11,
             0,
             "Click Laver",
             5.5,
             0.013,
             0x0000FF,
             0.2,
             1.02,
             0.35,
             1.02,
             {"The bronze laver is for ", "Aaron, his sons and their successors",
              "as priests to wash their hands and ", "their feet before making a sacrifice"}},
            {"fountain",
             5.8,
             13.85,
             0.11,
             180,
             "\u24D8",
             2.3,
             0.011,
             0x0000AA,
             0.2,
             1.02,
             0.35,
             1.02,
             {"The pool of Israel or", "Birket Israel is a water", "reservoir. It  is also used",
              "to protect the northern wall from attack"}},
    };
    return rows;
}

std::vector<std::string> popupLines(const ZarvanePage::State& s) {
    std::vector<std::string> out;
    for (const kit::Value& entry : s.hud.menuitems) {
        EXPECT_TRUE(entry.isMap());
        const kit::Map& item = entry.asMap();
        EXPECT_EQ(item.size(), 1u) << "one key per line";
        const kit::Value* text = item.find("text");
        out.push_back(text != nullptr && text->isString() ? text->asString() : "<no text>");
    }
    return out;
}

double highlightOpacity(const Obj& copy) {
    double opacity = -1;
    copy->traverse([&opacity](lib3d::Object3D& node) {
        if (auto m = node.material.get<lib3d::Material>(); m && opacity < 0) {
            opacity = m->opacity;
        }
    });
    return opacity;
}

TEST_F(SceneryTest, InformationObjectsStandLabelledAndHighlightedAndOpenTheirPopupOnATap) {
    ZarvanePage* p = ready();
    ASSERT_NE(p, nullptr);
    ZarvanePage::State& s = p->state();
    EXPECT_EQ(s.hud.menux, -1);

    for (const InfoRow& row : infoRows()) {
        SCOPED_TRACE(row.name);
        const Obj obj = infoObject(*p, row.x, row.y);
        ASSERT_NE(obj, nullptr);
        EXPECT_DOUBLE_EQ(obj->extra().find("cameradist")->asDouble(),
                         row.y > 5 || row.x > 2 ? 7 : 4);
        EXPECT_EQ(obj->parent(), s.scene.get());
        EXPECT_DOUBLE_EQ(obj->scale().x, row.scale);
        EXPECT_DOUBLE_EQ(obj->scale().z, row.scale);
        EXPECT_NEAR(engine::Space::getObjTurn(*obj), row.heading, 1e-9);

        // The label: blue text on a clear background, at the height in the object's units.
        const kit::Value* label = obj->extra().find("namesprite");
        if (row.label == nullptr) {
            EXPECT_EQ(label, nullptr);
        } else {
            ASSERT_NE(label, nullptr);
            const Obj sprite = label->get<lib3d::Object3D>();
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(sprite->parent(), obj.get());
            EXPECT_DOUBLE_EQ(sprite->position().y, row.labelHeight);
            const engine::TextTexture text =
                    engine::Texture::makeText(row.label, 0xFF2196F3, 0xFF000000, 0, 20, 200).get();
            EXPECT_DOUBLE_EQ(sprite->scale().x, text.width * row.labelScale);
            EXPECT_DOUBLE_EQ(sprite->scale().y, text.height * row.labelScale);
            // Not part of the tap target.
            EXPECT_EQ(sprite->extra().find("touchtrigger"), nullptr);
        }

        // The highlight shows from the start (where the object is in range), faint; the label is
        // not in its copy.
        const kit::Value* select = obj->extra().find("select");
        ASSERT_NE(select, nullptr);
        const Obj copy = select->get<lib3d::Object3D>();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->visible, obj->visible);
        EXPECT_DOUBLE_EQ(highlightOpacity(copy), row.startOpacity);
        EXPECT_NEAR(copy->scale().x, row.scale * row.startScale, 1e-12);
        size_t sprites = 0;
        copy->traverse([&sprites](lib3d::Object3D& n) { sprites += n.type == "Sprite"; });
        EXPECT_EQ(sprites, 0u);
    }

    // A tap on each object in turn brightens its highlight and replaces the popup's lines.
    struct Spot {
        double x;
        double y;
        double turn;
    };
    const Spot spots[] = {{0.6, 1.03, 270}, {0.6, 1.61, 270},  {0.6, 1.31, 270},
                          {4.4, 0.3, 270},  {3.6, -0.51, 270}, {5.8, 12.6, 0}};
    for (size_t i = 0; i < infoRows().size(); ++i) {
        const InfoRow& row = infoRows()[i];
        SCOPED_TRACE(row.name);
        const Obj obj = infoObject(*p, row.x, row.y);
        placeCamera(*p, spots[i].x, spots[i].y, spots[i].turn);
        ASSERT_TRUE(obj->visible) << "within its hide distance";
        const Obj copy = obj->extra().find("select")->get<lib3d::Object3D>();
        EXPECT_TRUE(copy->visible);
        const std::array<float, 2> at = onScreen(*p, obj);
        const auto touched = [this] { return console->count("touched"); };
        const auto before = touched();
        tap(at);
        ASSERT_EQ(touched(), before + 1);
        EXPECT_EQ(popupLines(s), row.lines);
        EXPECT_EQ(s.hud.menux, at[0]);
        EXPECT_EQ(s.hud.menuy, at[1] - 40);
        EXPECT_EQ(s.hud.menuobj, obj);
        EXPECT_DOUBLE_EQ(highlightOpacity(copy), row.clickOpacity);
        EXPECT_NEAR(copy->scale().x, row.scale * row.clickScale, 1e-12);
    }
}

TEST_F(SceneryTest, TheGreatAltarSoundsOncePerEntryAndTheThirdBathShowsFromFurtherAway) {
    ZarvanePage* p = ready();
    ASSERT_NE(p, nullptr);
    // Plays of the altar's sound: a pool player that turns to it and plays.
    int plays = 0;
    std::set<const platform::AudioPlayer*> sounding;
    const auto watch = [&](std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 40) {
            step(40);
            for (const auto& player : audio->players()) {
                const bool now = player->source() == "sounds/die.mp3" &&
                                 player->state() == platform::PlayerState::playing;
                if (now && sounding.insert(player.get()).second) {
                    ++plays;
                } else if (!now) {
                    sounding.erase(player.get());
                }
            }
        }
    };
    // The altar stands at x 3.25: 0.65 away is outside the 0.5 trigger, 0.35 inside.
    struct Visit {
        double x;
        std::int64_t ms;
        int plays;
        const char* what;
    };
    for (const Visit v : {Visit{3.9, 3200, 0, "outside the trigger"},
                          Visit{3.6, 7000, 1, "entering plays it once within 3 s, staying no more"},
                          Visit{3.9, 3200, 1, "leaving plays nothing"},
                          Visit{3.6, 3200, 2, "a second entry plays it again"}}) {
        placeCamera(*p, v.x, 0.3, 270);
        watch(v.ms);
        EXPECT_EQ(plays, v.plays) << v.what;
    }

    // The bath waters: the first water's geometry shared by all four surfaces.
    const ZarvanePage::State& s = p->state();
    ASSERT_NE(s.scenery._bathwater, nullptr);
    std::vector<Obj> baths;
    Obj pool;
    for (const Obj& child : s.scene->children()) {
        if (child->geometry && child->geometry == s.scenery._bathwater->geometry) {
            EXPECT_EQ(child->material.identity(), s.scenery._bathwater->material.identity());
            if (engine::Space::localToWorldObj(*child).y < 0) {
                baths.push_back(child);
            } else {
                pool = child;
            }
        }
    }
    ASSERT_EQ(baths.size(), 3u);
    ASSERT_NE(pool, nullptr);
    EXPECT_DOUBLE_EQ(pool->scale().x, 3.0);
    EXPECT_DOUBLE_EQ(pool->scale().z, 1.2);
    std::sort(baths.begin(), baths.end(), [](const Obj& a, const Obj& b) {
        return engine::Space::localToWorldObj(*a).x > engine::Space::localToWorldObj(*b).x;
    });
    const double xs[] = {5.08, 4.49, 3.91};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(engine::Space::localToWorldObj(*baths[i]).x, xs[i], 1e-9);
        EXPECT_DOUBLE_EQ(baths[i]->scale().x, 0.3);
        EXPECT_DOUBLE_EQ(baths[i]->scale().z, 0.8);
    }
    struct Case {
        double dy;
        bool first;
        bool third;
    };
    for (const Case c : {Case{2, true, true}, Case{20, false, true}, Case{36, false, false}}) {
        SCOPED_TRACE(c.dy);
        placeCamera(*p, 4.49, -14.89 + c.dy, 180);
        EXPECT_EQ(baths[0]->visible, c.first);
        EXPECT_EQ(baths[1]->visible, c.first);
        EXPECT_EQ(baths[2]->visible, c.third);
    }
    EXPECT_TRUE(printed("added fire"));
}

// The brand copies (with their flames) and light groups of the placed scenery, in order.
struct Brands {
    std::vector<Obj> brands;
    std::vector<std::shared_ptr<lib3d::Light>> lights;
};

std::shared_ptr<lib3d::Light> lightOf(const Obj& group) {
    if (group->children().size() != 1) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<lib3d::Light>(group->children()[0]);
}

TEST_F(SceneryTest, PlacedSceneryBrandsLightsGrassTreesAndRocks) {
    ZarvanePage* p = ready();
    ASSERT_NE(p, nullptr);
    ZarvanePage::State& s = p->state();
    const auto& placed = s.scenery.hotloadgroup->children();
    ASSERT_EQ(placed.size(), kPlacedScenery);

    // Two fires serve every brand: the page adds three (the perpetual one and the two templates).
    ASSERT_NE(s.quest._fire, nullptr);
    ASSERT_NE(s.scenery.orangebrand, nullptr);
    ASSERT_NE(s.scenery.bluebrand, nullptr);
    std::vector<std::shared_ptr<effects::VolumetricFire>> pageFires;
    for (const auto& u : engine::Updateables::updateables()) {
        auto fire = std::dynamic_pointer_cast<effects::VolumetricFire>(u);
        if (!fire) {
            continue;
        }
        const lib3d::Object3D* parent = fire->mesh()->parent();
        if (fire == s.quest._fire || parent == s.scenery.orangebrand.get() ||
            parent == s.scenery.bluebrand.get()) {
            pageFires.push_back(fire);
        } else {
            // The configuration's own fires stand in the scene, never in the placed scenery.
            for (const lib3d::Object3D* n = parent; n != nullptr; n = n->parent()) {
                EXPECT_NE(n, s.scenery.hotloadgroup.get());
            }
        }
    }
    EXPECT_EQ(pageFires.size(), 3u);
    EXPECT_EQ(s.scenery.orangebrand->parent(), nullptr);
    EXPECT_EQ(s.scenery.bluebrand->parent(), nullptr);
    const auto flameOf = [](const lib3d::Object3D& brand) -> Obj {
        return brand.children().size() == 2 ? brand.children()[1] : nullptr;
    };
    const Obj orangeFlame = flameOf(*s.scenery.orangebrand);
    const Obj blueFlame = flameOf(*s.scenery.bluebrand);
    ASSERT_NE(orangeFlame, nullptr);
    ASSERT_NE(blueFlame, nullptr);
    EXPECT_NE(orangeFlame->material.identity(), blueFlame->material.identity());
    for (const Obj& flame : {orangeFlame, blueFlame}) {
        EXPECT_DOUBLE_EQ(flame->scale().x, 0.04);
        EXPECT_DOUBLE_EQ(flame->position().y, 0.25);
    }
    // The orange flame keeps its profile's colours (a white tint); the blue template's is tinted
    // 0x6666FF.
    for (const auto& fire : pageFires) {
        if (fire->mesh() == orangeFlame || fire->mesh() == blueFlame) {
            ASSERT_NE(fire->color(), nullptr);
            const bool isBlue = fire->mesh() == blueFlame;
            EXPECT_NEAR(fire->color()->x, isBlue ? 0x66 / 255.0 : 1, 1e-9);
            EXPECT_NEAR(fire->color()->z, 1, 1e-9);
        }
    }
    // Both templates' models: scaled 0.01, their first part (the first mesh down the first
    // children) sharing the one glowing material and the geometry.
    const auto firstPart = [](Obj node) {
        node = node->children().empty() ? nullptr : node->children()[0];
        while (node && !node->isMesh() && !node->children().empty()) {
            node = node->children()[0];
        }
        return node;
    };
    const Obj orangeModel = s.scenery.orangebrand->children()[0];
    const Obj bluePart = firstPart(s.scenery.bluebrand->children()[0]);
    const Obj orangePart = firstPart(orangeModel);
    EXPECT_DOUBLE_EQ(orangeModel->scale().x, 0.01);
    ASSERT_NE(orangePart, nullptr);
    ASSERT_NE(bluePart, nullptr);
    ASSERT_TRUE(orangePart->isMesh());
    const auto glow = orangePart->material.get<lib3d::Material>();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->type, "MeshStandardMaterial");
    ASSERT_NE(glow->emissive, nullptr);
    EXPECT_EQ(glow->emissive->getHex(), 0x806C00);
    EXPECT_EQ(glow->metalness, 1);
    EXPECT_EQ(glow->roughness, 0.5);
    EXPECT_EQ(bluePart->material.get<lib3d::Material>(), glow);
    EXPECT_EQ(bluePart->geometry, orangePart->geometry);

    // 36 brands and their lights, then the extra brand and its light.
    size_t blue = 0;
    for (size_t i = 0; i < 74; i += 2) {
        SCOPED_TRACE(i);
        const Obj& brand = placed[i];
        const auto light = lightOf(placed[i + 1]);
        ASSERT_NE(light, nullptr);
        const Obj flame = flameOf(*brand);
        ASSERT_NE(flame, nullptr);
        const bool isBlue = flame->material.identity() == blueFlame->material.identity();
        EXPECT_EQ(flame->geometry, isBlue ? blueFlame->geometry : orangeFlame->geometry);
        if (!isBlue) {
            EXPECT_EQ(flame->material.identity(), orangeFlame->material.identity());
        }
        blue += isBlue;
        EXPECT_EQ(light->color().getHex(), isBlue ? 0x6CD5FB : 0xFFA500);
        EXPECT_DOUBLE_EQ(light->position().y, 0.33);
        EXPECT_EQ(light->distance, 1.2);
        EXPECT_TRUE(engine::Light::isFlicker(*light));
        EXPECT_EQ(engine::Light::isNightOnly(*light), i < 72) << "the extra brand's shines by day";
        EXPECT_EQ(placed[i + 1]->extra().find("cameradist")->asDouble(), 3);
    }
    EXPECT_EQ(blue, 10u);

    // Rows at 9.69 and 9.7 through the placement: orange and blue, each with its light.
    for (const double x : {9.69, 9.7}) {
        SCOPED_TRACE(x);
        s.scenery.placeBrand(x, 1.2, 0, 5);
        const auto& all = s.scenery.hotloadgroup->children();
        const Obj brand = all[all.size() - 2];
        const auto light = lightOf(all.back());
        ASSERT_NE(light, nullptr);
        const bool isBlue = x >= 9.7;
        EXPECT_EQ(flameOf(*brand)->material.identity(),
                  (isBlue ? blueFlame : orangeFlame)->material.identity());
        EXPECT_EQ(light->color().getHex(), isBlue ? 0x6CD5FB : 0xFFA500);
        EXPECT_TRUE(engine::Light::isNightOnly(*light));
        EXPECT_DOUBLE_EQ(brand->extra().find("cameradist")->asDouble(), 5);
        EXPECT_DOUBLE_EQ(all.back()->extra().find("cameradist")->asDouble(), 3);
    }
    // A light shows within 3 along both axes, whatever its brand's own distance.
    const Obj lightGroup = s.scenery.hotloadgroup->children().back();
    placeCamera(*p, 9.7 + 2.9, 1.2 + 2.9, 90);
    EXPECT_TRUE(lightGroup->visible);
    placeCamera(*p, 9.7 + 3.1, 1.2, 90);
    EXPECT_FALSE(lightGroup->visible);

    // Grass: 72 tufts sharing one material, never hidden by distance.
    std::set<const void*> grassMaterials;
    for (size_t i = 74; i < 146; ++i) {
        const Obj& tuft = placed[i];
        EXPECT_FALSE(engine::Space::inHide(*tuft));
        EXPECT_TRUE(tuft->visible);
        grassMaterials.insert(tuft->children()[0]->material.identity());
    }
    EXPECT_EQ(grassMaterials.size(), 1u);

    // Trees: each room's share of olives and cypresses.
    struct Share {
        const char* room;
        Obj node;
        size_t olives;
        size_t cypresses;
    };
    Share shares[] = {{"Mount of Olives", s.rooms.roomOlives, 35, 78},
                      {"South Wall", s.rooms.roomSouth, 8, 0},
                      {"Western Wall", s.rooms.roomWest, 1, 0},
                      {"Pool of Israel", s.rooms.roomNorth, 3, 0}};
    const auto inRoom = [](const Obj& room, const Obj& tree) {
        const kit::Value* list = room->extra().find("roomobjects");
        if (list == nullptr) {
            return false;
        }
        for (const kit::Value& v : list->asList()) {
            if (v.identity() == tree.get()) {
                return true;
            }
        }
        return false;
    };
    size_t olivesFree = 0;
    size_t cypressesFree = 0;
    for (size_t i = 146; i < 146 + 74 + 99; ++i) {
        const bool olive = i < 146 + 74;
        int owners = 0;
        for (Share& share : shares) {
            ASSERT_NE(share.node, nullptr) << share.room;
            if (inRoom(share.node, placed[i])) {
                ++owners;
                (olive ? share.olives : share.cypresses) -= 1;
            }
        }
        EXPECT_LE(owners, 1);
        if (owners == 0) {
            ++(olive ? olivesFree : cypressesFree);
        }
    }
    for (const Share& share : shares) {
        EXPECT_EQ(share.olives, 0u) << share.room;
        EXPECT_EQ(share.cypresses, 0u) << share.room;
    }
    EXPECT_EQ(olivesFree, 27u);
    EXPECT_EQ(cypressesFree, 21u);

    // An edge belongs to the box; of two boxes the first in order (Mount of Olives, South Wall,
    // Western Wall, Pool of Israel) takes the tree; outside all four it is always shown.
    const Obj olive = placed[146];
    struct TreeCase {
        double x;
        double y;
        Obj room;
    };
    for (const TreeCase& c :
         {TreeCase{10.1, 20, s.rooms.roomOlives}, TreeCase{10.1, -20, s.rooms.roomOlives},
          TreeCase{-9.3, -13.1, s.rooms.roomSouth}, TreeCase{-5.6, -11, s.rooms.roomWest},
          TreeCase{1.5, 25, s.rooms.roomNorth}, TreeCase{1.49, 25, nullptr},
          TreeCase{10.1, 32.01, nullptr}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(s.scenery.placeTree(olive, c.x, c.y, 0), c.room);
        const Obj tree = s.scenery.hotloadgroup->children().back();
        EXPECT_EQ(tree->visible, c.room == nullptr);
        EXPECT_EQ(tree->children()[0]->material.identity(),
                  olive->children()[0]->material.identity());
    }

    // Ten rocks on the summit: the first at 0.011, the others within 0.002 .. 0.024.
    const Obj first = placed[146 + 74 + 99];
    EXPECT_DOUBLE_EQ(first->scale().x, 0.011);
    EXPECT_DOUBLE_EQ(first->extra().find("cameradist")->asDouble(), 7);
    for (size_t i = 1; i < 10; ++i) {
        const Obj& rock = placed[146 + 74 + 99 + i];
        SCOPED_TRACE(i);
        EXPECT_GE(rock->scale().x, 0.002);
        EXPECT_LT(rock->scale().x, 0.024);
        EXPECT_EQ(rock->scale().x, rock->scale().z);
        const lib3d::Vector3 w = engine::Space::localToWorldObj(*rock);
        const double ground = engine::Space::worldIntersectSurface(w.x, w.y);
        EXPECT_LE(w.z, ground + 1e-9);
        EXPECT_GE(w.z, ground - 0.2 - 1e-9);
    }
}

// An effect that works for 25 ms of the frame clock each step, as a slow update would (the clock
// reads as if its last reading came 25 ms earlier), and keeps the deltas it is given.
class SlowEffect : public engine::Updateable {
public:
    explicit SlowEffect(std::shared_ptr<lib3d::Clock> clock) : clock_(std::move(clock)) {}
    void update(double delta, double) override {
        deltas.push_back(delta);
        clock_->oldTime -= 25;
    }
    std::vector<double> deltas;

private:
    std::shared_ptr<lib3d::Clock> clock_;
};

TEST_F(SceneryTest, FlickeringLightsLeaveTheFrameStepsDeltaAlone) {
    ZarvanePage* p = ready();
    ASSERT_NE(p, nullptr);
    ZarvanePage::State& s = p->state();
    ASSERT_NE(engine::Light::clock(), nullptr);
    EXPECT_NE(engine::Light::clock(), s.clock);
    size_t flickering = 0;
    for (const Obj& group : s.scenery.hotloadgroup->children()) {
        if (auto light = lightOf(group); light && engine::Light::isFlicker(*light)) {
            ++flickering;
        }
    }
    EXPECT_EQ(flickering, 37u);

    // Each step now works for 25 ms before the lights update: a light reading the frame clock
    // would take that time from the next step.
    auto slow = std::make_shared<SlowEffect>(s.clock);
    engine::Updateables::add(slow);
    step(40 * 21);
    ASSERT_GE(slow->deltas.size(), 20u);
    // From the second step on, each sees its whole period: 40 ms of waiting and 25 of work.
    for (size_t i = 1; i < slow->deltas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(slow->deltas[i], 0.040 + 0.025, 1e-9);
    }
}

} // namespace
} // namespace app::test
