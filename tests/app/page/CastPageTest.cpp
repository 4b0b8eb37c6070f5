// The rooms and the cast in the started world: every figure where the table puts it, in its skin,
// size and heading, with its name, lines and trigger; guards armed with the sword; the citizens
// made two at a spot; the horn blowers, their light and an empty players list; the banner and the
// current room while the camera moves through the rooms on the terrain.
#include "PageFixture.h"
#include "Skins.h"
#include "app/page/Cast.h"
#include "app/page/Rooms.h"
#include "engine/Actor.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Mob.h"
#include "engine/Room.h"
#include "engine/Space.h"
#include "engine/Trigger.h"
#include "engine/You.h"
#include "gl/native_array/NativeArray.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/ImageElement.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <cstring>
#include <map>

namespace app::test {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

// A bone (or any node) of that name below the object.
lib3d::Object3D* nodeNamed(lib3d::Object3D& obj, const std::string& name) {
    lib3d::Object3D* found = nullptr;
    obj.traverse([&](lib3d::Object3D& node) {
        // The callback cannot end the traversal, so testing found first keeps the earliest match
        // when several nodes share the name. With no match the result stays null.
        if (!found && node.name == name) {
            found = &node;
        }
    });
    return found;
}

// Adds skin lookup to the page fixture. A test calls loadSkins once the page has started and
// before its first skinOf.
class CastPageTest : public PageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }
    void loadSkins() {
        // Loading needs the page to keep running, so Skins is handed a way to step it until its
        // own done callback reports true.
        skins.load([this](const std::function<bool()>& done) { return stepUntil(done, 5000); });
    }
    std::string skinOf(lib3d::Object3D& obj) const { return skins.of(obj); }

    page::test::Skins skins;
};

// One expected figure. Some values switch a check off instead of stating a result, as noted at the
// fields.
struct Want {
    // Index into both page::kCast and the page's castfigures.
    size_t row;
    // Compared only when the string is not empty.
    const char* skin;
    double scale;
    double x;
    double y;
    double height;
    // A figure that walks or turns as soon as the world starts has no fixed place or heading.
    bool placed;
    // A negative value skips the heading check alone: Yeshua's -1 still has his place compared.
    double heading;
    const char* name;
    // Length of the chatter list. 0 also matches a figure that has no chatter entry.
    size_t lines;
    // Expected as both ndist and wdist of the trigger. 0 means that the figure must have no
    // trigger entry at all.
    double trigger;
    bool ignoreifhidden;
};

// The scale of most figures in the table, and of the citizens and the second horn blower, which
// are checked outside it.
constexpr double H = 0.0025;
// Factor in the scales of the dog, cat and horse: 0.005 * A is about 0.00208, 0.01 * A about
// 0.00417 and 0.014 * A about 0.00583. The cow's 0.005 is used without it.
constexpr double A = 1 / 2.4;

