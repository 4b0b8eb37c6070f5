// Distance triggers (the box test, firing, hiding, disabling, handlers that change the list),
// touch triggers through the scene model's ray caster, and highlight copies.
#include "engine/Trigger.h"

#include "CharacterGlb.h"
#include "EngineFixture.h"
#include "engine/BaseObject.h"
#include "engine/Input.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "kit/Console.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <cmath>
#include <thread>

namespace engine::testing {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

class TriggerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        initCamera();
    }
    // World (x, y) is scene (x, -y).
    void cameraAt(double x, double y) { camera->position().set(x, 10, -y); }
    static Obj objectAt(double x, double y) {
        auto obj = std::make_shared<lib3d::Object3D>();
        obj->position().set(x, 0, -y);
        return obj;
    }
    static std::shared_ptr<DistanceTrigger> triggerOf(const Obj& obj) {
        return obj->extra().find("trigger")->as<DistanceTrigger>();
    }
    // Records the actions of the object's trigger under its name.
    void record(const Obj& obj, const std::string& name) {
        triggerOf(obj)->addEventListener("trigger", lib3d::Listener([this, name](lib3d::Event& e) {
                                             fired.push_back(name +
                                                             (e.action.asBool() ? "+" : "-"));
                                         }));
    }
    std::vector<std::string> takeFired() { return std::exchange(fired, {}); }

    std::vector<std::string> fired;
};

TEST_F(TriggerTest, TheBoxHasAnOpenEastEdge) {
    struct Row {
        double x, y;
        bool inside;
    };
    // Reaches of 2 around world (10, 10).
    const Row rows[] = {{12, 10, false},     {8, 10, true},      {10, 12, true},
                        {10, 8, true},       {11.999, 10, true}, {7.999, 10, false},
                        {10, 12.001, false}, {10, 7.999, false}, {8, 8, true},
                        {11.9, 12, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.x << ", " << row.y);
        auto obj = objectAt(10, 10);
        BaseObject::setDistanceTrigger(obj, {.dist = 2});
        cameraAt(row.x, row.y);
        BaseObject::update();
        EXPECT_EQ(triggerOf(obj)->inside, row.inside);
        BaseObject::disableDistanceTrigger(obj);
    }
    // Separate reaches, each on its own side.
    auto obj = objectAt(0, 0);
    kit::ConsoleCapture console;
    BaseObject::setDistanceTrigger(obj, {.ndist = 1, .edist = 2.5, .sdist = 3, .wdist = 4});
    EXPECT_EQ(console.lines(), std::vector<std::string>{"ndist1 edist2.5 sdist3 wdist4"});
    for (const Row& row :
         {Row{0, 1, true}, Row{0, 1.01, false}, Row{2.49, 0, true}, Row{2.5, 0, false},
          Row{0, -3, true}, Row{0, -3.01, false}, Row{-4, 0, true}, Row{-4.01, 0, false}}) {
        SCOPED_TRACE(::testing::Message() << row.x << ", " << row.y);
        cameraAt(row.x, row.y);
        BaseObject::update();
        EXPECT_EQ(triggerOf(obj)->inside, row.inside);
    }
    EXPECT_THROW(BaseObject::setDistanceTrigger(objectAt(0, 0), {.ndist = 1, .edist = 1}),
                 kit::ArgumentError);
}

TEST_F(TriggerTest, FiresOnceOnEntryAndOnExit) {
    auto obj = objectAt(0, 0);
    BaseObject::setDistanceTrigger(obj, {.dist = 3});
    record(obj, "a");
    kit::ConsoleCapture console;
    for (double x : {-5.0, -3.5, -3.0, -1.0, 0.0, 2.9, 3.0, 4.0, 4.0}) {
        cameraAt(x, 0);
        BaseObject::update();
    }
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"a+", "a-"}));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"trigger", "trigger"}));

    // A second set keeps inside, listeners and place, and prints nothing.
    cameraAt(0, 0);
    BaseObject::update();
    console.clear();
    BaseObject::setDistanceTrigger(obj, {.ndist = 1, .edist = 1, .sdist = 1, .wdist = 1});
    EXPECT_TRUE(console.lines().empty());
    EXPECT_TRUE(triggerOf(obj)->inside);
    cameraAt(2, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"a+", "a-"}));

    // triggermenu passes its command, null included.
    auto touch = std::make_shared<TouchTrigger>();
    std::vector<kit::Value> actions;
    touch->addEventListener("triggermenu", lib3d::Listener([&actions](lib3d::Event& e) {
                                actions.push_back(e.action);
                            }));
    console.clear();
    touch->triggermenu(kit::Value());
    touch->triggermenu("open");
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"triggermenu kestovan", "triggermenu kestovan"}));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(actions[0].isNull());
    EXPECT_EQ(actions[1], kit::Value("open"));
}

