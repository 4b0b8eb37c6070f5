// The engine context's lifetime: delays and their bookkeeping, dispose, reset, weak registries and
// the updateables list.
#include "EngineFixture.h"
#include "engine/BaseObject.h"
#include "engine/Math.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/Texture.h"
#include "engine/Time.h"
#include "engine/Updateable.h"
#include "lib3d/lights/Light.h"

#include <limits>
#include <string>
#include <vector>

namespace engine::testing {
namespace {

// Exercises the state behind World::current(): timers started with runLater, the registries of
// running changes on objects, and the list of updateables, and what dispose and reset do to each.
// Tests move time with advance, in milliseconds, and then call the update functions themselves, as
// timers fire from the loop but registries are only walked by update. dispose clears running work
// but keeps the loop, whereas reset also drops the loop and restores start values. Recorder writes
// each update call into a log owned by the test.
class Recorder : public Updateable {
public:
    Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void update(double delta, double elapsed) override {
        // std::to_string prints six decimals, so update(0.5, 2) on "fire" logs "fire 0.500000
        // 2.000000".
        log_.push_back(name_ + " " + std::to_string(delta) + " " + std::to_string(elapsed));
    }

private:
    // Held by reference: the log must outlive any later update call that can still reach this
    // object.
    std::vector<std::string>& log_;
    std::string name_;
};

class Lifetime : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        initFlatGround();
    }
};

