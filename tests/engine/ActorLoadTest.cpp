// Actors and models loaded from files: a character the test writes as a GLB in the game's layout
// (scene -> armature -> first child a skinned mesh), one without an idle clip, a model whose root
// has no child; text labels over mobs.
#include "ActorFixture.h"
#include "CharacterGlb.h"
#include "engine/Camera.h"
#include "engine/Mob.h"
#include "kit/Console.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"
#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"
#include "platform/Platform.h"
#include "platform/TextRenderer.h"
#include "platform/Worker.h"
#include "support/GlbWriter.h"
#include "support/PngWriter.h"

#include <cmath>
#include <filesystem>

namespace engine::testing {
namespace {

// The scene lists no nodes, so the loaded root has no children; nothing refers to the single
// float.
std::vector<uint8_t> childlessGlb() {
    testsupport::GlbWriter w;
    w.floats({0}, "SCALAR", 1);
    return w.glb(R"("scene":0,"scenes":[{"nodes":[]}],"nodes":[])");
}

// Adds platform services to the engine fixture: files come from an in-memory bundle, and the
// bundle, the file system and the worker all run on the test's loop. Loads therefore progress only
// while that loop is run, which await does.
class ActorLoadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        initFlatGround();
        assets = std::make_shared<platform::FakeAssetBundle>(*loop);
        assets->put("assets/models/citizen.glb", characterGlb());
        // This clip list has no idle, which the test of an actor without idle depends on.
        assets->put("assets/models/animal.glb", characterGlb({{"walk", 1}, {"graze", 2}}));
        assets->put("assets/models/empty.glb", childlessGlb());
        // Two by two pixels of four channels make the 16 bytes.
        assets->put("assets/textures/skin.png",
                    testsupport::encodePng(2, 2, 4, std::vector<uint8_t>(16, 200)));
        platform::Services s;
        s.loop = loop.get();
        s.assets = assets;
        s.files = std::make_shared<platform::LocalFileSystem>(*loop);
        s.imageDecoder = std::make_shared<platform::StbImageDecoder>();
        s.worker = std::make_shared<platform::InlineWorker>(*loop);
        s.text = std::make_shared<platform::FakeTextRenderer>();
        // The services stay installed for as long as this optional holds a value.
        services.emplace(std::move(s));
    }
    void TearDown() override {
        // The engine goes first, so the services are still installed while it shuts down.
        EngineTest::TearDown();
        services.reset();
    }
    // Runs the loop until the future is ready, for at most 100 rounds, so a load that never
    // completes fails the check instead of hanging. A failed future throws from get.
    template <class T>
    T await(kit::Future<T> f) {
        for (int i = 0; i < 100 && !f.isReady(); ++i) {
            loop->runUntilIdle();
        }
        EXPECT_TRUE(f.isReady());
        return f.get();
    }

    std::shared_ptr<platform::FakeAssetBundle> assets;
    std::optional<platform::ScopedServices> services;
};

TEST_F(ActorLoadTest, ACharacterFileBecomesAnActorPlayingIdle) {
    // The option z is a height: it shows up as y on the root's first child, not on the root
    // itself.
    auto actor = await(
            Actor::createActor("assets/models/citizen.glb", {.randomduration = 0.1, .z = 0.5}));
    EXPECT_EQ(Actor::actorlist(), std::vector<std::shared_ptr<lib3d::Object3D>>{actor});
    ASSERT_NE(Actor::skinnedMesh(actor), nullptr);
    EXPECT_EQ(Actor::getAnimations(actor)->items.size(), 6u);
    EXPECT_EQ(actor->children().front()->position().y, 0.5);
    const double scale = actionOf(actor, "idle")->timeScale;
    // A randomduration of 0.1 spreads the duration by half of that to either side, so 1 / scale
    // lies between 0.95 and 1.05.
    EXPECT_NEAR(1 / scale, 1, 0.05 + 1e-9);
    EXPECT_TRUE(Actor::getActorMixer(actor)->_isActiveAction(*actionOf(actor, "idle")));

    // The texture makes this copy asynchronous, hence await. No z is given, yet the copy keeps the
    // 0.5 of its source.
    auto copy = await(Actor::copyActor(actor, {.texture = "assets/textures/skin.png"}));
    EXPECT_EQ(copy->children().front()->position().y, 0.5);
    // With bones of its own, each actor can be posed without moving the other.
    EXPECT_NE(lib3d::SkinnedMesh::of(*Actor::skinnedMesh(copy))->skeleton->bones[0],
              lib3d::SkinnedMesh::of(*Actor::skinnedMesh(actor))->skeleton->bones[0]);
    auto torch = std::make_shared<lib3d::Group>();
    Actor::wield(copy, torch, "Bip01_R_Hand");
    EXPECT_EQ(torch->parent()->name, "Bip01_R_Hand");
    // The loaded actor and its copy are both listed; the source of a copy is not taken out.
    EXPECT_EQ(Actor::actorlist().size(), 2u);
}