TEST_F(TriggerTest, HiddenObjectsAndDisabledTriggers) {
    // ignoreifhidden (the default): hidden while inside, walking out fires nothing; shown again,
    // the next update fires false.
    auto obj = objectAt(0, 0);
    BaseObject::setDistanceTrigger(obj, {.dist = 2});
    record(obj, "a");
    cameraAt(0, 0);
    BaseObject::update();
    obj->visible = false;
    cameraAt(5, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"a+"});
    obj->visible = true;
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"a-"});

    // Without it a 6 by 6 box is tested while hidden.
    auto always = objectAt(20, 0);
    always->visible = false;
    BaseObject::setDistanceTrigger(always, {.dist = 3, .ignoreifhidden = false});
    record(always, "b");
    cameraAt(17, 3);
    BaseObject::update();
    cameraAt(23, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"b+", "b-"}));

    // Disabled, crossing fires nothing; re-enabled, only a changed side fires, once.
    BaseObject::disableDistanceTrigger(obj);
    EXPECT_FALSE(BaseObject::inTriggers(*obj));
    cameraAt(0, 0);
    BaseObject::update();
    cameraAt(5, 0);
    BaseObject::update();
    BaseObject::reenableDistanceTrigger(obj);
    BaseObject::reenableDistanceTrigger(obj);
    BaseObject::update();
    EXPECT_TRUE(takeFired().empty());
    BaseObject::disableDistanceTrigger(obj);
    cameraAt(0, 0);
    BaseObject::update();
    BaseObject::reenableDistanceTrigger(obj);
    BaseObject::update();
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"a+"});
    // An object without a trigger is not enabled.
    auto bare = objectAt(0, 0);
    BaseObject::reenableDistanceTrigger(bare);
    EXPECT_FALSE(BaseObject::inTriggers(*bare));
}

TEST_F(TriggerTest, HandlersMayChangeTheListDuringTheWalk) {
    // Four objects on one spot, tested d, c, b, a (from the last enabled to the first).
    auto a = objectAt(0, 0), b = objectAt(0, 0), c = objectAt(0, 0), d = objectAt(0, 0);
    for (const auto& [obj, name] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}}) {
        BaseObject::setDistanceTrigger(obj, {.dist = 1});
        record(obj, name);
    }
    // d disables itself and b; c adds a new trigger e, which is not tested in this pass.
    auto e = objectAt(0, 0);
    triggerOf(d)->addEventListener("trigger", lib3d::Listener([&](lib3d::Event&) {
                                       BaseObject::disableDistanceTrigger(d);
                                       BaseObject::disableDistanceTrigger(b);
                                   }));
    triggerOf(c)->addEventListener("trigger", lib3d::Listener([&](lib3d::Event& ev) {
                                       if (ev.action.asBool()) {
                                           BaseObject::setDistanceTrigger(e, {.dist = 1});
                                           record(e, "e");
                                       }
                                   }));
    cameraAt(0, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"d+", "c+", "a+"}));
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"e+"});
    cameraAt(5, 5);
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"e-", "c-", "a-"}));

    // An object that all its owners dropped leaves the list at the next walk.
    a.reset();
    BaseObject::update();
    EXPECT_EQ(World::current().state.baseObject.triggers.size(), 2u);
}

