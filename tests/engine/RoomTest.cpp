// Rooms: the enter and exit handler with its two background pairs, walks through three rooms in
// both trigger orders, random sounds, muting and the room record.
#include "engine/Room.h"

#include "SoundFixture.h"
#include "engine/BaseObject.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Trigger.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "kit/NumberText.h"

namespace engine::testing {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;
using platform::PlayerState;

class RoomTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        start();
    }
    // The camera, a flat ground and the rooms' players (again after a dispose).
    void start() {
        initCamera(1.5);
        int v = 1;
        Space::init(parseObj(objSquare("surface", -100, -100, 100, 100, 0, true, v)), scene);
        Room::init();
    }
    // A room centred at (x, 0) reaching 10 each way.
    Obj room(double x, const char* name, std::optional<std::string> sound = std::nullopt) {
        auto r = Room::createRoom(x, 0, {.soundpath = sound});
        r->extra().set("name", name);
        Room::setDistanceTrigger(r, x + 10, 10, x - 10, -10);
        scene->add(r);
        return r;
    }
    void cameraAt(double x, double y = 0) { camera->position().set(x, 1.5, -y); }
    // One frame: the triggers, what they started, the fades.
    void frame(double x) {
        cameraAt(x);
        BaseObject::update();
        advance(0);
        Sound::update();
    }
    // Each player of the two pairs: its volume while it plays, else "off".
    static std::string pairs() {
        const auto& s = Room::state();
        std::string text;
        for (const auto* p : {&s.backgroundsound11, &s.backgroundsound12, &s.backgroundsound21,
                              &s.backgroundsound22}) {
            if (!text.empty()) {
                text += p == &s.backgroundsound21 ? " | " : " ";
            }
            text += Sound::isPlaying(**p) ? kit::numberText((*p)->volume()) : "off";
        }
        return text;
    }
};

// Walks from room A into room B (both "sounds/courtyard.mp3") and on into the silent room C, one
// frame every 500 ms. Rooms made A, B, C are tested C, B, A: entering comes first; made C, B, A,
// leaving comes first.
TEST_F(RoomTest, AWalkThroughThreeRoomsInBothTriggerOrders) {
    struct Order {
        bool enteringFirst;
        std::vector<std::string> frames;
        std::vector<std::string> console;
    };
    const Order orders[] = {
            {true,
             {"off off | off off", "0.0 0.0 | off off", "0.25 0.25 | off off", "0.5 0.5 | off off",
              "0.75 0.75 | off off", "0.75 0.75 | off off",
              // into B: the loop already playing goes on; the leaving of A does nothing
              "0.75 0.75 | off off", "0.75 0.75 | off off",
              // into C: it fades out, and no loop plays there
              "0.75 0.75 | off off", "0.5625 0.5625 | off off", "0.375 0.375 | off off",
              "0.1875 0.1875 | off off", "off off | off off", "off off | off off"},
             {"trigger", "entered room", "roomsoundplay Court Asounds/courtyard.mp3", "duration8.0",
              "trigger", "entered room", "trigger", "do nothing", "trigger", "entered room",
              "entered a room with no sound", "trigger",
              "roomsoundfadeout Court Bsounds/courtyard.mp3"}},
            {false,
             {"off off | off off", "0.0 0.0 | off off", "0.25 0.25 | off off", "0.5 0.5 | off off",
              "0.75 0.75 | off off", "0.75 0.75 | off off",
              // into B: pair 1 fades out while pair 2 starts the same sound and fades in
              "0.75 0.75 | 0.0 0.0", "0.5625 0.5625 | 0.25 0.25", "0.375 0.375 | 0.5 0.5",
              "0.1875 0.1875 | 0.75 0.75", "off off | 0.75 0.75", "off off | 0.75 0.75",
              // into C
              "off off | 0.75 0.75", "off off | 0.5625 0.5625", "off off | 0.375 0.375",
              "off off | 0.1875 0.1875", "off off | off off"},
             {"trigger", "entered room", "roomsoundplay Court Asounds/courtyard.mp3", "duration8.0",
              "trigger", "roomsoundfadeout Court Asounds/courtyard.mp3", "trigger", "entered room",
              "roomsoundplay Court Bsounds/courtyard.mp3", "duration8.0", "trigger",
              "roomsoundfadeout Court Bsounds/courtyard.mp3", "trigger", "entered room",
              "entered a room with no sound"}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.enteringFirst ? "entering first" : "leaving first");
        World::current().dispose();
        scene->clear();
        start();
        Obj a, b, c;
        if (order.enteringFirst) {
            a = room(0, "Court A", "sounds/courtyard.mp3");
            b = room(20, "Court B", "sounds/courtyard.mp3");
            c = room(40, "Silent");
        } else {
            c = room(40, "Silent");
            b = room(20, "Court B", "sounds/courtyard.mp3");
            a = room(0, "Court A", "sounds/courtyard.mp3");
        }
        kit::ConsoleCapture console;
        // Outside, then six frames in A, then B, then C.
        const size_t intoB = 6, intoC = order.enteringFirst ? 8 : 12;
        for (size_t i = 0; i < order.frames.size(); ++i) {
            SCOPED_TRACE(i);
            frame(i == 0 ? -30.0 : i < intoB ? 0.0 : i < intoC ? 20.0 : 40.0);
            EXPECT_EQ(pairs(), order.frames[i]);
            advance(500);
        }
        EXPECT_EQ(console.lines(), order.console);
        EXPECT_EQ(You::state().room, c);
        // Both players of a pair loop half a loop apart.
        if (!order.enteringFirst) {
            EXPECT_EQ(Room::state().backgroundsound21->source(), "sounds/courtyard.mp3");
        }
    }
}