TEST_F(ActorLoadTest, ModelsComeBackTransparentByNameOrWithOneSharedTexture) {
    kit::ConsoleCapture console;
    auto model = await(Model::createModel("assets/models/citizen.glb"));
    // The path follows the words "model path" without a space.
    EXPECT_EQ(console.lines().front(), "model pathassets/models/citizen.glb");
    auto material = Actor::skinnedMesh(model)->material.get<lib3d::MeshStandardMaterial>();
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->transparent);

    auto mesh = std::make_shared<lib3d::Mesh>();
    auto other = std::make_shared<lib3d::Mesh>();
    mesh->add(other);
    // setTexture also reaches the child mesh and gives both the same material object, so a later
    // change to that material shows on both.
    await(Model::setTexture(mesh, "assets/textures/skin.png"));
    auto shared = mesh->material.get<lib3d::MeshStandardMaterial>();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(other->material.get<lib3d::MeshStandardMaterial>(), shared);
    EXPECT_NE(shared->map, nullptr);
}

TEST_F(ActorLoadTest, FailedLoadsListNothingAndAChildlessModelSkipsTheBoneWork) {
    // The loop is run by hand here, because await ends with get, which throws for a failed load.
    auto missing = Actor::createActor("assets/models/none.glb");
    for (int i = 0; i < 10; ++i) {
        loop->runUntilIdle();
    }
    ASSERT_TRUE(missing.isReady());
    EXPECT_ANY_THROW(missing.get());
    // Here the model exists and only the texture is missing; the half-made actor must still not
    // end up in the list.
    auto badTexture = Actor::createActor("assets/models/citizen.glb", {.texture = "none.png"});
    for (int i = 0; i < 10; ++i) {
        loop->runUntilIdle();
    }
    EXPECT_ANY_THROW(badTexture.get());
    EXPECT_TRUE(Actor::actorlist().empty());

    kit::ConsoleCapture console;
    auto empty = await(Actor::createActor("assets/models/empty.glb", {.z = 1}));
    // Without a first child there is no bone to find: wield returns without an error and records
    // nothing, while the actor itself stays listed.
    Actor::wield(empty, std::make_shared<lib3d::Group>(), "Bip01_L_Hand");
    EXPECT_EQ(empty->extra().find("wielding"), nullptr);
    EXPECT_EQ(Actor::actorlist().size(), 1u);
}

TEST_F(ActorLoadTest, AnActorWithoutIdlePlaysNothing) {
    auto animal = await(Actor::createActor("assets/models/animal.glb"));
    auto mixer = Actor::getActorMixer(animal);
    EXPECT_EQ(Actor::getAnimations(animal)->items.size(), 2u);
    // Each clip is checked, so that a first clip started in place of the missing idle would be
    // noticed.
    for (const auto& item : Actor::getAnimations(animal)->items) {
        EXPECT_FALSE(mixer->_isActiveAction(*mixer->clipAction(item.as<lib3d::AnimationClip>())));
    }
}