TEST_F(TriggerTest, EachWalkReadsTheObjectsAndFieldsAsTheyAreNow) {
    // Five triggers far from the camera; between walks the objects move, reaches and inside flags
    // are written by hand and objects die, with the camera standing still.
    std::vector<Obj> objs;
    for (int k = 0; k < 5; ++k) {
        objs.push_back(objectAt(100 + 10 * k, 0));
        BaseObject::setDistanceTrigger(objs.back(), {.dist = 1});
        record(objs.back(), std::string(1, char('a' + k)));
    }
    cameraAt(0, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{});

    objs[1]->position().set(0.5, 0, 0); // b moves onto the camera
    triggerOf(objs[3])->wdist = 200;    // d's box grows over the camera
    objs[2].reset();                    // c dies between them
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"d+", "b+"}));
    EXPECT_EQ(World::current().state.baseObject.triggers.size(), 4u);

    triggerOf(objs[1])->inside = false; // written by hand: b fires again
    objs[3]->position().set(500, 0, 0); // d moves away
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"d-", "b+"}));
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{});
}

TEST_F(TriggerTest, FieldsFollowTheTriggerInAndOutOfTheList) {
    // Forty triggers far from the camera: the list grows (and moves) several times.
    std::vector<Obj> objs;
    for (int k = 0; k < 40; ++k) {
        objs.push_back(objectAt(100 + 10 * k, 0));
        BaseObject::setDistanceTrigger(objs.back(), {.dist = 1});
        record(objs.back(), std::to_string(k));
    }
    cameraAt(0, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{});
    // Written after the growth, every third box reaches over the camera.
    for (int k = 0; k < 40; k += 3) {
        triggerOf(objs[k])->wdist = 1000;
    }
    BaseObject::update();
    std::vector<std::string> expected;
    for (int k = 39; k >= 0; --k) {
        if (k % 3 == 0) {
            expected.push_back(std::to_string(k) + "+");
        }
    }
    EXPECT_EQ(takeFired(), expected);

    // Two leave the list (the later entries close the gaps); fields written meanwhile hold.
    BaseObject::disableDistanceTrigger(objs[0]);
    BaseObject::disableDistanceTrigger(objs[3]);
    auto three = triggerOf(objs[3]);
    three->wdist = 1;
    EXPECT_TRUE(three->inside);
    EXPECT_EQ(three->wdist, 1.0);
    EXPECT_EQ(triggerOf(objs[0])->wdist, 1000.0);
    triggerOf(objs[6])->inside = false;
    triggerOf(objs[9])->ndist = triggerOf(objs[3])->wdist; // a value, not the field
    EXPECT_EQ(triggerOf(objs[9])->ndist, 1.0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"6+"});
    // Back at the end of the list with what was written while out.
    BaseObject::reenableDistanceTrigger(objs[3]);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"3-"});
    EXPECT_FALSE(three->inside);

    // Emptied by dispose, the triggers keep their fields.
    World::current().dispose();
    EXPECT_TRUE(triggerOf(objs[6])->inside);
    EXPECT_EQ(triggerOf(objs[6])->wdist, 1000.0);
    EXPECT_FALSE(triggerOf(objs[1])->inside);
}

TEST_F(TriggerTest, ObjectsFreedByAHandlerOrAnotherThreadLeaveTheList) {
    auto a = objectAt(0, 0), b = objectAt(50, 0), c = objectAt(0, 0), d = objectAt(70, 0);
    for (const auto& [obj, name] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}}) {
        BaseObject::setDistanceTrigger(obj, {.dist = 1});
        record(obj, name);
    }
    // c's handler frees a and b, which the pass has not reached yet.
    triggerOf(c)->addEventListener("trigger", lib3d::Listener([&](lib3d::Event&) {
                                       a.reset();
                                       b.reset();
                                   }));
    auto& list = World::current().state.baseObject.triggers;
    cameraAt(500, 500);
    BaseObject::update();
    cameraAt(0, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"c+"});
    EXPECT_EQ(list.size(), 2u);

    // The last owner let go on another thread: the next walk drops the entry.
    std::thread([held = std::move(d)]() mutable { held.reset(); }).join();
    BaseObject::update();
    EXPECT_EQ(list.size(), 1u);
    cameraAt(5, 5);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"c-"});
}

