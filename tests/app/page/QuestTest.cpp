// The ark quest on fake time: the blessing in each state, Gabriel and the scroll, the prayer's
// tests at their edges, the ark's return step by step, the horn blowers' fanfare, and the quest
// without sound lengths or without its ark model.
#include "PageFixture.h"
#include "effects/Flares.h"
#include "effects/VolumetricFire.h"
#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Math.h"
#include "engine/Mob.h"
#include "engine/Persistence.h"
#include "engine/Room.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Sprite.h"
#include "engine/System.h"
#include "engine/World.h"
#include "engine/You.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Clock.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/scenes/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace app::test {
namespace {

namespace fs = std::filesystem;
using Obj = std::shared_ptr<lib3d::Object3D>;
using Lines = std::vector<std::string>;

const Lines kSix{"Israel has so many enemies",
                 "If only we had the ark again",
                 "If only someone could find it",
                 "Our enemies would be no more",
                 "There are rumours among the people on where it is",
                 "Maybe listen to what the people say"};

// A stored start far from the quest's figures and from the court where the horns greet a start.
constexpr const char* kAway = R"({"posx": 20.5, "posy": 20.5})";

Lines withFirst(const std::string& first, const Lines& rest) {
    Lines out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Lines textList(const lib3d::Object3D& obj, const char* key) {
    Lines out;
    const kit::Value* v = obj.extra().find(key);
    if (v == nullptr || !v->isList()) {
        return out;
    }
    for (const kit::Value& line : v->asList()) {
        out.push_back(line.asString());
    }
    return out;
}

// Whether the actor's action of that clip is playing.
bool active(const Obj& actor, const std::string& name) {
    const auto clip = engine::Actor::getAnimationByName(actor, name);
    if (!clip) {
        return false;
    }
    const auto mixer = engine::Actor::getActorMixer(actor);
    return mixer->_isActiveAction(*mixer->clipAction(clip));
}

lib3d::math::Vector3 worldPos(const lib3d::Object3D& obj) {
    return engine::Space::localToWorldObj(obj);
}

// Starts the page with its figures; ends the test when the bundle is missing (skipped) or the
// start-up failed.
#define START_QUEST(preferences)                                                                   \
    do {                                                                                           \
        if (up(preferences) == nullptr) {                                                          \
            if (!IsSkipped()) {                                                                    \
                FAIL() << "the page did not start";                                                \
            }                                                                                      \
            return;                                                                                \
        }                                                                                          \
    } while (false)

class QuestTest : public PageTest {
protected:
    // Each test starts its own page (some with stored preferences).
    void SetUp() override {}

    // The page with its quest figures, the fake player's lengths of the two timed sounds set.
    ZarvanePage::State* up(const std::string& preferences) {
        PageOptions o = smallView();
        o.preferences = preferences;
        start(o);
        if (IsSkipped() || HasFatalFailure()) {
            return nullptr;
        }
        for (const char* prefix : {"", "assets/"}) {
            audio->setDuration(std::string(prefix) + "sounds/blessing.mp3", 6200);
            audio->setDuration(std::string(prefix) + "sounds/shofar.mp3", 4100);
        }
        ZarvanePage* p = startUp();
        if (p == nullptr) {
            return nullptr;
        }
        s = &p->state();
        figures();
        return s;
    }

    // The figures the world's start-up makes for the quest, made here where the page has none
    // yet, with the page's own listeners.
    void figures() {
        bool done = false;
        std::string error;
        [](ZarvanePage::State* s, bool* done, std::string* error, Fig* fig) -> kit::Future<void> {
            try {
                using engine::Space;
                // Arguments of awaited calls are named: the compiler must copy them.
                engine::CreateActorOptions create;
                engine::SpriteOptions untinted;
                untinted.ambient = false;
                if (!s->rooms._priest) {
                    const std::string path = "assets/actors/priest/priest.glb";
                    s->rooms._priest = co_await engine::Actor::createActor(path, create);
                    Space::worldToLocalSurfaceObjHide(s->rooms._priest, -0.12, 1.3, 0, 3, 1);
                    Space::objTurn(s->rooms._priest, 90);
                    s->scene->add(s->rooms._priest);
                    s->quest.addPriestTrigger(s->rooms._priest);
                }
                if (!s->rooms._shofar) {
                    const std::string path = "assets/actors/shofar/shofar.glb";
                    s->rooms._shofar = co_await engine::Actor::createActor(path, create);
                    Space::worldToLocalSurfaceObjHide(s->rooms._shofar, 7.7, 1.8, 0, 3, 1);
                    Space::objTurn(s->rooms._shofar, 180);
                    s->scene->add(s->rooms._shofar);
                    s->quest.addShofarTrigger(s->rooms._shofar);
                }
                if (!s->rooms._shofar2) {
                    engine::CopyActorOptions copy;
                    s->rooms._shofar2 = co_await engine::Actor::copyActor(s->rooms._shofar, copy);
                    Space::worldToLocalSurfaceObjHide(s->rooms._shofar2, 7.7, 0.9, 0, 3, 1);
                    s->scene->add(s->rooms._shofar2);
                }
                if (!s->rooms._lightshofar) {
                    s->rooms._lightshofar =
                            std::make_shared<lib3d::SpotLight>(kit::Value(int64_t{0xffffff}));
                    Space::worldToLocalSurfaceObj(s->rooms._lightshofar, 7.7, 1.3, 2);
                    s->scene->add(s->rooms._lightshofar);
                }
                // The lights' clock, which the altar court's light brings along in the game.
                if (!engine::Light::clock()) {
                    engine::Light::clock() = std::make_shared<lib3d::Clock>();
                }
                if (!s->rooms._cow) {
                    const std::string path = "assets/actors/cow.glb";
                    s->rooms._cow = co_await engine::Actor::createActor(path, create);
                    Space::worldToLocalSurfaceObj(s->rooms._cow, 4.2, 1.9, 0);
                    s->scene->add(s->rooms._cow);
                }
                if (!s->rooms.roomB) {
                    s->rooms.roomB = engine::Room::createRoom(3.2, 1.26,
                                                              {.soundpath = "sounds/fire.mp3",
                                                               .volume = 0.2,
                                                               .randomsoundpath = "sounds/moo1.mp3",
                                                               .randomsoundgap = 60});
                    s->scene->add(s->rooms.roomB);
                    engine::Room::setDistanceTrigger(s->rooms.roomB, 5, 2.8, 1.88, -0.67);
                }
                if (!s->quest._fire) {
                    auto fire = std::make_shared<effects::VolumetricFire>(s->camera);
                    co_await fire->init();
                    Space::worldToLocalSurfaceObj(fire->mesh(), 3.29, 0.25, 0.3);
                    s->scene->add(fire->mesh());
                    s->quest._fire = fire;
                }
                // The summit's pieces: the page's own when it made them.
                for (const Obj& child : s->scene->children()) {
                    const kit::Value* path = child->extra().find("texturepath");
                    const std::string texture =
                            path != nullptr && path->isString() ? path->asString() : "";
                    const auto at = engine::Space::localToWorldObj(*child);
                    if (texture == "assets/textures/gabriel.png") {
                        fig->gabriel = child;
                    } else if (texture == "assets/textures/torah.png" &&
                               child->extra().contains("trigger")) {
                        fig->scroll = child;
                    } else if (child->children().size() == 20 && std::abs(at.x - 59.7) < 1e-6 &&
                               std::abs(at.y - 1.01) < 1e-6) {
                        fig->flares = child;
                    }
                }
                if (fig->gabriel && fig->scroll && fig->flares) {
                    *done = true;
                    co_return;
                }
                const std::string gabriel = "assets/textures/gabriel.png";
                fig->gabriel = co_await engine::Sprite::loadSprite(gabriel, 0.5, 0.4, untinted);
                Space::worldToLocalSurfaceObj(fig->gabriel, 59.2, 1.01, 5);
                fig->gabriel->visible = false;
                s->scene->add(fig->gabriel);
                fig->flares = co_await effects::Flares().createFlares();
                Space::worldToLocalSurfaceObj(fig->flares, 59.7, 1.01, 5);
                fig->flares->scale().set(0.05, 0.05, 0.05);
                fig->flares->visible = false;
                s->scene->add(fig->flares);
                const std::string torah = "assets/textures/torah.png";
                fig->scroll = co_await engine::Sprite::loadSprite(torah, 0.08, 0.08, untinted);
                Space::worldToLocalSurfaceObj(fig->scroll, 59.2, 1.01, 0.5);
                fig->scroll->visible = false;
                s->scene->add(fig->scroll);
                s->quest.addGabrielTrigger(fig->gabriel, fig->flares, fig->scroll);
                s->quest.addScrollTrigger(fig->scroll);
            } catch (const std::exception& e) {
                *error = e.what();
            }
            *done = true;
        }(s, &done, &error, &fig);
        ASSERT_TRUE(stepUntil([&done] { return done; }, 20000));
        ASSERT_EQ(error, "");
    }

    // Puts the camera at world (x, y) at eye height and lets a second of frames run, so that the
    // hide step and the triggers see it.
    void at(double x, double y, std::int64_t ms = 600) {
        engine::Space::worldToLocalSurfaceObj(s->camera, x, y, engine::Camera::cameraoffset());
        step(ms, 40);
        lastx = x;
        lasty = y;
    }
    // Far from every quest figure, walking out of the last figure's trigger first while it is
    // still shown (a hidden figure's trigger does not notice you leave).
    void away() {
        at(lastx + 2.5, lasty, 200);
        at(20, 20, 200);
    }
    double lastx = 20;
    double lasty = 20;

    // Long waits without drawing: while the application is not resumed the frame loop idles (and
    // tests no trigger); timers run as ever, and the timed moves and fades are brought up to date
    // after each wait.
    void quiet() { engine::System::appstate() = "inactive"; }
    void wait(std::int64_t ms) {
        step(ms, 500);
        engine::Space::update();
        engine::Light::update();
    }
    void resume() {
        engine::System::appstate() = "resumed";
        step(1100, 40);
    }

    std::optional<bool> stored(const std::string& key) {
        std::optional<bool> value;
        bool done = false;
        [](std::string key, std::optional<bool>* value, bool* done) -> kit::Future<void> {
            const std::optional<engine::Preference> none;
            const auto v = co_await engine::Persistence::get(key, none);
            if (v && std::holds_alternative<bool>(*v)) {
                *value = std::get<bool>(*v);
            }
            *done = true;
        }(key, &value, &done);
        EXPECT_TRUE(stepUntil([&done] { return done; }, 1000));
        return value;
    }

    // Pool and own players now playing the sound.
    int playing(const std::string& path) const {
        int n = 0;
        for (const auto& player : audio->players()) {
            if (player->source() == path && player->state() == platform::PlayerState::playing) {
                ++n;
            }
        }
        return n;
    }

    // Whether the last drawn UI frame shows an item with that tooltip or picture.
    bool shown(const std::string& what) {
        frame();
        for (const ui::InventoryItem& item : app->ui().inventory()) {
            if (item.tooltip == what || item.text == what) {
                return true;
            }
        }
        return false;
    }

    int speeches(const Obj& mob) const {
        const auto list = engine::Mob::speechlist();
        return static_cast<int>(std::count(list.begin(), list.end(), mob));
    }

    // The camera at `distance` from the fire's mesh (exactly, in all three axes), west of it, its
    // heading `offset` degrees off the bearing to the fire.
    void beforeFire(double distance, double offset) {
        const Obj mesh = s->quest._fire->mesh();
        // Coordinates that are exact in binary keep the distance exact.
        mesh->position().set(3.25, 0.5, -0.25);
        mesh->updateMatrixWorld(true);
        s->camera->position().set(3.25 - distance, 0.5, -0.25);
        s->camera->updateMatrixWorld(true);
        const double bearing = engine::Space::getAngleBetweensObjs(*s->camera, *mesh);
        engine::Camera::setTurn(bearing + offset);
        ASSERT_EQ(engine::Space::getDistanceBetweenObjs(*mesh, *s->camera), distance);
        ASSERT_EQ(std::abs(engine::Math::angleDifference(bearing, engine::Camera::turn())),
                  std::abs(offset));
    }

    struct Fig {
        Obj gabriel;
        Obj flares;
        Obj scroll;
    };

    ZarvanePage::State* s = nullptr;
    Fig fig;
};

// --- the blessing ---

TEST_F(QuestTest, BlessingInEveryStateSavesTheFlagWhenTheSoundEnds) {
    START_QUEST(kAway);
    struct Row {
        const char* name;
        bool hasprayer;
        bool canfly;
        Lines lines;
    };
    const Row rows[] = {
            {"first", false, false, kSix},
            {"again before the scroll", false, false, withFirst("Hello again friend", kSix)},
            {"holding the scroll", true, false,
             withFirst("Say your prayer at the perpetual flame!", kSix)},
            {"flying unlocked", true, true, kSix},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s->hasprayer = row.hasprayer;
        s->_canfly = row.canfly;
        const bool blessedBefore = s->priestblessing;
        away();
        const size_t before = linesStartingWith("priest in").size();
        const size_t completed = linesStartingWith("completed").size();
        at(-0.12, 1.3, 40);
        ASSERT_TRUE(stepUntil([&] { return linesStartingWith("priest in").size() > before; }, 2000,
                              40));
        // The horn blowers and their light leave the scene at once.
        EXPECT_EQ(s->rooms._shofar->parent(), nullptr);
        EXPECT_EQ(s->rooms._shofar2->parent(), nullptr);
        EXPECT_EQ(s->rooms._lightshofar->parent(), nullptr);
        EXPECT_EQ(s->quest.blessingplayer->source(), "sounds/blessing.mp3");
        EXPECT_DOUBLE_EQ(s->quest.blessingplayer->volume(), 0.2);
        // The sound lasts 6.2 s: nothing is completed before.
        quiet();
        step(6000, 500);
        EXPECT_EQ(s->priestblessing, blessedBefore);
        EXPECT_EQ(linesStartingWith("completed").size(), completed);
        ASSERT_TRUE(stepUntil(
                [&] { return linesStartingWith("completed").size() == completed + 1; }, 400, 20));
        EXPECT_TRUE(s->priestblessing);
        EXPECT_EQ(stored("priestblessing"), std::optional<bool>(true));
        EXPECT_TRUE(shown("Priest blessing"));
        // He speaks 2 s after the blessing ends.
        step(2100, 500);
        EXPECT_EQ(textList(*s->rooms._priest, "speech"), row.lines);
        EXPECT_EQ(s->rooms._priest->extra().find("speechwidth")->asDouble(), 300);
        EXPECT_EQ(s->rooms._priest->extra().find("speechz")->asDouble(), 100);
        resume();
    }
    // Gabriel brings the horn blowers back; their light stays away for good.
    away();
    at(59.2, 1.01);
    EXPECT_NE(s->rooms._shofar->parent(), nullptr);
    EXPECT_NE(s->rooms._shofar2->parent(), nullptr);
    EXPECT_EQ(s->rooms._lightshofar->parent(), nullptr);
}

TEST_F(QuestTest, NoBlessingStartsDuringAPrayer) {
    START_QUEST(kAway);
    s->praying = true;
    away();
    at(-0.12, 1.3, 1500);
    EXPECT_TRUE(linesStartingWith("priest in").empty());
    EXPECT_NE(s->rooms._shofar->parent(), nullptr);
}

// --- Gabriel and the scroll ---

TEST_F(QuestTest, GabrielStaysHiddenForAPlayerNotBlessed) {
    START_QUEST(kAway);
    away();
    const size_t triggers = linesStartingWith("trigger").size();
    at(59.2, 1.01, 1500);
    quiet();
    step(6500, 500);
    // His trigger is tested while he is hidden: it fires, and nothing happens.
    EXPECT_GT(linesStartingWith("trigger").size(), triggers);
    EXPECT_FALSE(fig.gabriel->visible);
    EXPECT_FALSE(fig.flares->visible);
    EXPECT_FALSE(fig.scroll->visible);
    EXPECT_FALSE(engine::You::state().immobile);
    EXPECT_EQ(speeches(fig.gabriel), 0);
}

TEST_F(QuestTest, GabrielSpeaksAndHandsOverTheScrollOnlyWhenItIsNotHeld) {
    START_QUEST(kAway);
    struct Row {
        bool hasprayer;
        size_t lines;
        std::int64_t walkMs;
        std::int64_t turnMs;
        bool scroll;
    };
    for (const Row& row : {Row{false, 5, 28000, 13000, true}, Row{true, 3, 18000, 3000, false}}) {
        SCOPED_TRACE(row.hasprayer ? "with the scroll" : "without the scroll");
        s->priestblessing = true;
        s->hasprayer = row.hasprayer;
        fig.scroll->visible = false;
        away();
        // At the edge of his trigger, away from the scroll's own spot.
        at(57.8, 1.01, 40);
        ASSERT_TRUE(stepUntil([this] { return fig.gabriel->visible; }, 1000, 40));
        // t counts from the appearance (seen within one frame of it).
        const std::int64_t t0 = clock->nowMicros() / 1000;
        const auto until = [&](std::int64_t ms) { wait(ms - (clock->nowMicros() / 1000 - t0)); };
        quiet();
        EXPECT_TRUE(fig.flares->visible);
        EXPECT_TRUE(engine::You::state().immobile);
        EXPECT_TRUE(engine::You::state().immobileturn);
        // Gabriel and the flares come down over 3 s.
        until(3200);
        EXPECT_NEAR(worldPos(*fig.gabriel).z - engine::Space::worldIntersectSurface(59.2, 1.01),
                    0.5, 1e-6);
        EXPECT_NEAR(worldPos(*fig.flares).z - engine::Space::worldIntersectSurface(59.7, 1.01), 0.8,
                    1e-6);
        // The message step comes 6 s after the appearance.
        const int before = speeches(fig.gabriel);
        until(5900);
        EXPECT_FALSE(fig.scroll->visible);
        until(6100);
        EXPECT_EQ(fig.scroll->visible, row.scroll);
        // The scroll glides over 2 s to the ground 0.5 before you, and waits there.
        until(8200);
        if (row.scroll) {
            const auto you = engine::You::getWorldPos();
            const auto scroll = worldPos(*fig.scroll);
            EXPECT_NEAR(std::hypot(scroll.x - you.x, scroll.y - you.y), 0.5, 0.01);
            EXPECT_TRUE(fig.scroll->visible);
            EXPECT_FALSE(s->hasprayer);
        }
        // Turning and walking come back timed from the message step; his lines start 8 s
        // after it, one every 5 s. The checks run in the order of their times.
        struct Check {
            std::int64_t at;
            std::function<void()> check;
        };
        const std::int64_t message = 6000;
        std::vector<Check> checks{
                {message + row.turnMs - 100,
                 [] { EXPECT_TRUE(engine::You::state().immobileturn); }},
                {message + row.turnMs + 100,
                 [] { EXPECT_FALSE(engine::You::state().immobileturn); }},
                {message + row.walkMs - 100, [] { EXPECT_TRUE(engine::You::state().immobile); }},
                {message + row.walkMs + 100, [] { EXPECT_FALSE(engine::You::state().immobile); }},
                {message + 8000 - 100, [&] { EXPECT_EQ(speeches(fig.gabriel), before); }},
                {message + 8000 + 100,
                 [&] {
                     EXPECT_EQ(speeches(fig.gabriel), before + 1);
                     EXPECT_EQ(textList(*fig.gabriel, "speech").size(), row.lines);
                 }},
        };
        std::sort(checks.begin(), checks.end(),
                  [](const Check& x, const Check& y) { return x.at < y.at; });
        for (const Check& c : checks) {
            SCOPED_TRACE(c.at);
            until(c.at);
            c.check();
        }
        resume();
    }
}

TEST_F(QuestTest, ASecondApproachDuringTheWaitSchedulesASecondMessage) {
    START_QUEST(kAway);
    s->priestblessing = true;
    s->hasprayer = true;
    away();
    at(59.2, 1.01, 600);
    at(59.2, 3.5, 600);
    at(59.2, 1.01, 600);
    quiet();
    step(6000 + 8000 + 500, 500);
    EXPECT_EQ(speeches(fig.gabriel), 2);
}

TEST_F(QuestTest, TheScrollIsTakenOnlyOnceShown) {
    START_QUEST(kAway);
    away();
    at(59.2, 1.01, 1000);
    EXPECT_FALSE(s->hasprayer);
    EXPECT_FALSE(shown("Say a prayer"));
    EXPECT_EQ(stored("hasprayer"), std::nullopt);
    // Shown while you stand on it: the next test of its trigger takes it.
    fig.scroll->visible = true;
    step(500, 40);
    EXPECT_TRUE(s->hasprayer);
    EXPECT_FALSE(fig.scroll->visible);
    EXPECT_EQ(stored("hasprayer"), std::optional<bool>(true));
    EXPECT_EQ(playing("sounds/bag.mp3"), 1);
    EXPECT_TRUE(shown("Say a prayer"));
}

TEST_F(QuestTest, TheHornBlowerRemindsOnlyAHolderOfTheScrollNotYetFlying) {
    START_QUEST(kAway);
    struct Row {
        bool hasprayer, praying, canfly, speaks;
    };
    for (const Row& row : {Row{false, false, false, false}, Row{true, true, false, false},
                           Row{true, false, true, false}, Row{true, false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << row.hasprayer << row.praying << row.canfly);
        s->hasprayer = row.hasprayer;
        s->praying = row.praying;
        s->_canfly = row.canfly;
        s->rooms._shofar->extra().erase("speech");
        away();
        at(7.7, 1.8);
        EXPECT_EQ(textList(*s->rooms._shofar, "speech"),
                  row.speaks ? Lines{"Say the prayer at the eternal flame"} : Lines{});
    }
}

// --- the prayer ---

TEST_F(QuestTest, ThePrayerCountsOnlyCloserThan2AndLessThan90DegreesOff) {
    START_QUEST(kAway);
    // Not blessed: the sound and nothing else, and a second press the same.
    for (int press = 1; press <= 2; ++press) {
        beforeFire(1.0, 0);
        s->quest.prayer();
        EXPECT_FALSE(s->praying);
        step(100, 20);
        EXPECT_EQ(playing("sounds/pray5.mp3"), press);
    }
    s->priestblessing = true;
    struct Row {
        double distance;
        double offset;
        bool counts;
    };
    for (const Row& row : {Row{2, 0, false}, Row{1.5, 90, false}, Row{1.5, -90, false},
                           Row{1.99, 0, true}, Row{1.0, 89, true}}) {
        SCOPED_TRACE(::testing::Message() << "d " << row.distance << " off " << row.offset);
        s->praying = false;
        beforeFire(row.distance, row.offset);
        s->quest.prayer();
        EXPECT_EQ(s->praying, row.counts);
        step(100, 20);
    }
    // The last success holds: during its 4 s and afterwards the button does nothing, not even
    // the sound.
    const int sounds = playing("sounds/pray5.mp3");
    const size_t prayers = linesStartingWith("prayer").size();
    s->quest.prayer();
    step(100, 20);
    EXPECT_EQ(linesStartingWith("prayer").size(), prayers);
    EXPECT_EQ(playing("sounds/pray5.mp3"), sounds);
    EXPECT_TRUE(s->praying);
}

// --- the ark's return ---

TEST_F(QuestTest, TheArkReturnsInFourTimedSteps) {
    START_QUEST(kAway);
    s->priestblessing = true;
    s->hasprayer = true;
    // A citizen with chatter, to hear the news.
    const Obj citizen = s->rooms._shofar2;
    engine::Mob::setChatter(citizen, {"hello"}, 200, 90);
    ASSERT_NO_FATAL_FAILURE(beforeFire(1.0, 0));
    s->quest.prayer();
    ASSERT_TRUE(s->praying);
    quiet();
    const std::int64_t t0 = clock->nowMicros() / 1000;
    const auto t = [&]() -> std::int64_t { return clock->nowMicros() / 1000 - t0; };

    // t = 4 s: the ark, the angels, the flares and the light; you stand still.
    wait(3900);
    EXPECT_TRUE(linesStartingWith("ark add").empty());
    ASSERT_TRUE(stepUntil([&] { return !linesStartingWith("ark add").empty(); }, 200, 20));
    EXPECT_TRUE(engine::You::state().immobile);
    EXPECT_TRUE(engine::You::state().immobileturn);
    EXPECT_FALSE(engine::BaseObject::inTriggers(*s->rooms._priest));
    // The ark: the scene's child holding the model's "Ark" mesh.
    Obj ark;
    ASSERT_TRUE(stepUntil(
            [&] {
                for (const Obj& child : s->scene->children()) {
                    child->traverse([&](lib3d::Object3D& node) {
                        if (node.name == "Ark") {
                            ark = child;
                        }
                    });
                }
                return ark != nullptr;
            },
            5000, 20));
    EXPECT_DOUBLE_EQ(ark->scale().x, 0.1);
    const auto ground = engine::Space::worldIntersectSurface(3.23, 0.51);
    EXPECT_NEAR(worldPos(*ark).x, 3.23, 1e-6);
    EXPECT_NEAR(worldPos(*ark).y, 0.51, 1e-6);
    lib3d::Material* material = nullptr;
    ark->traverse([&material](lib3d::Object3D& node) {
        if (material == nullptr && node.isMesh()) {
            material = node.material.get<lib3d::Material>().get();
        }
    });
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->emissive->getHex(), 0x665600);
    EXPECT_EQ(material->metalness, 1);
    EXPECT_EQ(material->roughness, 0.5);
    // The ark glides down from height 1 to 0 over 6 s.
    wait(7000 - t());
    EXPECT_NEAR(worldPos(*ark).z - ground, 0.5, 0.05);
    // The angels glide from height 2 to 0.55 over 8 s; their copy, four times as large, stays
    // at 7. The new flares glide from 2 to 0.2 over 8 s.
    Obj angels, host, flares;
    for (const Obj& child : s->scene->children()) {
        const kit::Value* path = child->extra().find("texturepath");
        if (path != nullptr && path->isString() &&
            path->asString() == "assets/textures/angels.png") {
            angels = child;
        }
        if (std::abs(worldPos(*child).x - 3.23) < 1e-6 && child->children().size() == 20) {
            flares = child;
        }
    }
    ASSERT_NE(angels, nullptr);
    ASSERT_NE(flares, nullptr);
    for (const Obj& child : s->scene->children()) {
        if (child != angels && !child->children().empty() &&
            child->children().front()->material.isObject() &&
            child->children().front()->material.get<lib3d::Material>() ==
                    angels->children().front()->material.get<lib3d::Material>()) {
            host = child;
        }
    }
    ASSERT_NE(host, nullptr);
    EXPECT_NEAR(worldPos(*angels).z - ground, 2 - 1.45 * 3 / 8, 0.03);
    EXPECT_NEAR(worldPos(*flares).z - ground, 2 - 1.8 * 3 / 8, 0.03);
    EXPECT_NEAR(worldPos(*host).z - ground, 7, 1e-6);
    EXPECT_DOUBLE_EQ(host->scale().x, 4);
    EXPECT_DOUBLE_EQ(host->scale().y, 4);
    EXPECT_DOUBLE_EQ(flares->scale().x, 0.1);
    std::shared_ptr<lib3d::Light> spot;
    for (const Obj& child : s->scene->children()) {
        if (auto light = std::dynamic_pointer_cast<lib3d::SpotLight>(child);
            light && light->target == ark) {
            spot = light;
        }
    }
    ASSERT_NE(spot, nullptr);
    EXPECT_NEAR(spot->intensity, 0.5, 0.05);
    EXPECT_EQ(s->rooms._shofar->parent(), s->scene.get());
    EXPECT_EQ(s->rooms._shofar2->parent(), s->scene.get());

    // t = 12 s: the cow leaves, the court's random moo stops.
    wait(11900 - t());
    EXPECT_NE(s->rooms._cow->parent(), nullptr);
    EXPECT_NEAR(worldPos(*ark).z - ground, 0, 1e-6);
    EXPECT_NEAR(spot->intensity, 1, 1e-9);
    wait(300);
    EXPECT_EQ(s->rooms._cow->parent(), nullptr);
    EXPECT_NEAR(worldPos(*angels).z - ground, 0.55, 1e-6);
    EXPECT_NEAR(worldPos(*flares).z - ground, 0.2, 1e-6);
    EXPECT_FALSE(s->rooms.roomB->extra().contains("backgroundrandomsoundgap"));
    EXPECT_EQ(playing("sounds/angels.mp3"), 1);

    // t = 16 s: the priest comes out, the horns are raised.
    wait(15900 - t());
    EXPECT_TRUE(engine::Space::inHide(*s->rooms._priest));
    wait(300);
    EXPECT_FALSE(engine::Space::inHide(*s->rooms._priest));
    EXPECT_TRUE(s->rooms._priest->visible);
    // He walks from (1.91, 1.26) towards (2.69, 0.85) at 0.2 a second; the horns go up.
    EXPECT_TRUE(engine::Space::inLerp(*s->rooms._priest));
    EXPECT_TRUE(active(s->rooms._shofar, "armsup"));
    EXPECT_TRUE(active(s->rooms._shofar2, "armsup"));
    wait(1000);
    const auto walked = worldPos(*s->rooms._priest);
    EXPECT_NEAR(std::hypot(walked.x - 1.91, walked.y - 1.26), 0.2 * (t() - 16000) / 1000.0, 0.02);
    // His arms go up 4 s into the step, "Hallelujah" 7 s into it.
    wait(20100 - t());
    EXPECT_TRUE(active(s->rooms._priest, "armsup"));
    wait(23100 - t());
    EXPECT_EQ(textList(*s->rooms._priest, "speech"), Lines{"Hallelujah"});

    // t = 38 s: the celebration; flying unlocked.
    wait(37900 - t());
    EXPECT_FALSE(s->_canfly);
    EXPECT_FALSE(shown("icons/wings.png"));
    wait(300);
    EXPECT_TRUE(s->_canfly);
    EXPECT_TRUE(shown("icons/wings.png"));
    EXPECT_EQ(stored("canfly"), std::optional<bool>(true));
    EXPECT_EQ(textList(*s->rooms._priest, "speech"),
              (Lines{"Thank you", "Now that the ark has returned", "our enemies will be defeated",
                     "Israel thanks you", "God blesses those that love Israel",
                     "God blesses those that help Israel", "in its hour of need"}));
    for (const Obj& mob : engine::Mob::chatterlist()) {
        EXPECT_EQ(textList(*mob, "chatter").size(), 6u);
        EXPECT_EQ(textList(*mob, "chatter")[0], "Did you hear, the ark has been found!");
        EXPECT_EQ(engine::Space::faceTarget(*mob), s->camera);
    }
    const Lines guide = textList(*s->rooms.roomB, "guide");
    ASSERT_EQ(guide.size(), 11u);
    EXPECT_EQ(guide[0], "Hallelujah, the ark is back!");
    EXPECT_EQ(engine::Space::faceTarget(*s->rooms._shofar), s->camera);
    EXPECT_EQ(engine::Space::faceTarget(*s->rooms._priest), s->camera);
    // Turning comes back at 48 s, walking at 58 s.
    wait(47900 - t());
    EXPECT_TRUE(engine::You::state().immobileturn);
    wait(300);
    EXPECT_FALSE(engine::You::state().immobileturn);
    wait(57900 - t());
    EXPECT_TRUE(engine::You::state().immobile);
    wait(300);
    EXPECT_FALSE(engine::You::state().immobile);
    // The prayer stays shut off for the rest of the run.
    EXPECT_TRUE(s->praying);
}

// --- the fanfare ---

TEST_F(QuestTest, TheFanfareRaisesBlowsAndLowersTheHornsUnlessOnline) {
    START_QUEST(kAway);
    quiet();
    for (const int online : {0, 3}) {
        SCOPED_TRACE(online);
        engine::You::state().onlinestate = online;
        const int blown = playing("sounds/shofar.mp3");
        // Each row starts from still figures (no mixer runs while quiet).
        engine::Actor::getActorMixer(s->rooms._shofar)->stopAllAction();
        engine::Actor::getActorMixer(s->rooms._shofar2)->stopAllAction();
        s->quest.animateShofar();
        step(40, 20);
        EXPECT_TRUE(active(s->rooms._shofar, "armsup"));
        EXPECT_TRUE(active(s->rooms._shofar2, "armsup"));
        step(1860, 20);
        EXPECT_EQ(playing("sounds/shofar.mp3"), blown);
        step(200, 20);
        EXPECT_EQ(playing("sounds/shofar.mp3"), blown + 1);
        const auto horndown = [&] { return active(s->rooms._shofar, "horndown"); };
        // 4.1 s after the sound (6.1 s in) the horns come down, while offline.
        step(3900, 20);
        EXPECT_FALSE(horndown());
        step(300, 20);
        EXPECT_EQ(horndown(), online == 0);
        step(3000, 500);
    }
}

TEST_F(QuestTest, TheHornsGreetOnlyAStartBesideTheEastCourt) {
    // The first run starts beside it.
    START_QUEST("{}");
    EXPECT_TRUE(printed("animating shofar"));
    EXPECT_TRUE(stepUntil([this] { return playing("sounds/shofar.mp3") == 1; }, 3000, 40));
    TearDown();
    START_QUEST(kAway);
    EXPECT_FALSE(printed("animating shofar"));
    step(3000, 500);
    EXPECT_EQ(playing("sounds/shofar.mp3"), 0);
}

// --- without sound lengths; without the ark ---

TEST_F(QuestTest, AMutedPlayerIsBlessedAfter6s) {
    START_QUEST(R"({"mute": true, "posx": 20.5, "posy": 20.5})");
    ASSERT_TRUE(engine::Sound::muted());
    away();
    at(-0.12, 1.3, 40);
    ASSERT_TRUE(stepUntil([&] { return !linesStartingWith("priest in").empty(); }, 2000, 40));
    quiet();
    step(5700, 500);
    EXPECT_FALSE(s->priestblessing);
    ASSERT_TRUE(stepUntil([this] { return s->priestblessing; }, 600, 20));
    EXPECT_EQ(stored("priestblessing"), std::optional<bool>(true));
}

TEST_F(QuestTest, WithoutALengthTheStepsUseTheRememberedOneElseTheirDefaults) {
    START_QUEST(kAway);
    quiet();
    // A player that cannot tell the shofar's length, and one remembered from an earlier play.
    for (const auto& [remembered, ms] : std::vector<std::pair<std::optional<int64_t>, int64_t>>{
                 {std::nullopt, 4000}, {5300, 5300}}) {
        SCOPED_TRACE(ms);
        engine::World::current().state.sound.durations.erase("sounds/shofar.mp3");
        engine::Sound::setMute(false);
        if (remembered) {
            audio->setDuration("sounds/shofar.mp3", *remembered);
            bool done = false;
            [](bool* done) -> kit::Future<void> {
                std::optional<std::string> path = "sounds/shofar.mp3";
                engine::PlayOptions options;
                co_await engine::Sound::play(path, options);
                *done = true;
            }(&done);
            ASSERT_TRUE(stepUntil([&] { return done; }, 1000));
        }
        // Muted now: the play gives no length.
        engine::Sound::setMute(true);
        s->quest.animateShofar();
        const auto horndown = [&] { return active(s->rooms._shofar, "horndown"); };
        step(2000 + ms - 200, 20);
        EXPECT_FALSE(horndown());
        step(400, 20);
        EXPECT_TRUE(horndown());
        step(3000, 500);
    }
}

TEST_F(QuestTest, AMissingArkModelFreesThePlayerAndNamesTheModel) {
    // A copy of the built bundle without the ark's model.
    const char* built = std::getenv("ZARVANE_BUNDLE_DIR");
    if (built == nullptr || !fs::exists(fs::path(built) / "MANIFEST")) {
        GTEST_SKIP() << "no built bundle (ZARVANE_BUNDLE_DIR)";
    }
    const fs::path farm =
            fs::temp_directory_path() / ("zarvane-noark-" + std::to_string(::getpid()));
    fs::remove_all(farm);
    struct Remove {
        fs::path path;
        ~Remove() { fs::remove_all(path); }
    } remove{farm};
    const fs::path missing = fs::path("assets/models/ark/ark.glb");
    std::function<void(const fs::path&)> copy = [&](const fs::path& rel) {
        fs::create_directories(farm / rel);
        for (const auto& entry : fs::directory_iterator(fs::path(built) / rel)) {
            const fs::path sub = rel / entry.path().filename();
            if (sub == missing) {
                continue;
            }
            if (entry.is_directory()) {
                copy(sub);
            } else {
                fs::copy_file(entry.path(), farm / sub);
            }
        }
    };
    copy("");
    const std::string saved = built;
    setenv("ZARVANE_BUNDLE_DIR", farm.c_str(), 1);
    up(R"({"priestblessing": true, "hasprayer": true, "posx": 20.5, "posy": 20.5})");
    setenv("ZARVANE_BUNDLE_DIR", saved.c_str(), 1);
    if (IsSkipped()) {
        return;
    }
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->priestblessing);
    ASSERT_NO_FATAL_FAILURE(beforeFire(1.0, 0));
    s->quest.prayer();
    quiet();
    const size_t before = lines().size();
    step(4500, 500);
    std::vector<std::string> named;
    for (size_t i = before; i < lines().size(); ++i) {
        if (lines()[i].find("assets/models/ark/ark.glb") != std::string::npos &&
            lines()[i].rfind("the ark's return stopped", 0) == 0) {
            named.push_back(lines()[i]);
        }
    }
    EXPECT_EQ(named.size(), 1u);
    EXPECT_FALSE(engine::You::state().immobile);
    EXPECT_FALSE(engine::You::state().immobileturn);
    // Nothing further: no cow leaves, no flag changes.
    step(40000, 1000);
    EXPECT_NE(s->rooms._cow->parent(), nullptr);
    EXPECT_FALSE(s->_canfly);
    EXPECT_TRUE(s->priestblessing);
    EXPECT_TRUE(s->hasprayer);
}

// --- the page's lifetime ---

TEST_F(QuestTest, AStepPendingWhenThePageIsLeftRunsNothing) {
    START_QUEST(kAway);
    away();
    at(-0.12, 1.3, 40);
    ASSERT_TRUE(stepUntil([&] { return !linesStartingWith("priest in").empty(); }, 2000, 40));
    // Leave before the blessing completes.
    app->navigator().clear();
    step(8000, 40);
    EXPECT_EQ(stored("priestblessing"), std::nullopt);
    EXPECT_FALSE(printed("completed"));
}

} // namespace
} // namespace app::test