// Each row carries its own index, so the order here is free. Peter's patrol copy is the one row
// with placed false, so its coordinates and heading are not compared. The two patrols are also the
// only rows with ignoreifhidden false: their triggers have to fire while the figure is hidden,
// since that is what shows it again.
const Want kWant[] = {
        {page::kJeremiah, "assets/actors/citizen/bodyc4.png", H, 3.4, -11.1, 0, true, 0, "Jeremiah",
         14, 1.0, true},
        {page::kShofar, "", H, 7.7, 1.8, 0, true, 180, "", 0, 1.5, true},
        {page::kPriest, "", H, -0.12, 1.3, 0, true, 90, "", 0, 1.0, true},
        {page::kPeter, "assets/actors/soldier/bodys.png", H, 9.8, 1.1, 0, true, 90, "Peter", 10, 0,
         true},
        {page::kPeterPatrol, "assets/actors/soldier/bodys2.png", H, 9.6, 1.8, 0, false, 90, "", 2,
         3, false},
        {page::kJeremy, "assets/actors/citizen/bodyc5.png", H, 1.8, -11.1, 0, true, 0, "Jeremy", 12,
         1.0, true},
        {page::kBatherLying, "assets/actors/citizen/bodyc2.png", H, 5.1, -14.6, 0, true, 180, "", 0,
         0, true},
        {page::kBatherSitting, "assets/actors/citizen/bodyc3.png", H, 4.5, -14.8, -0.01, true, 180,
         "", 2, 0, true},
        {page::kSimon, "assets/actors/soldier/bodys3.png", H, 2.16, -13.42, 0, true, 180, "Simon",
         12, 0, true},
        {page::kSouthPatrol, "assets/actors/soldier/bodys3.png", H, -5.77, -13.42, 0, true, 180, "",
         0, 5, false},
        {page::kWomanAtHome, "", 0.004, -8.27, -20.06, -0.03, true, 140, "", 0, 0, true},
        {page::kGolda, "assets/actors/citizen/bodycf.png", H, -7.23, -9.54, 0, true, 90, "Golda",
         11, 1.0, true},
        {page::kLeah, "assets/actors/citizen/bodycf2.png", H, -7.28, -9.01, 0, true, 90, "Leah", 12,
         1.0, true},
        {page::kCatOwner, "", 0.004, -14.35, 7.26, 0, true, 100, "", 3, 0, true},
        {page::kJacob, "assets/actors/soldier/bodys.png", H, -3.78, 14.95, 0, true, 0, "Jacob", 11,
         0, true},
        {page::kDaniel, "assets/actors/soldier/bodys2.png", H, -6.33, 17.84, 0, true, 180, "Daniel",
         0, 0, true},
        {page::kIsiah, "assets/actors/soldier/bodys3.png", H, 2.15, 16.02, 0, true, 90, "Isiah", 0,
         0, true},
        {page::kSaul, "assets/actors/soldier/bodys.png", H, 10.3, 22.17, 0, true, 90, "Saul", 11, 0,
         true},
        {page::kYeshua, "assets/actors/soldier/bodys2.png", H, 12.54, 1.32, 0, true, -1, "Yeshua",
         0, 0, true},
        {page::kCow, "", 0.005, 3, 2.4, 0, true, 0, "", 0, 1.0, true},
        {page::kDog, "", 0.005 * A, -8.14, -19.86, 0, true, 0, "", 0, 2, true},
        {page::kCat, "", 0.01 * A, -15.04, 6.73, 0, true, 0, "", 0, 3, true},
        {page::kHorse, "", 0.014 * A, 12.67, 5.22, 0, true, 0, "", 0, 0.5, true},
};