TEST_F(TriggerTest, ATriggerEnteredUnderTwoObjectsIsOneTrigger) {
    // b's "trigger" is a's trigger, copied by hand: both entries test one trigger, whose one
    // inside flag each of them turns.
    auto a = objectAt(0, 0), b = objectAt(100, 0);
    BaseObject::setDistanceTrigger(a, {.dist = 1});
    record(a, "t");
    b->extra().set("trigger", *a->extra().find("trigger"));
    BaseObject::reenableDistanceTrigger(b);
    EXPECT_TRUE(BaseObject::inTriggers(*b));
    cameraAt(0, 0);
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"t+"});
    BaseObject::update();
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"t-", "t+"}));
    // a leaves the list; b's entry goes on with the trigger's fields.
    BaseObject::disableDistanceTrigger(a);
    triggerOf(a)->wdist = 200;
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{});
    triggerOf(a)->wdist = 1;
    BaseObject::update();
    EXPECT_EQ(takeFired(), std::vector<std::string>{"t-"});
    EXPECT_FALSE(triggerOf(b)->inside);
}

// Touch: the camera at the origin looks along scene -z; a view of 800 by 600.
class TouchTest : public TriggerTest {
protected:
    void SetUp() override {
        TriggerTest::SetUp();
        camera->position().set(0, 0, 0);
        Camera::setTurn(0);
        Camera::setPitch(0);
    }
    Obj box(double x, double y, double z, double w, double h) {
        auto m = mesh();
        m->geometry = std::make_shared<lib3d::BoxGeometry>(w, h, 0.1);
        m->position().set(x, y, z);
        return m;
    }
    void listen(const Obj& obj, const std::string& name) {
        obj->extra()
                .find("touchtrigger")
                ->as<TouchTrigger>()
                ->addEventListener("trigger", lib3d::Listener([this, name](lib3d::Event& e) {
                                       auto pointer = e.action.as<WebPointerEvent>();
                                       fired.push_back(name + "@" +
                                                       std::to_string(int(pointer->clientX)));
                                   }));
    }
    bool tap(double x = 400, double y = 300, int64_t heldMs = 200) {
        scene->updateMatrixWorld(true);
        camera->updateMatrixWorld(true);
        WebPointerEvent event;
        event.clientX = x;
        event.clientY = y;
        return BaseObject::touchup(System::currentMilliseconds() - heldMs, event, scene, 800, 600);
    }
};

TEST_F(TouchTest, EveryTriggerHitFiresOnceNearestFirst) {
    auto near = box(0, 0, -5, 1, 1), far = box(0, 0, -10, 1, 1);
    scene->add(far);
    scene->add(near);
    BaseObject::setTouchTrigger(near);
    BaseObject::setTouchTrigger(far);
    listen(near, "near");
    listen(far, "far");
    kit::ConsoleCapture console;
    EXPECT_TRUE(tap());
    EXPECT_EQ(takeFired(), (std::vector<std::string>{"near@400", "far@400"}));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"touched trigger in here", "trigger",
                                                         "touched trigger in here", "trigger"}));

    // A mesh and its child share one trigger: it fires once.
    auto parent = box(0, 0, -5, 1, 1);
    parent->add(box(0, 0, -2, 1, 1));
    scene->clear();
    scene->add(parent);
    BaseObject::setTouchTrigger(parent);
    EXPECT_EQ(parent->children()[0]->extra().find("touchtrigger")->identity(),
              parent->extra().find("touchtrigger")->identity());
    listen(parent, "parent");
    EXPECT_TRUE(tap());
    EXPECT_EQ(takeFired(), std::vector<std::string>{"parent@400"});
}

TEST_F(TouchTest, HiddenObjectsAndHiddenAncestorsAreSkipped) {
    // A hidden group with a visible child in front, a hidden mesh, and a box behind both.
    auto group = std::make_shared<lib3d::Group>();
    group->add(box(0, 0, -4, 1, 1));
    group->visible = false;
    auto hiddenMesh = box(0, 0, -6, 1, 1);
    hiddenMesh->visible = false;
    auto behind = box(0, 0, -10, 1, 1);
    for (const auto& obj : {Obj(group), hiddenMesh, behind}) {
        scene->add(obj);
        BaseObject::setTouchTrigger(obj);
    }
    listen(group, "group");
    listen(hiddenMesh, "hidden");
    listen(behind, "behind");
    EXPECT_TRUE(tap());
    EXPECT_EQ(takeFired(), std::vector<std::string>{"behind@400"});
    behind->visible = false;
    EXPECT_FALSE(tap());
    EXPECT_TRUE(takeFired().empty());
}