TEST(EngineDelays, SecondsBecomeCheckedClampedMilliseconds) {
    struct Row {
        double seconds;
        int64_t ms;
    };
    // Rounding is to the nearest millisecond: 0.0004 s is 0.4 ms and gives 0, 0.0006 s is 0.6 ms
    // and gives 1. Negative values and NaN become 0, and anything too large stops at 2147483647,
    // the largest signed 32-bit value.
    const Row rows[] = {{1.5, 1500},
                        {0, 0},
                        {-3, 0},
                        {0.0004, 0},
                        {0.0006, 1},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {1e300, 2147483647},
                        {std::numeric_limits<double>::infinity(), 2147483647},
                        {-std::numeric_limits<double>::infinity(), 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(delayMilliseconds(r.seconds), r.ms);
    }
}

TEST_F(Lifetime, TimersRegisterOnceAndLeaveWhenFired) {
    auto obj = std::make_shared<lib3d::Object3D>();
    std::vector<int> fired;
    auto first = BaseObject::runLater(obj, 1, [&](const auto&) { fired.push_back(1); });
    BaseObject::runLater(obj, 2, [&](const auto&) { fired.push_back(2); });
    // runLater has already registered this timer, so adding it again must change nothing: the list
    // below holds two entries, not three.
    BaseObject::addTimer(obj, first);
    // Each pending timer is tracked twice, in the object's "timers" list and in the world's count,
    // and both must shrink when it fires.
    EXPECT_EQ(obj->extra().find("timers")->asList().size(), 2u);
    EXPECT_EQ(World::current().activeTimerCount(), 2);
    advance(1000);
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_EQ(obj->extra().find("timers")->asList().size(), 1u);
    advance(1000);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    // The list itself stays in extra once the last timer has fired; only its entries go.
    EXPECT_TRUE(obj->extra().find("timers")->asList().empty());
    EXPECT_EQ(World::current().activeTimerCount(), 0);
    // An enormous delay is clamped, not overflowed: it is still pending a day later.
    BaseObject::runLater(obj, 1e300, [&](const auto&) { fired.push_back(3); });
    // This is one day in milliseconds. The clamped delay of 2147483647 ms is nearly 25 days, so
    // the timer is still waiting.
    advance(86'400'000);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(World::current().activeTimerCount(), 1);
}

// Starts one of each kind of running work, disposes, and then lets time pass to show that nothing
// comes back.
TEST_F(Lifetime, DisposeCancelsEveryTimerAndEmptiesTheRegistries) {
    auto obj = std::make_shared<lib3d::Object3D>();
    auto target = std::make_shared<lib3d::Object3D>();
    auto faded = mesh();
    std::vector<std::string> log;
    Updateables::add(std::make_shared<Recorder>(log, "fire"));
    // The trailing 1.0 is a delay in seconds, as is the 2.0 in the next call. These two are the
    // pending timers counted below; the other calls enter registries at once.
    Space::worldToLocalSurfaceObjLerp(obj, 4, 0, 0, 1, 1.0);
    Space::faceObjectLerp(obj, target, 1, 2.0);
    Space::objTurnLerp(target, 90, 5);
    Space::worldToLocalSurfaceObjHide(faded, 0, 0, 0, 10);
    Space::faceObjectAlways(faded, target);
    Texture::opacityLerp(faded, 3);
    System::running() = true;
    EXPECT_EQ(World::current().activeTimerCount(), 2);

    World::current().dispose();
    EXPECT_EQ(World::current().activeTimerCount(), 0);
    // The loop's own count is checked too: timers must be cancelled there and not merely forgotten
    // by the world.
    EXPECT_EQ(loop->activeTimerCount(), 0);
    EXPECT_FALSE(Space::inTurnLerp(*target) || Space::inHide(*faded) || Texture::inLerp(*faded));
    EXPECT_EQ(Space::faceTarget(*faded), nullptr);
    EXPECT_TRUE(Updateables::updateables().empty());
    EXPECT_TRUE(Space::surfaces().empty());
    EXPECT_EQ(Camera::camera(), nullptr);
    // The page's lifecycle fields and the loop stay.
    EXPECT_TRUE(System::running());
    EXPECT_TRUE(World::current().hasLoop());
    advance(5000);
    // A delayed change writes this key when it starts. Five seconds is past both delays, so its
    // absence shows that neither callback ran.
    EXPECT_FALSE(obj->extra().contains("lerpfromtime"));
    EXPECT_FALSE(obj->extra().contains("lerpfromtimeturn"));
    Updateables::update(0.04, 1);
    EXPECT_TRUE(log.empty());
    // A second start is clean.
    initCamera(10);
    int v = 1;
    Space::init(parseObj(objSquare("surface", -5, -5, 5, 5, 1, true, v)), scene);
    // The new square lies at height 1 and covers the origin, so the lookup finds the fresh
    // surface.
    EXPECT_EQ(Space::worldIntersectSurface(0, 0), 1);
}

TEST_F(Lifetime, ResetRestoresEveryStartValue) {
    // Each value is moved away from its start value first, so that the checks after reset cannot
    // pass by accident.
    Camera::setTurn(33);
    Camera::setPitch(12);
    Camera::cameraoffset() = 2;
    Space::updatecount() = 57;
    System::running() = true;
    System::appstate() = "paused";
    Time::ambientlight() = std::make_shared<lib3d::AmbientLight>(kit::Value(0xffffff));
    std::vector<std::string> log;
    Updateables::add(std::make_shared<Recorder>(log, "smoke"));
    World::current().setRandomSource([] { return 0.5; });
    BaseObject::runLater(std::make_shared<lib3d::Object3D>(), 1, [](const auto&) {});

    World::current().reset();
    EXPECT_EQ(Camera::camera(), nullptr);
    EXPECT_EQ(Camera::turn(), 0);
    EXPECT_EQ(Camera::pitch(), 0);
    // The start value here is 0.15 and not 0, so zeroing the state would not be enough.
    EXPECT_EQ(Camera::cameraoffset(), 0.15);
    EXPECT_EQ(Camera::screenwidth(), 0);
    EXPECT_EQ(Camera::screenheight(), 0);
    EXPECT_EQ(Space::updatecount(), 0);
    EXPECT_TRUE(Space::surfaces().empty());
    EXPECT_EQ(Space::walls(), nullptr);
    EXPECT_EQ(Space::roof(), nullptr);
    EXPECT_FALSE(System::running());
    EXPECT_EQ(System::appstate(), "resumed");
    EXPECT_EQ(Time::ambientlight(), nullptr);
    EXPECT_TRUE(Updateables::updateables().empty());
    EXPECT_EQ(World::current().activeTimerCount(), 0);
    // Unlike dispose, reset gives up the loop, which is why runLater throws StateError at the end.
    EXPECT_FALSE(World::current().hasLoop());
    EXPECT_NE(Math::random(), 0.5);
    EXPECT_THROW(BaseObject::runLater(std::make_shared<lib3d::Object3D>(), 1, {}), kit::StateError);
}

TEST_F(Lifetime, AnObjectWithARunningChangeAndAPendingDelayIsFreedWithItsLastOwner) {
    auto obj = std::make_shared<lib3d::Object3D>();
    auto target = std::make_shared<lib3d::Object3D>();
    // Observes the object without owning it, so it can tell when the last owner is gone.
    std::weak_ptr<lib3d::Object3D> watch = obj;
    Space::worldToLocalSurfaceObjLerp(obj, 4, 0, 0, 10);
    Space::worldToLocalSurfaceOnlyObjLerp(target, 4, 0, 0, 10);
    Space::objTurnLerp(obj, 90, 10);
    Space::worldToLocalSurfaceObjHide(obj, 0, 0, 0, 10);
    Space::faceObjectAlways(obj, target);
    Space::faceObjectAlways(target, obj);
    Texture::opacityLerp(obj, 10);
    Space::worldToLocalSurfaceObjLerp(obj, 8, 0, 0, 1, 3.0);
    Space::faceObjectLerp(target, obj, 1, 3.0);
    // obj appears in several registries, as a face target and in delayed callbacks. If one of them
    // held a shared_ptr, the object would survive this line.
    obj.reset();
    EXPECT_TRUE(watch.expired());
    // The walks drop the empty entries; the delays find nothing to do.
    advance(1000);
    Space::update();
    Texture::update();
    // Four seconds have now passed in total, so the 3.0 s delays have fired with their object
    // gone.
    advance(3000);
    Space::update();
    EXPECT_EQ(World::current().activeTimerCount(), 0);
    EXPECT_FALSE(Space::inTurnLerp(*target));
    EXPECT_EQ(Space::faceTarget(*target), nullptr);
    // The entry left is that of target, which is still alive although what it faced is gone; the
    // entry of obj was dropped.
    EXPECT_EQ(World::current().state.space.faceobjects.size(), 1u);
    EXPECT_TRUE(World::current().state.space.lerpobjects.empty());
    EXPECT_TRUE(World::current().state.space.lerpturnobjects.empty());
    EXPECT_TRUE(World::current().state.space.hideobjects.empty());
    EXPECT_TRUE(World::current().state.texture.lerpopacityobjects.empty());
}

TEST_F(Lifetime, UpdateablesRunInTheOrderAdded) {
    std::vector<std::string> log;
    Updateables::update(0.04, 1); // none: nothing
    auto fire = std::make_shared<Recorder>(log, "fire");
    Updateables::add(fire);
    Updateables::add(std::make_shared<Recorder>(log, "water"));
    // The same object may be added twice and then runs twice per update, at both positions.
    Updateables::add(fire);
    Updateables::update(0.5, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"fire 0.500000 2.000000", "water 0.500000 2.000000",
                                             "fire 0.500000 2.000000"}));
}

} // namespace
} // namespace engine::testing
