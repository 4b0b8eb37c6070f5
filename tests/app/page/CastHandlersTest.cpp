// The cast's trigger handlers on the fake clock: a seller turning and talking, both patrols, the
// cow, the dog's two visits, the cat, mounting the horse twice; nothing while the page is not
// mounted; and the random-walking citizens over 200 seeded calls.
#include "Skins.h"
#include "WorldFixture.h"
#include "app/page/Cast.h"
#include "engine/Actor.h"
#include "engine/Math.h"
#include "engine/Mob.h"
#include "engine/Sound.h"
#include "engine/Trigger.h"
#include "engine/You.h"
#include "lib3d/core/Object3D.h"

#include <algorithm>
#include <deque>

namespace app::page::test {
namespace {

class CastHandlersTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        context.scene = scene;
        context.link = link;
        context.ride = {&clopcreated, &clop, &riding, 5.0};
        moveTo(90, 90);
    }

    // The figure of the row made and set up; an actor from the bundle when `load`, else a plain
    // node.
    Obj figure(size_t row, bool load) {
        Obj made;
        if (load) {
            made = await(makeFigure(kCast[row], context));
        } else {
            made = std::make_shared<lib3d::Object3D>();
        }
        setUpFigure(made, kCast[row], context);
        scene->updateMatrixWorld(true);
        return made;
    }

    // Random draws from this list first, then 0.5.
    void script(std::initializer_list<double> draws) {
        queue.assign(draws);
        engine::World::current().setRandomSource([this] {
            if (queue.empty()) {
                return 0.5;
            }
            const double d = queue.front();
            queue.pop_front();
            return d;
        });
    }

    // The sources the fake players were given, in order of the players.
    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (const auto& player : audio->players()) {
            out.push_back(player->source());
        }
        return out;
    }
    bool played(const std::string& path) const {
        const auto all = sources();
        return std::find(all.begin(), all.end(), path) != all.end();
    }
    bool printed(const std::string& line) const { return console.contains(line); }

    CastContext context;
    bool clopcreated = false;
    engine::PlayerPtr clop;
    bool riding = false;
    std::deque<double> queue;
};

TEST_F(CastHandlersTest, ASellerTurnsToThePlayerAndTalksWhileNear) {
    Obj seller = std::make_shared<lib3d::Object3D>();
    engine::Space::worldToLocalSurfaceObj(seller, 5, 5, 0);
    scene->add(seller);
    scene->updateMatrixWorld(true);
    engine::Mob::setInitTurn(seller, 90);
    setActorChatter(seller, {"one", "two"}, link);
    const auto due = [&] { return seller->extra().find("nextchatter")->asDouble(); };
    EXPECT_EQ(due(), -1);
    EXPECT_EQ(seller->extra().find("chatterwidth")->asDouble(), 400);
    EXPECT_EQ(seller->extra().find("chatterz")->asDouble(), 100);
    EXPECT_EQ(seller->extra().find("chatterscale")->asDouble(), 0.3);

    moveTo(5.9, 5);
    EXPECT_EQ(engine::Space::faceTarget(*seller), camera);
    // The first line 5 s plus up to 20 s from now.
    const double now = static_cast<double>(engine::World::current().wallMicros() / 1000);
    EXPECT_GE(due(), now + 5000);
    EXPECT_LE(due(), now + 25000);

    moveTo(6.1, 5);
    EXPECT_EQ(due(), -1);
    EXPECT_EQ(engine::Space::faceTarget(*seller), nullptr);
    EXPECT_FALSE(seller->extra().contains("namesprite"));
    EXPECT_TRUE(engine::Space::inTurnLerp(*seller));
    EXPECT_DOUBLE_EQ(engine::Math::standardAngle(seller->extra().find("lerpfinalturn")->asDouble()),
                     90);

    // Not mounted: nothing.
    mounted = false;
    moveTo(5, 5);
    EXPECT_EQ(due(), -1);
    EXPECT_EQ(engine::Space::faceTarget(*seller), nullptr);
}