TEST_F(ActorLoadTest, LabelsReplaceEachOtherAndTheLastToCompleteWins) {
    auto mob = makeCharacter();
    // The last argument becomes the label's y in the mob's own units. The mob need not be a listed
    // actor.
    await(Mob::setText(mob, "first", 100));
    auto label = mob->extra().find("namesprite")->as<lib3d::Object3D>();
    EXPECT_EQ(label->parent(), mob.get());
    EXPECT_EQ(label->position().y, 100);
    const double width = label->scale().x;
    // Both labels are requested before either is awaited, so their work overlaps. Only the third
    // may remain, at height 80, and the first must be detached.
    auto a = Mob::setText(mob, "second", 90, {.scale = 0.5});
    auto b = Mob::setText(mob, "third", 80);
    await(a);
    await(b);
    auto now = mob->extra().find("namesprite")->as<lib3d::Object3D>();
    EXPECT_EQ(now->position().y, 80);
    EXPECT_EQ(label->parent(), nullptr);
    size_t sprites = 0;
    // Counting the sprites catches a second label that was added but never removed, which the
    // namesprite entry alone would not show.
    for (const auto& child : mob->children()) {
        sprites += child->type == "Sprite";
    }
    EXPECT_EQ(sprites, 1u);
    // A label that fails leaves the one already shown in place.
    auto failed = Mob::setText(mob, "", 70);
    for (int i = 0; i < 10; ++i) {
        loop->runUntilIdle();
    }
    EXPECT_ANY_THROW(failed.get());
    EXPECT_EQ(mob->extra().find("namesprite")->as<lib3d::Object3D>(), now);
    Mob::clearText(mob);
    EXPECT_EQ(now->parent(), nullptr);
    // The second call finds no label and must not throw.
    Mob::clearText(mob);
    EXPECT_GT(width, 0);
}

TEST_F(ActorLoadTest, ALabelIsNeverTallerOnScreenThanItsTextImage) {
    // A character of the world's size (its own units a hundredth of the world's), its label 100
    // units over it; the camera at several distances in front of the label.
    auto mob = makeCharacter();
    // At this scale the label's 100 units become 1 world unit, which is the height the camera
    // looks at below.
    mob->scale().set(0.01, 0.01, 0.01);
    await(Mob::setText(mob, "Shalom", 100));
    auto label = mob->extra().find("namesprite")->as<lib3d::Object3D>();
    const double image = label->scale().y;
    ASSERT_GT(image, 0);
    const double screen = Camera::screenheight();
    // The natural size falls with distance, by a factor of 200 from the nearest to the farthest.
    for (const double distance : {0.2, 1.0, 40.0}) {
        SCOPED_TRACE(distance);
        camera->position().set(0, 1, distance);
        camera->lookAt(lib3d::Vector3(0, 1, 0));
        // No renderer runs in this test, so the world matrices are brought up to date by hand
        // before the hook is called.
        camera->updateMatrixWorld(true);
        mob->updateMatrixWorld(true);
        const double drawn = image * 0.01;
        // The projection gives a height in a range of 2 units for the whole screen, so half the
        // screen height turns it into pixels.
        const double natural = drawn * camera->projectionMatrix.elements[5] / distance * screen / 2;
        // The hook changes matrixWorld, not scale; this is why the size is read from the matrix
        // afterwards.
        label->onBeforeRender()(
                lib3d::BeforeRenderArgs{.mesh = label.get(), .camera = camera.get()});
        // The matrix is stored by columns: the length of the first is the drawn width, that of the
        // second the drawn height.
        const auto& m = label->matrixWorld.elements;
        const double height = std::hypot(m[4], m[5], m[6]);
        const double width = std::hypot(m[0], m[1], m[2]);
        // On screen: the natural size when that is smaller, else the image's own, the shape kept.
        const double shown = height * camera->projectionMatrix.elements[5] / distance * screen / 2;
        EXPECT_NEAR(shown, std::min(natural, image), 1e-3 * image);
        EXPECT_NEAR(width / height, label->scale().x / label->scale().y, 1e-4);
    }
}

} // namespace
} // namespace engine::testing