// Walks the table first, then checks what it does not cover: the swords, the citizens, the second
// horn blower, the light and the guide.
TEST_F(CastPageTest, TheCastAsOneTableAndTheHornBlowers) {
    ZarvanePage* p = startUp(40000);
    ASSERT_NE(p, nullptr);
    ZarvanePage::State& s = p->state();
    loadSkins();
    // A figure added to the cast fails here until it has a row in kWant.
    ASSERT_EQ(std::size(kWant), static_cast<size_t>(page::kCastSize));
    for (const Want& want : kWant) {
        SCOPED_TRACE(page::kCast[want.row].who);
        const Obj& figure = s.rooms.castfigures[want.row];
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(figure->parent(), s.scene.get());
        if (want.skin[0] != '\0') {
            EXPECT_EQ(skinOf(*figure), want.skin);
        }
        EXPECT_NEAR(figure->scale().x, want.scale, 1e-12);
        EXPECT_NEAR(figure->scale().z, want.scale, 1e-12);
        if (want.placed) {
            // The table holds world coordinates while position() holds the scene's, so the
            // expected place goes through the same conversion as any placed object.
            const lib3d::Vector3 at =
                    engine::Space::worldToLocalSurface(want.x, want.y, want.height);
            EXPECT_NEAR(figure->position().x, at.x, 1e-6);
            EXPECT_NEAR(figure->position().y, at.y, 1e-6);
            EXPECT_NEAR(figure->position().z, at.z, 1e-6);
            if (want.heading >= 0) {
                EXPECT_NEAR(engine::Space::getObjTurn(*figure), want.heading, 1e-6);
            }
        }
        EXPECT_EQ(engine::Mob::getName(figure), want.name);
        const kit::Value* chatter = figure->extra().find("chatter");
        // A missing entry, or one that is not a list, counts as 0 lines, so figures without
        // chatter need no case of their own.
        EXPECT_EQ(chatter != nullptr && chatter->isList() ? chatter->asList().size() : 0u,
                  want.lines);
        const kit::Value* slot = figure->extra().find("trigger");
        if (want.trigger > 0) {
            ASSERT_NE(slot, nullptr);
            auto trigger = slot->as<engine::DistanceTrigger>();
            EXPECT_DOUBLE_EQ(trigger->ndist, want.trigger);
            EXPECT_DOUBLE_EQ(trigger->wdist, want.trigger);
            EXPECT_EQ(trigger->ignoreifhidden, want.ignoreifhidden);
        } else {
            EXPECT_EQ(slot, nullptr);
        }
    }
    // The sellers keep their initial heading.
    for (size_t row : {page::kJeremiah, page::kJeremy, page::kGolda, page::kLeah}) {
        // Only the presence of a stored heading is checked here; the heading the seller has now
        // was compared with its row above.
        EXPECT_TRUE(engine::Mob::getOrigTurn(s.rooms.castfigures[row]).has_value()) << row;
    }

    // The sword: Peter's patrol copy holds the group itself, every other armed guard a clone.
    for (size_t row : {page::kPeterPatrol, page::kSimon, page::kSouthPatrol, page::kJacob,
                       page::kDaniel, page::kIsiah, page::kSaul, page::kYeshua}) {
        SCOPED_TRACE(page::kCast[row].who);
        lib3d::Object3D* hand = nodeNamed(*s.rooms.castfigures[row], "Bip01_L_Hand");
        ASSERT_NE(hand, nullptr);
        ASSERT_EQ(hand->children().size(), 1u);
        // Compares the node's identity, not its looks. A node has one parent, so the sword group
        // can hang from a single hand and the other seven guards need clones.
        const bool original = hand->children().front() == s.rooms.cast.sword;
        EXPECT_EQ(original, row == page::kPeterPatrol);
    }
    // Peter himself is unarmed, unlike his patrol copy.
    EXPECT_EQ(nodeNamed(*s.rooms.castfigures[page::kPeter], "Bip01_L_Hand")->children().size(), 0u);
    // The patrol near the start walks, shown; the south patrol waits hidden.
    EXPECT_TRUE(s.rooms.castfigures[page::kPeterPatrol]->visible);
    EXPECT_FALSE(s.rooms.castfigures[page::kSouthPatrol]->visible);

    // The citizens: two per call, hidden, at the call's spot; the fortress's wear soldier skins.
    std::vector<Obj> cast(s.rooms.castfigures.begin(), s.rooms.castfigures.end());
    // No list of the citizens is at hand, so they are found among the scene's children by where
    // they stand.
    for (const page::CitizenRow& row : page::kCitizens) {
        SCOPED_TRACE(row.where);
        const lib3d::Vector3 at = engine::Space::worldToLocalSurface(row.x, row.y, 0);
        int count = 0;
        for (const Obj& child : s.scene->children()) {
            // Leaves out the table's figures, the guide and any child without a mixer entry, so
            // that none of them is counted as a citizen at a spot.
            if (std::find(cast.begin(), cast.end(), child) != cast.end() ||
                child == s.rooms._guide || !child->extra().contains("mixer")) {
                continue;
            }
            // Height is not compared. The match relies on the citizens not having moved: they
            // start to walk only when the player comes near and they are shown.
            if (std::abs(child->position().x - at.x) < 1e-6 &&
                std::abs(child->position().z - at.z) < 1e-6) {
                ++count;
                EXPECT_FALSE(child->visible);
                EXPECT_NEAR(child->scale().x, H, 1e-12);
                const std::string skin = skinOf(*child);
                // rfind with position 0 can match only at the start, so the result is 0 exactly
                // when the skin's path begins with the folder.
                EXPECT_EQ(
                        skin.rfind(row.guards ? "assets/actors/soldier/" : "assets/actors/citizen/",
                                   0),
                        0u)
                        << skin;
                const kit::Value* chatter = child->extra().find("chatter");
                // Both citizens of a call carry all of the row's lines; they do not share them
                // out.
                EXPECT_EQ(chatter != nullptr ? chatter->asList().size() : 0u, row.chatter.size());
            }
        }
        // Counting by place needs every row to have a spot of its own. Two rows at the same one
        // would give 4 here.
        EXPECT_EQ(count, 2);
    }

    // The horn blowers stay quest figures: both in the scene, no remote players.
    EXPECT_TRUE(s.online.players.empty());
    ASSERT_NE(s.rooms._shofar, nullptr);
    ASSERT_NE(s.rooms._shofar2, nullptr);
    EXPECT_EQ(s.rooms._shofar->parent(), s.scene.get());
    EXPECT_EQ(s.rooms._shofar2->parent(), s.scene.get());
    EXPECT_NEAR(s.rooms._shofar2->scale().x, H, 1e-12);
    // The second blower is not in kWant, so its place is written out: 0.9 from the first one's
    // 7.7, 1.8, with heading 0 against the first one's 180.
    const lib3d::Vector3 second = engine::Space::worldToLocalSurface(7.7, 0.9, 0);
    EXPECT_NEAR(s.rooms._shofar2->position().x, second.x, 1e-6);
    EXPECT_NEAR(s.rooms._shofar2->position().z, second.z, 1e-6);
    EXPECT_NEAR(engine::Space::getObjTurn(*s.rooms._shofar2), 0, 1e-6);
    // Only that the hand holds something is checked, not what or how many.
    EXPECT_NE(nodeNamed(*s.rooms._shofar, "Bip01_R_Hand")->children().size(), 0u);
    ASSERT_NE(s.rooms._lightshofar, nullptr);
    EXPECT_EQ(s.rooms._lightshofar->parent(), s.scene.get());
    EXPECT_TRUE(engine::Light::isFlicker(*s.rooms._lightshofar));
    EXPECT_TRUE(engine::Light::isNightOnly(*s.rooms._lightshofar));
    // The target is a node of its own, so its place in the scene is checked apart from the
    // light's.
    ASSERT_NE(s.rooms._lightshofar->target, nullptr);
    EXPECT_EQ(s.rooms._lightshofar->target->parent(), s.scene.get());
    ASSERT_NE(s.rooms._guide, nullptr);
    EXPECT_EQ(s.rooms._guide->parent(), s.scene.get());
    EXPECT_FALSE(s.rooms._guide->visible);
    EXPECT_TRUE(printed("creating shofar2"));
}