TEST_F(RoomTest, AMutedGamePlaysNothingAndMuteRestartsThePairs) {
    auto a = room(0, "Court A", "sounds/courtyard.mp3");
    Sound::setMute(true);
    kit::ConsoleCapture console;
    frame(0);
    advance(100);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"trigger", "entered room",
                                        "roomsoundplay Court Asounds/courtyard.mp3"}));
    EXPECT_EQ(pairs(), "off off | off off");
    frame(-30);
    Sound::setMute(false);
    frame(0);
    advance(3000);
    const auto& s = Room::state();
    ASSERT_EQ(s.backgroundsound11->state(), PlayerState::playing);

    // Unmuting without an earlier mute changes nothing.
    console.clear();
    Room::mute(false);
    advance(0);
    EXPECT_EQ(s.backgroundsound11->position(), 3000);
    EXPECT_EQ(s.backgroundsound12->position(), 7000);
    Room::mute(true);
    const std::string states = "playing loop playing loop stopped loop stopped loop";
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"mute roomfalse " + states, "mute roomtrue " + states,
                                        "mute room11 true " + states}));
    EXPECT_EQ(s.backgroundsound11->state(), PlayerState::stopped);
    EXPECT_EQ(s.backgroundsound12->state(), PlayerState::stopped);
    EXPECT_TRUE(s.muted1);
    advance(1000);
    auto unmute = Room::mute(false);
    EXPECT_EQ(s.backgroundsound11->state(), PlayerState::playing);
    advance(0);
    EXPECT_TRUE(unmute.isReady());
    EXPECT_FALSE(s.muted1);
    EXPECT_EQ(s.backgroundsound11->position(), 0);
    EXPECT_EQ(s.backgroundsound12->position(), 4000);
    EXPECT_EQ(s.backgroundsound12->state(), PlayerState::playing);
}