TEST_F(CastHandlersTest, PetersPatrolCopyAndTheSouthPatrol) {
    if (!requireBundle()) {
        GTEST_SKIP() << "no built bundle";
    }
    context.guard = figure(kPeter, true);
    Obj east = figure(kPeterPatrol, true);
    Obj south = figure(kSouthPatrol, true);
    // The east copy stands shown until the player first leaves its square; the south one waits
    // hidden.
    EXPECT_TRUE(east->visible);
    EXPECT_FALSE(south->visible);

    moveTo(9.6, 1.8);
    EXPECT_TRUE(east->visible);
    EXPECT_TRUE(east->extra().contains("movetoid"));
    moveTo(90, 90);
    EXPECT_TRUE(printed("outsidemoveto"));
    EXPECT_FALSE(east->visible);
    // Its trigger fires while it is hidden.
    moveTo(9.6, 1.8 + 2.9);
    EXPECT_TRUE(east->visible);

    console.clear();
    moveTo(-5.77 + 4.9, -13.42);
    EXPECT_TRUE(south->visible);
    EXPECT_TRUE(south->extra().contains("movetoid"));
    moveTo(90, 90);
    EXPECT_FALSE(south->visible);
    EXPECT_EQ(console.count("outsidemoveto"), 1);
}

TEST_F(CastHandlersTest, TheCowMoos) {
    Obj cow = figure(kCow, false);
    // n = 2 (the draw 0.5 of three), after 0.2 x 10 s.
    script({0.5, 0.2});
    moveTo(3, 2.4 + 0.9);
    EXPECT_TRUE(printed("in cow"));
    advance(1900);
    EXPECT_FALSE(played("sounds/moo2.mp3"));
    advance(200);
    EXPECT_TRUE(played("sounds/moo2.mp3"));
}

TEST_F(CastHandlersTest, TheDogTwiceStartsTwoSequences) {
    if (!requireBundle()) {
        GTEST_SKIP() << "no built bundle";
    }
    Obj woman = std::make_shared<lib3d::Object3D>();
    scene->add(woman);
    context.person = woman;
    Obj dog = figure(kDog, true);
    ASSERT_NE(engine::Actor::getAnimationByName(dog, "urinate"), nullptr);
    const auto speech = [&] { return woman->extra().find("speech"); };
    const auto chatter = [&] { return woman->extra().find("chatter"); };

    // First visit: the bark after 2.5 s, r = 0.1: speech at 6 s, chatter at 23 s.
    script({0.5, 0.1});
    moveTo(-8.14, -19.86 + 1.5);
    // Second visit 1 s later: r = 0.5: speech at 1 + 18 s, chatter at 1 + 35 s.
    advance(500);
    moveTo(90, 90);
    advance(500);
    script({0.0, 0.5});
    moveTo(-8.14, -19.86 + 1.5);
    EXPECT_EQ(speech(), nullptr);
    advance(1600);
    EXPECT_TRUE(played("sounds/bark.mp3"));
    advance(5900 - 2600);
    EXPECT_EQ(speech(), nullptr);
    advance(200);
    ASSERT_NE(speech(), nullptr);
    EXPECT_EQ(woman->extra().find("speechwidth")->asDouble(), 300);
    EXPECT_EQ(woman->extra().find("speechz")->asDouble(), 80);
    EXPECT_EQ(chatter(), nullptr);
    // The first sequence's chatter at 23 s.
    advance(22900 - 6100);
    EXPECT_EQ(chatter(), nullptr);
    advance(200);
    ASSERT_NE(chatter(), nullptr);
    EXPECT_EQ(chatter()->asList().size(), kWomanChatter.size());
    EXPECT_EQ(woman->extra().find("chatterz")->asDouble(), 70);
    // The second's replaces it at 36 s: its first line is due from then on.
    const auto due = [&] { return woman->extra().find("nextchatter")->asDouble(); };
    const double first = due();
    advance(36100 - 23100);
    const double now = static_cast<double>(engine::World::current().wallMicros() / 1000);
    EXPECT_NE(due(), first);
    EXPECT_GE(due(), now - 100 + 5000);
}

TEST_F(CastHandlersTest, TheCatMeowsAndWalks) {
    if (!requireBundle()) {
        GTEST_SKIP() << "no built bundle";
    }
    Obj cat = figure(kCat, true);
    script({0.4});
    moveTo(-15.04 + 2.9, 6.73);
    EXPECT_TRUE(cat->extra().contains("randomwalkinitpos"));
    advance(1900);
    EXPECT_FALSE(played("sounds/meow.mp3"));
    advance(200);
    EXPECT_TRUE(played("sounds/meow.mp3"));
}