TEST_F(TouchTest, TheFirstPassOnePixelOffWinsAndShortPressesAreNoTaps) {
    // The ray one pixel up and left meets `corner` only; the pointer's own ray meets `centre` only.
    auto corner = box(-0.5025, 0.5025, -10, 0.995, 0.995);
    auto centre = box(0, 0, -20, 0.008, 0.008);
    scene->add(corner);
    scene->add(centre);
    BaseObject::setTouchTrigger(corner);
    BaseObject::setTouchTrigger(centre);
    listen(corner, "corner");
    listen(centre, "centre");
    EXPECT_TRUE(tap());
    EXPECT_EQ(takeFired(), std::vector<std::string>{"corner@400"});
    corner->visible = false;
    EXPECT_TRUE(tap());
    EXPECT_EQ(takeFired(), std::vector<std::string>{"centre@400"});

    // Held exactly the threshold: no tap; one millisecond more is tested.
    EXPECT_EQ(BaseObject::touchthreshold(), 0.1);
    EXPECT_FALSE(tap(400, 300, 100));
    EXPECT_TRUE(takeFired().empty());
    EXPECT_TRUE(tap(400, 300, 101));
    EXPECT_EQ(takeFired(), std::vector<std::string>{"centre@400"});
    // A view without area answers false.
    WebPointerEvent event;
    for (auto [w, h] : {std::pair{0.0, 600.0}, {800.0, -1.0}, {800.0, std::nan("")}}) {
        EXPECT_FALSE(BaseObject::touchup(System::currentMilliseconds() - 500, event, scene, w, h));
    }
    EXPECT_TRUE(takeFired().empty());
}

// A character (an object with "animations") gets a highlight copy with a skeleton of its own:
// posing the copy's bones leaves the source's skeleton alone.
TEST_F(TriggerTest, ACharactersHighlightHasItsOwnSkeleton) {
    auto bytes = std::make_shared<platform::Bytes>(characterGlb());
    lib3d::loaders::GLTFLoader loader;
    auto parsed = loader.parse(lib3d::loaders::LoadedData::fromBytes(bytes), "", nullptr, nullptr);
    for (int i = 0; i < 100 && !parsed.isReady(); ++i) {
        loop->runUntilIdle();
    }
    ASSERT_TRUE(parsed.isReady());
    Obj character = parsed.get().find("scene")->as<lib3d::Object3D>();
    character->extra().set("animations", kit::List{});
    scene->add(character);

    auto skinnedIn = [](const Obj& root) {
        lib3d::SkinnedMesh* found = nullptr;
        root->traverse([&](lib3d::Object3D& o) {
            if (!found && o.isSkinnedMesh()) {
                found = static_cast<lib3d::SkinnedMesh*>(&o);
            }
        });
        return found;
    };
    BaseObject::setHighlight(character, scene, lib3d::Color(1, 1, 0), 0.5);
    Obj copy = character->extra().find("select")->as<lib3d::Object3D>();
    lib3d::SkinnedMesh* source = skinnedIn(character);
    lib3d::SkinnedMesh* copied = skinnedIn(copy);
    ASSERT_TRUE(source && copied);
    ASSERT_NE(copied->skeleton, source->skeleton);
    ASSERT_EQ(copied->skeleton->bones.size(), source->skeleton->bones.size());
    for (size_t i = 0; i < source->skeleton->bones.size(); ++i) {
        EXPECT_NE(copied->skeleton->bones[i], source->skeleton->bones[i]);
    }
    const double before = source->skeleton->bones[1]->position().x;
    copied->skeleton->bones[1]->position().x = before + 1;
    EXPECT_EQ(source->skeleton->bones[1]->position().x, before);
}