TEST_F(RoomTest, RandomSoundsPlayWhileYouAreInside) {
    auto a = Room::createRoom(0, 0,
                              {.soundpath = "sounds/temple.mp3",
                               .randomsoundpath = "sounds/groan.mp3",
                               .randomsoundgap = 30});
    Room::setDistanceTrigger(a, 10, 10, -10, -10);
    World::current().setRandomSource([] { return 0.5; });
    kit::ConsoleCapture console;
    frame(0);
    advance(0);
    std::vector<int64_t> groans;
    for (int s = 1; s <= 100; ++s) {
        advance(1000);
        console.clear();
        Room::update();
        if (!console.lines().empty()) {
            EXPECT_EQ(console.lines(), std::vector<std::string>{"play groan"});
            groans.push_back(s);
        }
    }
    // Due 15 s after entry, then 15 s after each play (r = 0.5 of the 30 s gap), played at the
    // first update past that time.
    EXPECT_EQ(groans, (std::vector<int64_t>{16, 32, 48, 64, 80, 96}));
    advance(0);
    EXPECT_TRUE(std::any_of(Sound::soundpool().begin(), Sound::soundpool().end(),
                            [](const PlayerPtr& p) { return p->source() == "sounds/groan.mp3"; }));
    // Leaving keeps You.room, fades the sound out and disarms the random sound.
    frame(30);
    EXPECT_EQ(You::state().room, a);
    EXPECT_EQ(a->extra().find("backgroundsoundgapnext")->asDouble(), -1);
    for (int s = 0; s < 60; ++s) {
        advance(1000);
        console.clear();
        Room::update();
        EXPECT_TRUE(console.lines().empty());
    }
    Sound::update();
    EXPECT_EQ(pairs(), "off off | off off");
    // clearRandomSound removes it for good.
    frame(0);
    Room::clearRandomSound(a);
    EXPECT_EQ(a->extra().find("backgroundrandomsoundgap"), nullptr);
    EXPECT_EQ(a->extra().find("backgroundsoundgapnext"), nullptr);
    advance(60'000);
    console.clear();
    Room::update();
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(RoomTest, TheRoomRecord) {
    // Numbers keep the caller's form, which the trigger's line shows.
    kit::ConsoleCapture console;
    auto a = Room::createRoom(5, 2.5, {.soundpath = "sounds/temple.mp3", .volume = 0.5});
    Room::setDistanceTrigger(a, 15, 10, 0, -10);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"ndist7.5 edist10 sdist12.5 wdist5"});
    EXPECT_TRUE(a->extra().find("x")->isInt());
    EXPECT_EQ(Room::getX(*a), 5);
    EXPECT_EQ(Room::getY(*a), 2.5);
    EXPECT_EQ(Room::getBackgroundVolume(*a), 0.5);
    EXPECT_EQ(Room::getBackgroundSoundPath(*a), "sounds/temple.mp3");
    EXPECT_EQ(Room::getRoomName(*a), "");
    EXPECT_EQ(a->parent(), nullptr);
    // The east edge is in the room, but outside the trigger.
    EXPECT_TRUE(Room::pointInRoom(*a, 15, 0));
    EXPECT_TRUE(Room::pointInRoom(*a, 0, -10));
    EXPECT_FALSE(Room::pointInRoom(*a, 15.01, 0));
    cameraAt(15, 0);
    BaseObject::update();
    EXPECT_FALSE(a->extra().find("trigger")->as<DistanceTrigger>()->inside);

    // A random sound without a background sound is dropped; a silent room has nulls.
    auto silent =
            Room::createRoom(0, 0, {.randomsoundpath = "sounds/groan.mp3", .randomsoundgap = 10});
    EXPECT_EQ(silent->extra().find("backgroundrandomsound"), nullptr);
    EXPECT_EQ(Room::getBackgroundVolume(*silent), std::nullopt);
    EXPECT_EQ(Room::getBackgroundSoundPath(*silent), std::nullopt);
    EXPECT_FALSE(Room::pointInRoom(*silent, 0, 0));
    // A node that is not a room is refused, not read.
    auto plain = std::make_shared<lib3d::Object3D>();
    EXPECT_THROW(Room::getX(*plain), kit::ArgumentError);
    EXPECT_THROW(Room::setDistanceTrigger(plain, 1, 1, 0, 0), kit::ArgumentError);
    Room::setIndoors(silent);
    Room::setAutoIndoors(silent);
    EXPECT_TRUE(silent->extra().find("indoors")->asBool());

    // init twice makes the players once; before init the states say so.
    const auto first = Room::state().backgroundsound11;
    Room::init();
    EXPECT_EQ(Room::state().backgroundsound11, first);
    EXPECT_EQ(Room::roomSoundStates(),
              "stopped release stopped release stopped release stopped release");
    World::current().dispose();
    EXPECT_EQ(Room::roomSoundStates(), "not initialised");
    auto nothing = Room::mute(true);
    EXPECT_TRUE(nothing.isReady());
}

