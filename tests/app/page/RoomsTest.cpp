// The rooms of the world: the table (centre, box through the engine's trigger, sounds, indoor kind,
// keys, banner, guide lines), the banner handlers while walking from room to room, and the two
// stair walks of the court east of the inner courts.
#include "app/page/Rooms.h"

#include "WorldFixture.h"
#include "engine/Math.h"
#include "engine/Room.h"
#include "engine/Trigger.h"
#include "engine/You.h"
#include "lib3d/core/Object3D.h"

#include <algorithm>

namespace app::page::test {
namespace {

// What one row of kRooms must produce, matched to it by index. A null string means the room
// carries no such key, and an empty banner means that entering leaves the shown text alone.
struct Expected {
    const char* banner;
    const char* sound;
    // Compared only when sound is set, so the 0 in a row without a sound is just a filler.
    double volume;
    const char* randomsound;
    const char* indoorsKey;
    size_t guideLines;
};

// The rooms in table order.
const Expected kExpected[] = {
        {"Court of Women", nullptr, 0, nullptr, nullptr, 7},
        {"Sanctuary", "sounds/temple.mp3", 0.4, nullptr, "indoors", 15},
        {"Court of the Priests", "sounds/fire.mp3", 0.2, "sounds/moo1.mp3", nullptr, 13},
        {"", "sounds/courtyard.mp3", 0.05, nullptr, nullptr, 10},
        {"Royal Stoa", "sounds/courtyard.mp3", 0.05, nullptr, "autoindoors", 8},
        {"Court of Gentiles", "sounds/courtyard.mp3", 0.05, nullptr, "autoindoors", 7},
        {"South Wall", "sounds/courtyard.mp3", 0.05, nullptr, "autoindoors", 6},
        {"Western Wall", "sounds/courtyard.mp3", 0.05, nullptr, nullptr, 8},
        {"", "sounds/courtyard.mp3", 0.05, nullptr, nullptr, 0},
        {"Antonia Fortress", "sounds/courtyard.mp3", 0.05, nullptr, nullptr, 11},
        {"Pool of Israel", "sounds/courtyard.mp3", 0.05, nullptr, nullptr, 7},
        {"", "sounds/forest.mp3", 0.3, nullptr, nullptr, 3},
};

// Builds rooms from the table in the world fixture's scene. Tests move the player with moveTo and
// read the effects from placename, the console and the rooms' extra data.
class RoomsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        engine::Room::init();
    }

    // Every room of the table with its banner handler, in creation order.
    void makeAll() {
        // Keeps rooms[i] in step with kRooms[i]; the tests index both, and kExpected, with the
        // same number.
        for (const RoomRow& row : kRooms) {
            Obj room = makeRoom(row, scene);
            addBannerHandler(room, row, link, placename);
            rooms.push_back(room);
        }
    }

    // Reads the flag the trigger itself keeps, so it tells where the last processed move left the
    // player. The room must already have its trigger, as the lookup is dereferenced unchecked.
    static bool inside(const Obj& room) {
        return room->extra().find("trigger")->as<engine::DistanceTrigger>()->inside;
    }