TEST_F(CastPageTest, TheBannerAndTheRoomWhileMovingThroughTheRooms) {
    ZarvanePage* p = startUp(40000);
    ASSERT_NE(p, nullptr);
    ZarvanePage::State& s = p->state();
    step(200);
    // The first run starts in the Court of Women.
    EXPECT_TRUE(printed("in shofar"));
    EXPECT_EQ(s.placename, "Court of Women");
    ASSERT_NE(engine::You::state().room, nullptr);
    // Rooms are told apart by their coordinates, here and in the loop below, by comparing the
    // current room with its row in page::kRooms.
    EXPECT_EQ(engine::Room::getX(*engine::You::state().room), page::kRooms[0].x);

    struct Move {
        // Index into page::kRooms.
        size_t room;
        const char* banner;
    };
    // Leaving the Royal Stoa clears the banner; the court east of the inner courts and the Mount of
    // Olives set none.
    const Move moves[] = {{2, "Court of the Priests"},
                          {0, "Court of Women"},
                          {4, "Royal Stoa"},
                          {3, ""},
                          {11, ""}};
    // The order matters. Room 0 is entered again after room 2, so its banner has to be set anew,
    // and room 3 follows the Royal Stoa directly, so the banner has something to clear.
    for (const Move& move : moves) {
        const page::RoomRow& row = page::kRooms[move.room];
        SCOPED_TRACE(row.title);
        // The camera stands for the player. It is put straight at the room's coordinates, raised
        // by the camera offset, without passing through what lies between.
        engine::Space::worldToLocalSurfaceObj(s.camera, row.x, row.y,
                                              engine::Camera::cameraoffset());
        // Moving the camera changes neither the banner nor the room by itself; the page has to run
        // before either is compared.
        step(200);
        EXPECT_EQ(s.placename, move.banner);
        ASSERT_NE(engine::You::state().room, nullptr);
        EXPECT_EQ(engine::Room::getX(*engine::You::state().room), row.x);
        EXPECT_EQ(engine::Room::getY(*engine::You::state().room), row.y);
    }
    // Looked up after two further moves, so this relies on the earlier console lines being kept.
    EXPECT_TRUE(printed("Royal Stoa"));
}

} // namespace
} // namespace app::test