TEST_F(TriggerTest, APlaneHighlightIsAFrameOfFourStrips) {
    int v = 1;
    Space::init(parseObj(objSquare("surface", -50, -50, 50, 50, 0, true, v)), scene);
    // A plane: a group holding one plane mesh turned by -90 degrees, 4 wide and 2 high.
    auto plane = std::make_shared<lib3d::Group>();
    auto face = mesh();
    face->rotation().setY(-M_PI / 2);
    face->scale().set(4, 2, 1);
    plane->add(face);
    plane->extra().set("isplane", true);
    plane->scale().set(2, 2, 2);
    scene->add(plane);
    Space::worldToLocalSurfaceObjHide(plane, 3, 4, 0, 25);

    BaseObject::setHighlight(plane, scene, lib3d::Color(1, 0, 0), 0.5);
    auto copy = plane->extra().find("select")->as<lib3d::Object3D>();
    ASSERT_EQ(copy->children().size(), 4u);
    EXPECT_EQ(copy->parent(), scene.get());
    EXPECT_FALSE(copy->visible);
    EXPECT_TRUE(Space::inHide(*copy));
    EXPECT_EQ(copy->extra().find("cameradist")->asDouble(), 25);
    EXPECT_TRUE(plane->extra().find("deselectscale")->isNull());
    struct Strip {
        double sx, sy, y, z;
    };
    const double t = 0.025;
    const Strip strips[] = {{4, 2 * t, 1 - t, 0},
                            {4, 2 * t, -1 + t, 0},
                            {4 * t, 2, 0, -2 + 2 * t},
                            {4 * t, 2, 0, 2 - 2 * t}};
    auto material = std::dynamic_pointer_cast<lib3d::Mesh>(copy->children()[0])
                            ->material.as<lib3d::Material>();
    EXPECT_EQ(material->side, lib3d::FrontSide);
    EXPECT_EQ(material->opacity, 0.5);
    EXPECT_TRUE(material->transparent);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& s = copy->children()[i];
        EXPECT_DOUBLE_EQ(s->scale().x, strips[i].sx);
        EXPECT_DOUBLE_EQ(s->scale().y, strips[i].sy);
        EXPECT_DOUBLE_EQ(s->position().y, strips[i].y);
        EXPECT_DOUBLE_EQ(s->position().z, strips[i].z);
        EXPECT_EQ(s->material.identity(), material.get());
    }
    EXPECT_DOUBLE_EQ(copy->scale().x, 2 * 1.05);

    // highlight: shown at 1.02 of the first scaling, at the opacity, sharing the position.
    plane->scale().set(3, 3, 3);
    BaseObject::highlight(plane, 0.35, 1.02);
    EXPECT_TRUE(copy->visible);
    EXPECT_DOUBLE_EQ(copy->scale().y, 2 * 1.02);
    EXPECT_EQ(material->opacity, 0.35);
    EXPECT_EQ(&copy->position(), &plane->position());
    plane->position().x = 42;
    EXPECT_EQ(copy->position().x, 42);

    // A second setHighlight adds a second copy; the first stays, and so do the stored scales.
    BaseObject::setHighlight(plane, scene, lib3d::Color(0, 1, 0), 0.2);
    auto second = plane->extra().find("select")->as<lib3d::Object3D>();
    EXPECT_NE(second, copy);
    EXPECT_EQ(copy->parent(), scene.get());
    EXPECT_EQ(plane->extra().find("selectx")->asDouble(), 2);
    EXPECT_DOUBLE_EQ(second->scale().x, 2 * 1.05);
    EXPECT_EQ(World::current().state.baseObject.highlightobjects.size(), 1u);

    // Deselecting restores only what is set.
    BaseObject::highlight(plane, 0.3, 1.1);
    BaseObject::deselectHighLights();
    EXPECT_DOUBLE_EQ(second->scale().x, 2 * 1.1);
    plane->extra().set("deselectscale", 1.0);
    plane->extra().set("deselectopacity", 0.0);
    BaseObject::deselectHighLights();
    EXPECT_DOUBLE_EQ(second->scale().x, 2);
    EXPECT_EQ(std::dynamic_pointer_cast<lib3d::Mesh>(second->children()[0])
                      ->material.as<lib3d::Material>()
                      ->opacity,
              0);
    // Without a copy, highlight does nothing.
    auto bare = mesh();
    BaseObject::highlight(bare, 1, 1);
    EXPECT_EQ(bare->extra().find("select"), nullptr);

    // Nothing holds the object but the scene: it goes with it.
    std::weak_ptr<lib3d::Object3D> gone = plane;
    scene->clear();
    plane.reset();
    copy.reset();
    second.reset();
    EXPECT_TRUE(gone.expired());
}

} // namespace
} // namespace engine::testing