    // Matches a whole line, not a part of one, among everything logged since the last clear.
    bool printed(const std::string& line) const {
        const auto& lines = console.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<Obj> rooms;
    // The banner text shared by all handlers. They write to it, and tests also set it by hand to
    // see whether a handler touches it.
    std::string placename;
};

TEST_F(RoomsTest, TheTable) {
    makeAll();
    // Fatal on purpose: the loop below indexes the twelve entries of kExpected by the rooms'
    // count.
    ASSERT_EQ(rooms.size(), 12u);
    // Banner rows entered one at a time from far away: the Mount of Olives' box reaches x 80.
    const double farX = 90;
    const double farY = 90;
    for (size_t i = 0; i < rooms.size(); ++i) {
        SCOPED_TRACE(kRooms[i].title);
        const Obj& room = rooms[i];
        const RoomRow& row = kRooms[i];
        const Expected& want = kExpected[i];
        EXPECT_EQ(room->parent(), scene.get());
        EXPECT_DOUBLE_EQ(engine::Room::getX(*room), row.x);
        EXPECT_DOUBLE_EQ(engine::Room::getY(*room), row.y);
        EXPECT_EQ(engine::Room::getBackgroundSoundPath(*room).value_or(""),
                  want.sound ? want.sound : "");
        if (want.sound) {
            // The fallback of -1 equals no expected volume, so a missing volume fails here.
            EXPECT_DOUBLE_EQ(engine::Room::getBackgroundVolume(*room).value_or(-1), want.volume);
        }
        const kit::Value* random = room->extra().find("backgroundrandomsound");
        EXPECT_EQ(random != nullptr && random->isString() ? random->asString() : "",
                  want.randomsound ? want.randomsound : "");
        if (want.randomsound) {
            EXPECT_DOUBLE_EQ(room->extra().find("backgroundrandomsoundgap")->asDouble(), 60);
        }
        // Checks both keys for each room, so a room marked with the wrong one fails twice: once
        // for the key it lacks and once for the key it should not have.
        for (const char* key : {"indoors", "autoindoors"}) {
            const bool set = room->extra().contains(key);
            EXPECT_EQ(set, want.indoorsKey != nullptr && std::string(want.indoorsKey) == key)
                    << key;
        }
        EXPECT_FALSE(room->extra().contains("exitroom"));
        EXPECT_FALSE(room->extra().contains("indoorsfunc"));
        EXPECT_EQ(room->extra().contains("name"), i < 3);
        const kit::Value* guide = room->extra().find("guide");
        EXPECT_EQ(guide != nullptr ? guide->asList().size() : 0u, want.guideLines);

        // Each edge of the box, just inside and just out, through the engine's trigger.
        const double eps = 1e-3;
        // The middle of the box, taken from its edges because row.x and row.y need not lie there.
        // Each probe then varies one axis while the other stays well within the box.
        const double cx = (row.minx + row.maxx) / 2;
        const double cy = (row.miny + row.maxy) / 2;
        // Each pair holds the point inside first and the point outside second, so every edge is
        // tested by an entry followed by an exit.
        const std::pair<double, double> edges[][2] = {
                {{row.minx + eps, cy}, {row.minx - eps, cy}},
                {{row.maxx - eps, cy}, {row.maxx + eps, cy}},
                {{cx, row.miny + eps}, {cx, row.miny - eps}},
                {{cx, row.maxy - eps}, {cx, row.maxy + eps}},
        };
        for (const auto& edge : edges) {
            moveTo(edge[0].first, edge[0].second);
            EXPECT_TRUE(inside(room)) << edge[0].first << " " << edge[0].second;
            moveTo(edge[1].first, edge[1].second);
            EXPECT_FALSE(inside(room)) << edge[1].first << " " << edge[1].second;
        }

        // The banner: entered from nowhere, it shows the row's text (rooms 4, 9, 12 none).
        moveTo(farX, farY);
        // A marker no room uses: for a row with an empty banner it must survive the entry, which
        // tells "wrote nothing" from "wrote an empty text".
        placename = "before";
        moveTo(row.x, row.y);
        EXPECT_EQ(placename, want.banner[0] != '\0' ? want.banner : "before");
        moveTo(farX, farY);
    }
    // The console is not cleared in the loop, so these lines may come from any of the entries
    // above.
    EXPECT_TRUE(printed("in shofar"));
    EXPECT_TRUE(printed("Royal Stoa"));
}

TEST_F(RoomsTest, TheGuideLinesExactly) {
    makeAll();
    // Copies a room's guide into plain strings; a room without a guide gives an empty list, on
    // which front and back must not be called.
    const auto lines = [this](size_t i) {
        std::vector<std::string> out;
        if (const kit::Value* guide = rooms[i]->extra().find("guide")) {
            for (const kit::Value& line : guide->asList()) {
                out.push_back(line.asString());
            }
        }
        return out;
    };
    EXPECT_EQ(lines(0).back(), "that go on here ");
    EXPECT_EQ(lines(1).front(), "You are within the sanctuary");
    EXPECT_EQ(lines(1)[1], "of the Zarvane in 70AD.");
    EXPECT_EQ(lines(2).front(), "This the Court of the Priests.");
    EXPECT_EQ(lines(3),
              (std::vector<std::string>{"To the west is the", "inner courts where only",
                                        "jews are permitted.", "Gentiles are only permitted",
                                        "in the Court of the Gentiles", "north and south of here.",
                                        "Theres many signs warning", "Gentiles not to enter here.",
                                        "If they disobey they", "are executed."}));
    EXPECT_EQ(lines(11).back(), "There are 150,000 graves near here.");
    EXPECT_EQ(rooms[0]->extra().find("name")->asString(), "Court of Women");
}

TEST_F(RoomsTest, WalkingThroughTheRooms) {
    makeAll();
    // The start position, then rooms 3, 1, 5, 4 and 12 at their centres.
    struct Step {
        double x;
        double y;
        size_t room;
        const char* banner;
    };
    // Room numbers here count from 0, one less than in the comment above. Room 3 has no banner of
    // its own: its blank comes from leaving the Royal Stoa just before, which clears the text.
    const Step steps[] = {
            {8.59, 1.31, 0, "Court of Women"},
            {kRooms[2].x, kRooms[2].y, 2, "Court of the Priests"},
            {kRooms[0].x, kRooms[0].y, 0, "Court of Women"},
            {kRooms[4].x, kRooms[4].y, 4, "Royal Stoa"},
            {kRooms[3].x, kRooms[3].y, 3, ""},
            {kRooms[11].x, kRooms[11].y, 11, ""},
    };
    // Starts away from the rooms, so that the first step counts as an entry.
    moveTo(-90, -90);
    for (const Step& step : steps) {
        SCOPED_TRACE(kRooms[step.room].title);
        moveTo(step.x, step.y);
        advance(100);
        EXPECT_EQ(placename, step.banner);
        EXPECT_EQ(engine::You::state().room, rooms[step.room]);
    }
    // The Court of Women is entered twice, at the first and third steps, and each entry logs the
    // line once.
    EXPECT_EQ(console.count("in shofar"), 2);
}

TEST_F(RoomsTest, BannerEdgeCases) {
    makeAll();
    moveTo(-90, -90);
    // Leaving the Royal Stoa clears whatever the banner shows.
    moveTo(kRooms[4].x, kRooms[4].y);
    // Another room's name is put in by hand, so the blank afterwards shows that the clearing does
    // not depend on the text being the Stoa's own.
    placename = "Sanctuary";
    moveTo(-90, -90);
    EXPECT_EQ(placename, "");
    // A room of name leaves another room's name standing when left.
    moveTo(kRooms[1].x, kRooms[1].y);
    EXPECT_EQ(placename, "Sanctuary");
    placename = "Pool of Israel";
    moveTo(-90, -90);
    EXPECT_EQ(placename, "Pool of Israel");
    // Unmounted, no handler changes anything or rebuilds.
    mounted = false;
    // The count so far, since the mounted moves above may already have raised it.
    const int before = rebuilds;
    // Entering the Royal Stoa earlier in this test logged its name, which would make the last
    // check fail.
    console.clear();
    moveTo(8.59, 1.31);
    moveTo(kRooms[4].x, kRooms[4].y);
    EXPECT_EQ(placename, "Pool of Israel");
    EXPECT_EQ(rebuilds, before);
    EXPECT_FALSE(printed("in shofar"));
    EXPECT_FALSE(printed("Royal Stoa"));
}

// Sets up only the fourth room with its two stair points and leaves the player off both, so that
// the next move onto either is an entry. A walk is a chain of camera targets, one second apart on
// the fake clock.
class StairsTest : public RoomsTest {
protected:
    void SetUp() override {
        RoomsTest::SetUp();
        room = makeRoom(kRooms[3], scene);
        points = makeStairs(room, camera, scene, link);
        moveTo(9.78, 1.5);
    }