TEST_F(RoomTest, RoomObjectsExitRoomsAndSoundsThatCannotPlay) {
    auto a = room(0, "A", "sounds/nowhere.mp3");
    auto b = room(20, "B");
    auto shared = mesh();
    Room::addRoomObject(a, shared);
    Room::addRoomObject(a, shared);
    Room::addRoomObject(b, shared);
    EXPECT_FALSE(shared->visible);
    EXPECT_EQ(a->extra().find("roomobjects")->asList().size(), 1u);
    kit::ConsoleCapture console;
    frame(0);
    advance(0);
    EXPECT_TRUE(shared->visible);
    // The sound that cannot be read: one line naming it, the handler itself does not fail.
    ASSERT_EQ(console.lines().size(), 5u);
    EXPECT_EQ(console.lines()[2], "contains room objects");
    EXPECT_EQ(console.lines()[3], "roomsoundplay Asounds/nowhere.mp3");
    EXPECT_NE(console.lines()[4].find("sounds/nowhere.mp3"), std::string::npos);
    EXPECT_EQ(console.lines()[4].find("Unhandled"), std::string::npos);
    frame(20);
    EXPECT_FALSE(shared->visible);
    frame(20);

    // Leaving a room with an exit room fires that room's entry, with every listener of it.
    a->extra().set("exitroom", kit::Value::of(std::weak_ptr<lib3d::Object3D>(b)));
    frame(0);
    EXPECT_EQ(You::state().room, a);
    int bEntries = 0;
    b->extra().find("trigger")->as<DistanceTrigger>()->addEventListener(
            "trigger",
            lib3d::Listener([&bEntries](lib3d::Event& e) { bEntries += e.action.asBool(); }));
    frame(-30);
    EXPECT_EQ(bEntries, 1);
    EXPECT_EQ(You::state().room, b);
    EXPECT_TRUE(BaseObject::inTriggers(*b));
    EXPECT_TRUE(b->extra().find("trigger")->as<DistanceTrigger>()->inside);
}

TEST_F(RoomTest, RoomsBeforeInitReportAndGoOn) {
    World::current().dispose();
    initCamera(1.5);
    int v = 1;
    Space::init(parseObj(objSquare("surface", -100, -100, 100, 100, 0, true, v)), scene);
    auto a = room(0, "A", "sounds/temple.mp3");
    kit::ConsoleCapture console;
    EXPECT_NO_THROW(frame(0));
    EXPECT_NO_THROW(frame(30));
    const std::string failure = "Unhandled exception: Room.getPlaying before Room.init";
    EXPECT_EQ(console.count(failure), 2);
    EXPECT_FALSE(a->extra().find("trigger")->as<DistanceTrigger>()->inside);
}

TEST_F(RoomTest, ASoundOfUnknownLengthStartsItsSecondPlayerAt2500) {
    auto a = room(0, "A", "sounds/silent.mp3");
    kit::ConsoleCapture console;
    frame(0);
    EXPECT_EQ(console.lines().back(), "duration5.0");
    EXPECT_EQ(Room::state().backgroundsound12->position(), 2500);
}

TEST_F(RoomTest, RoomsAndHandlersGoWithDispose) {
    std::weak_ptr<lib3d::Object3D> gone;
    {
        auto a = room(0, "A", "sounds/courtyard.mp3");
        gone = a;
        frame(0);
        advance(3000);
        scene->clear();
    }
    World::current().dispose();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(You::state().room, nullptr);
}

} // namespace
} // namespace engine::testing
