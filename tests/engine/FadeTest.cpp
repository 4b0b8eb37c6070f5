// Opacity fades: the opacity of a subtree, the first recorded opacity, fades in and out.
#include "EngineFixture.h"
#include "engine/Texture.h"
#include "kit/Console.h"

namespace engine::testing {
namespace {

TEST_F(EngineTest, OpacityOfASubtree) {
    auto group = std::make_shared<lib3d::Group>();
    EXPECT_EQ(Texture::getOpacity(*group), 1.0);
    group->add(mesh(0.3));
    group->add(mesh(0.7));
    // The last node with a single material, in pre-order.
    EXPECT_EQ(Texture::getOpacity(*group), 0.7);
    auto nested = mesh(0.2);
    group->children()[0]->add(nested);
    EXPECT_EQ(Texture::getOpacity(*group), 0.7);
    // A list of materials does not count.
    auto multi = mesh(0.9);
    multi->material = kit::List{multi->material.value()};
    group->add(multi);
    EXPECT_EQ(Texture::getOpacity(*group), 0.7);

    // The first record stays.
    kit::ConsoleCapture console;
    EXPECT_EQ(Texture::getInitialOpacity(group), 0.7);
    std::dynamic_pointer_cast<lib3d::Mesh>(group->children()[1])
            ->material.get<lib3d::Material>()
            ->opacity = 0.1;
    EXPECT_EQ(Texture::getInitialOpacity(group), 0.7);
    EXPECT_EQ(group->extra().find("lerpinitialopacityfirst")->asDouble(), 0.7);
    EXPECT_TRUE(console.lines().empty());
    group->extra().set("configname", "table");
    Texture::getInitialOpacity(group);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"get init"});
}

TEST_F(EngineTest, FadesInAndOut) {
    // From 0 to 1 over 2 s on a hidden group of two meshes.
    auto group = std::make_shared<lib3d::Group>();
    auto a = mesh(1), b = mesh(1);
    group->add(a);
    group->add(b);
    group->visible = false;
    Texture::opacityLerp(group, 2);
    EXPECT_FALSE(group->visible);
    EXPECT_EQ(group->extra().find("lerpfromtimeopacity")->asInt(), EpochMs);
    EXPECT_EQ(group->extra().find("lerptotimeopacity")->asDouble(), 2);
    EXPECT_EQ(group->extra().find("lerpinitialopacity")->asDouble(), 0);
    EXPECT_EQ(group->extra().find("lerpfinalopacity")->asDouble(), 1);
    advance(1000);
    Texture::update();
    for (const auto& m : {a, b}) {
        const auto material = m->material.get<lib3d::Material>();
        EXPECT_EQ(material->opacity, 0.5);
        EXPECT_TRUE(material->transparent);
    }
    EXPECT_TRUE(group->visible);
    advance(1000);
    Texture::update();
    EXPECT_EQ(Texture::getOpacity(*group), 1);
    EXPECT_FALSE(Texture::inLerp(*group));

    // A visible object at 0.4 fades from 0.4; a second start restarts from the present opacity
    // and keeps one entry.
    auto visible = mesh(0.4);
    Texture::opacityLerp(visible, 1);
    EXPECT_EQ(visible->extra().find("lerpinitialopacity")->asDouble(), 0.4);
    advance(500);
    Texture::update();
    EXPECT_DOUBLE_EQ(Texture::getOpacity(*visible), 0.7);
    Texture::opacityLerp(visible, 1);
    EXPECT_DOUBLE_EQ(visible->extra().find("lerpinitialopacity")->asDouble(), 0.7);
    advance(1000);
    Texture::update();
    EXPECT_EQ(Texture::getOpacity(*visible), 1);

    // A fade retargeted to 0 through its key hides the object on its last update. Its material,
    // opaque until then, asks once for a program of its new transparency (one that keeps alpha).
    auto out = mesh(1);
    const lib3d::Material& faded = *out->material.get<lib3d::Material>();
    const int64_t version = faded.version;
    Texture::opacityLerp(out, 1);
    out->extra().set("lerpinitialopacity", 1.0);
    out->extra().set("lerpfinalopacity", 0.0);
    advance(500);
    Texture::update();
    EXPECT_TRUE(out->visible);
    EXPECT_EQ(Texture::getOpacity(*out), 0.5);
    advance(500);
    Texture::update();
    EXPECT_FALSE(out->visible);
    EXPECT_EQ(Texture::getOpacity(*out), 0);
    EXPECT_FALSE(Texture::inLerp(*out));
    EXPECT_TRUE(faded.transparent);
    EXPECT_EQ(faded.version, version + 1);
}

TEST_F(EngineTest, FadeKeysThatAreNotNumbersFallBackToTheFadesOwnValues) {
    auto obj = mesh(1);
    obj->visible = false;
    Texture::opacityLerp(obj, 2);
    obj->extra().set("lerptotimeopacity", "soon");
    obj->extra().erase("lerpinitialopacity");
    obj->extra().set("lerpfinalopacity", std::nan(""));
    advance(1000);
    Texture::update();
    EXPECT_EQ(Texture::getOpacity(*obj), 0.5);
    EXPECT_TRUE(obj->visible);
}

} // namespace
} // namespace engine::testing