TEST_F(CastHandlersTest, MountingTheHorseTwiceTakesOnePlayer) {
    Obj horse = figure(kHorse, false);
    engine::You::state().speed = 3;
    moveTo(12.67, 5.22 + 0.4);
    EXPECT_TRUE(riding);
    EXPECT_TRUE(clopcreated);
    ASSERT_NE(clop, nullptr);
    EXPECT_EQ(engine::You::state().speed, 5.0);
    EXPECT_EQ(rebuilds, 1);
    const engine::PlayerPtr first = clop;
    // The neigh at once (on the free hoof player, whose loop starts 2 s later).
    EXPECT_EQ(clop->source(), "sounds/horse.mp3");
    advance(2100);
    EXPECT_EQ(clop->source(), "sounds/horseclop.mp3");
    EXPECT_EQ(clop->state(), platform::PlayerState::playing);

    // Leaving does nothing; a second mount reuses the player.
    riding = false;
    moveTo(90, 90);
    EXPECT_FALSE(riding);
    const size_t players = audio->players().size();
    moveTo(12.67, 5.22 + 0.4);
    EXPECT_TRUE(riding);
    EXPECT_EQ(clop, first);
    advance(2100);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_LE(audio->players().size(), players + 1);

    // Not mounted: nothing.
    riding = false;
    mounted = false;
    moveTo(90, 90);
    moveTo(12.67, 5.22 + 0.4);
    EXPECT_FALSE(riding);
}

TEST_F(CastHandlersTest, CitizensTwoPerCallHiddenAtOneSpot) {
    if (!requireBundle()) {
        GTEST_SKIP() << "no built bundle";
    }
    Obj tmpl = await(engine::Actor::createActor("assets/actors/citizen/citizen.glb",
                                                {.randomduration = std::nullopt,
                                                 .shareanimations = nullptr,
                                                 .texture = std::nullopt,
                                                 .z = 38}));
    Skins skins;
    skins.load([this](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            advance(10);
        }
        return done();
    });
    const size_t before = scene->children().size();
    constexpr int kCalls = 200;
    int female = 0;
    for (int i = 0; i < kCalls; ++i) {
        const double x = -50 + 0.4 * (i % 100);
        const double y = -50 - 0.4 * (i / 100);
        await(createCitizens(scene, tmpl, x, y, 1, std::nullopt, false, link));
        ASSERT_EQ(scene->children().size(), before + 2 * (i + 1));
        for (size_t k = scene->children().size() - 2; k < scene->children().size(); ++k) {
            const Obj& c = scene->children()[k];
            EXPECT_FALSE(c->visible);
            EXPECT_NEAR(c->position().x, x, 1e-9);
            EXPECT_NEAR(c->position().z, -y, 1e-9);
            EXPECT_EQ(c->scale().x, kActorSize);
            const std::string skin = skins.of(*c);
            EXPECT_EQ(skin.rfind("assets/actors/citizen/bodyc", 0), 0u) << skin;
            female += skin.find("bodycf") != std::string::npos ? 1 : 0;
        }
    }
    // About half: 400 draws of one half, within four standard deviations (10).
    EXPECT_GE(female, 160);
    EXPECT_LE(female, 240);

    // A call's pair shows and walks within 4, hides beyond it.
    const Obj& last = scene->children().back();
    moveTo(-50 + 0.4 * 99 + 3.9, -50.4);
    EXPECT_TRUE(last->visible);
    EXPECT_TRUE(last->extra().contains("randomwalkinitpos"));
    moveTo(90, 90);
    EXPECT_FALSE(last->visible);

    // Guards wear soldier skins only.
    for (int i = 0; i < 10; ++i) {
        await(createCitizens(scene, tmpl, 60, 60, 1, std::vector<std::string>{"a", "b"}, true,
                             link));
    }
    for (size_t k = scene->children().size() - 20; k < scene->children().size(); ++k) {
        const Obj& c = scene->children()[k];
        EXPECT_EQ(skins.of(*c).rfind("assets/actors/soldier/bodys", 0), 0u);
        EXPECT_EQ(c->extra().find("chatter")->asList().size(), 2u);
    }
}

} // namespace
} // namespace app::page::test