    // Checks where the camera is being sent, not where it is. World (x, y) at a height is stored
    // as (x, height, -y), so (10.87, 1.47) at height 0 is expected as (10.87, 0, -1.47). Without a
    // turn the heading goes unchecked.
    void expectTarget(double x, double y, double height, std::optional<double> turn) {
        const kit::Value* pos = camera->extra().find("lerpfinalpos");
        ASSERT_NE(pos, nullptr);
        const lib3d::Vector3 target = *pos->as<lib3d::Vector3>();
        EXPECT_NEAR(target.x, x, 1e-9);
        EXPECT_NEAR(target.y, height, 1e-9);
        EXPECT_NEAR(target.z, -y, 1e-9);
        if (turn) {
            const kit::Value* to = camera->extra().find("lerpfinalturn");
            ASSERT_NE(to, nullptr);
            // Both sides are compared as standard angles, so a stored heading may differ from the
            // expected one by full turns.
            EXPECT_NEAR(engine::Math::standardAngle(to->asDouble()), *turn, 1e-9);
        }
    }

    // A walk is marked by the presence of a key, whatever its value; the keys' removal is what
    // lets a new walk start.
    bool walking() const {
        return room->extra().contains("upstairs") || room->extra().contains("downstairs");
    }

    Obj room;
    std::array<Obj, 2> points;
};

TEST_F(StairsTest, UpTheSteps) {
    // Read before the walk, which starts and ends at this height and passes through 7 and 5
    // between.
    const double eye = engine::Camera::cameraoffset();
    moveTo(11.8, 1.4);
    EXPECT_TRUE(room->extra().contains("upstairs"));
    expectTarget(10.87, 1.47, eye, 180);
    // The down point is ignored while the walk runs.
    moveTo(10.69, 3.6);
    EXPECT_FALSE(room->extra().contains("downstairs"));
    advance(1000);
    expectTarget(10.49, 3.6, 7, std::nullopt);
    advance(1000);
    expectTarget(9.95, 3.83, 5, 180);
    // The third target is set but the walk still counts as running; its keys go only with the last
    // target, a second later.
    EXPECT_TRUE(walking());
    advance(1000);
    expectTarget(9.95, 3.83, eye, std::nullopt);
    EXPECT_FALSE(walking());
    EXPECT_TRUE(printed("removed upstairs downstairs"));
    // Both points work again.
    moveTo(9.78, 1.5);
    // The player was left standing on the down point, so it had to step off first: only an entry
    // starts a walk.
    moveTo(10.69, 3.6);
    EXPECT_TRUE(room->extra().contains("downstairs"));
}

TEST_F(StairsTest, DownTheSteps) {
    moveTo(10.69, 3.6);
    EXPECT_TRUE(room->extra().contains("downstairs"));
    // Unlike the way up, every target of this walk has height 0.
    expectTarget(10.49, 3.6, 0, 0);
    moveTo(9.78, 1.5);
    moveTo(11.8, 1.4);
    EXPECT_FALSE(room->extra().contains("upstairs"));
    advance(1000);
    expectTarget(10.87, 1.4, 0, std::nullopt);
    advance(1000);
    expectTarget(12.62, 1.47, 0, 90);
    // Cleared so that the count below covers only the end of this walk.
    console.clear();
    advance(1000);
    EXPECT_FALSE(walking());
    EXPECT_EQ(console.count("removed upstairs downstairs"), 1);
    // Leaving a point never starts a walk; an unmounted page's points do nothing.
    mounted = false;
    moveTo(9.78, 1.5);
    // The player was still on the up point, so the move before this one leaves it and this one
    // enters it afresh, which would start a walk on a mounted page.
    moveTo(11.8, 1.4);
    EXPECT_FALSE(walking());
}

} // namespace
} // namespace app::page::test
