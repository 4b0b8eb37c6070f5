// Text images (the real SDL2_ttf rasteriser with NanumMyeongjo, and the fake renderer where the
// font does not matter), text sprites and planes, image sprites and planes from PNGs the test
// writes, clones, the emissive tint and the colours of texts.
#include "EngineFixture.h"
#include "engine/Actor.h"
#include "engine/ColorLib.h"
#include "engine/Plane.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/Time.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/textures/Texture.h"
#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"
#include "platform/TextRenderer.h"
#include "platform/Worker.h"
#include "support/PngWriter.h"

#include <numbers>
#include <optional>

namespace engine::testing {
namespace {

// The tests that call useRealFont() need this file on the machine.
constexpr const char* NanumMyeongjo = "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf";

// Runs sprites, planes and text images on an installed set of services: PNG bytes from a fake
// bundle, the real image decoder, a worker on the fixture's loop, and a text renderer that each
// test can swap.
class FlatThingsTest : public EngineTest {
protected:
    // The base goes first because the bundle needs its loop, and the bundle comes before
    // install(), which copies the pointer to it. Files put in later are still found, since the
    // services share the same bundle.
    void SetUp() override {
        EngineTest::SetUp();
        assets = std::make_shared<platform::FakeAssetBundle>(*loop);
        install(std::make_shared<platform::FakeTextRenderer>());
        // A 2 x 2 RGBA image.
        assets->put("assets/textures/angels.png",
                    testsupport::encodePng(2, 2, 4, std::vector<uint8_t>(16, 200)));
    }
    // The engine is torn down while the services are still installed, and only then are they
    // removed.
    void TearDown() override {
        EngineTest::TearDown();
        services.reset();
    }

    void install(std::shared_ptr<platform::TextRenderer> text) {
        // The old scope ends before the new one is built, so two sets are never installed at the
        // same time.
        services.reset();
        platform::Services s;
        s.loop = loop.get();
        s.assets = assets;
        s.imageDecoder = std::make_shared<platform::StbImageDecoder>();
        s.worker = std::make_shared<platform::InlineWorker>(*loop);
        s.text = std::move(text);
        services.emplace(std::move(s));
    }
    // The callback ignores the family it is asked for and answers with the one font file, so real
    // text does not depend on the family setting.
    void useRealFont() {
        install(std::make_shared<platform::TtfTextRenderer>(
                [](const std::string&) { return std::string(NanumMyeongjo); }));
    }

    // Runs the whole loop until idle, so other pending loads finish as well. If the load failed,
    // get() throws and the test fails.
    template <class T>
    T await(kit::Future<T> f) {
        loop->runUntilIdle();
        EXPECT_TRUE(f.isReady());
        return f.get();
    }

    // White text on black, with opacity applied to the background only. Text images are made
    // without a loop turn, so the future must be ready at once.
    static TextTexture text(const std::string& t, double maxwidth, double opacity = 1,
                            double fontsize = 20) {
        auto f = Texture::makeText(t, 0xFFFFFFFF, 0xFF000000, opacity, fontsize, maxwidth);
        EXPECT_TRUE(f.isReady());
        return f.get();
    }

    // Points at the four bytes (red, green, blue, alpha) of one pixel, with rows stored one after
    // another: in an image 120 wide, (5, 2) starts at byte (2 x 120 + 5) x 4 = 980. The
    // coordinates are not checked, and the pointer is good only while the texture keeps its image.
    static const uint8_t* pixel(const TextTexture& t, int x, int y) {
        const auto& image = t.texture->source->image();
        const auto* data = static_cast<const uint8_t*>(image->data->rawData());
        return data + (static_cast<size_t>(y) * image->width + x) * 4;
    }

    std::shared_ptr<platform::FakeAssetBundle> assets;
    std::optional<platform::ScopedServices> services;
};

TEST_F(FlatThingsTest, RealTextHasItsNaturalWidthOrWrapsToExactlyTheMaximum) {
    useRealFont();
    const TextTexture shortLine = text("Zarvane", 300);
    // A maximum far beyond the text. Equal sizes show that 300 was only a limit and did not pad
    // the short line.
    const TextTexture natural = text("Zarvane", 100000);
    EXPECT_GT(shortLine.width, 20);
    EXPECT_LT(shortLine.width, 300);
    EXPECT_EQ(shortLine.width, natural.width);
    EXPECT_EQ(shortLine.height, natural.height);

    const std::string longText = "The temple court lies quiet under the noon sun of the city";
    const TextTexture wrapped = text(longText, 120);
    EXPECT_EQ(wrapped.width, 120);
    // The one-line image gives the height of a line, so the quotient is the number of lines and
    // has to be whole.
    const double lines = wrapped.height / shortLine.height;
    EXPECT_GE(lines, 4);
    EXPECT_EQ(lines, std::floor(lines)) << "whole lines";

    const auto& image = wrapped.texture->source->image();
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->height, static_cast<int>(wrapped.height));
    EXPECT_EQ(wrapped.texture->format, lib3d::RGBAFormat);
    EXPECT_EQ(wrapped.texture->type, lib3d::UnsignedByteType);
    EXPECT_EQ(wrapped.texture->wrapT, lib3d::RepeatWrapping);
    // The rows are stored from the top, so the texture is turned over vertically when sampled. The
    // negative repeat gives coordinates below 0, which need the repeat wrapping checked above to
    // land back in the image.
    EXPECT_EQ(wrapped.texture->repeat.y, -1);
    EXPECT_GT(wrapped.texture->version, 0);
}

TEST_F(FlatThingsTest, RealTextPaintsTheBackgroundOpacityAndRowsFromTheTop) {
    useRealFont();
    for (double opacity : {0.0, 0.3, 0.5, 1.0}) {
        SCOPED_TRACE(opacity);
        const TextTexture t = text("Zarvane", 300, opacity);
        // The top right pixel lies above the low last letter, so it shows the background alone.
        // Half opacity gives 127.5, which rounds up to 128.
        const uint8_t* corner = pixel(t, static_cast<int>(t.width) - 1, 0);
        EXPECT_EQ(corner[3], std::lround(255 * opacity));
    }
    // A "T": its bar, the widest row of ink, lies in the upper part of the glyph rows.
    const TextTexture t = text("T", 300, 0, 60);
    const int w = static_cast<int>(t.width), h = static_cast<int>(t.height);
    // -1 means that no inked row has been seen yet. The assertion after the loop keeps a blank
    // image from passing.
    int first = -1, last = -1, widest = -1, widestCount = 0;
    for (int y = 0; y < h; ++y) {
        int count = 0;
        for (int x = 0; x < w; ++x) {
            count += pixel(t, x, y)[3] > 128 ? 1 : 0;
        }
        if (count > 0) {
            first = first < 0 ? y : first;
            last = y;
        }
        // Strictly greater, so the topmost of equally wide rows is kept.
        if (count > widestCount) {
            widestCount = count;
            widest = y;
        }
    }
    ASSERT_GE(first, 0);
    // The widest row must fall in the first quarter of the inked rows: with ink from row 10 to 50
    // it has to lie above row 20. In an image stored upside down it would be near the last row.
    EXPECT_LT(widest - first, (last - first) / 4);
    // Ink is the text colour.
    EXPECT_EQ(pixel(t, w / 2, widest)[0], 255);
}

TEST_F(FlatThingsTest, TextImagesAreRefusedBeforeRasterising) {
    // The test keeps its own pointer to the installed renderer so that it can read the render
    // count at the end.
    auto fake = std::make_shared<platform::FakeTextRenderer>();
    install(fake);
    // Longer than the 40 characters an error message quotes, so the cut can be seen.
    const std::string fifty(50, 'x');
    struct Case {
        std::string text;
        double maxwidth;
        double fontsize;
    };
    const Case cases[] = {{"", 300, 20},
                          {fifty, 0.5, 20},
                          {fifty, std::nan(""), 20},
                          {std::string(500, 'w'), 10000, 20},      // 5000 pixels wide
                          {std::string(300, '\n') + "a", 300, 20}, // 301 lines of 20
                          {"\n", 300, 20},                         // nothing to see
                          {fifty, 300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 10) + " " + std::to_string(c.maxwidth));
        auto f = Texture::makeText(c.text, 0xFFFFFFFF, 0, 1, c.fontsize, c.maxwidth);
        // The error is there without running the loop, and it comes through the future instead of
        // being thrown by the call.
        ASSERT_TRUE(f.hasError());
        try {
            f.get();
        } catch (const kit::Error& e) {
            const std::string what = e.what();
            // Finding 40 x's but not 41 shows that the quoted text is cut at exactly 40
            // characters.
            if (c.text == fifty) {
                EXPECT_NE(what.find(std::string(40, 'x')), std::string::npos) << what;
                EXPECT_EQ(what.find(std::string(41, 'x')), std::string::npos) << what;
            }
        }
    }
    // Not one case reached the renderer's drawing step, so an oversized image is turned down
    // before it is drawn.
    EXPECT_EQ(fake->renders, 0);
}

TEST_F(FlatThingsTest, TheFontFamilyIsAskedFor) {
    auto fake = std::make_shared<platform::FakeTextRenderer>();
    install(fake);
    text("a", 100);
    // Set between two otherwise equal calls, so the recorded list shows that the family is read at
    // each call and not fixed at the first.
    Texture::fontfamily() = "NanumMyeongjo";
    text("a", 100);
    EXPECT_EQ(fake->families, (std::vector<std::string>{"", "NanumMyeongjo"}));
}

TEST_F(FlatThingsTest, TextSpritesAndPlanesTakeTheTextsSize) {
    // The fake: 10 x 20 pixels a character at size 20.
    auto sprite = await(Sprite::makeTextSprite("eighteen characters", 0xFFFF0000, 0.5, 300, 1.5));
    // The string has 19 characters, so it is 19 x 10 = 190 pixels wide, under the limit of 300,
    // and one line of 20 high. The sprite takes one unit per pixel.
    EXPECT_EQ(sprite->scale().x, 190);
    EXPECT_EQ(sprite->scale().y, 20);
    EXPECT_EQ(sprite->scale().z, 1);
    EXPECT_EQ(sprite->position().y, 1.5);
    const auto material = sprite->material.get<lib3d::Material>();
    EXPECT_TRUE(material->transparent);
    EXPECT_TRUE(material->sizeAttenuation);
    ASSERT_TRUE(material->map);
    // Black background at half opacity under a red text.
    const auto image = material->map->source->image();
    const auto* data = static_cast<const uint8_t*>(image->data->rawData());
    // The colour argument is alpha, red, green, blue, while the image holds red, green, blue,
    // alpha: 0xFFFF0000 becomes 255, 0, 0, 255.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    // At size 40 the fake doubles its characters to 20 x 40, so five of them make 100 x 40 pixels.
    // A plane is one unit wide whatever its text, and its height keeps the proportion: 0.4.
    auto group = await(Plane::makeTextPlane("label", 0xFFFFFFFF, 0xFF000000, 1, 40, 1000));
    EXPECT_EQ(group->type, "Group");
    ASSERT_EQ(group->children().size(), 1u);
    const auto& mesh = group->children().front();
    EXPECT_EQ(mesh->scale().x, 1);
    EXPECT_DOUBLE_EQ(mesh->scale().y, 40.0 / 100.0);
    // Compares the angles modulo a full turn, so -90 and 270 degrees count as the same quarter
    // turn.
    EXPECT_NEAR(std::remainder(mesh->rotation().y() + std::numbers::pi / 2, 2 * std::numbers::pi),
                0, 1e-12);
    EXPECT_TRUE(group->extra().empty());

    // Even text that is refused outright gives a failed future, so callers handle it in the same
    // place as a failed load.
    auto failed = Sprite::makeTextSprite("", 0xFFFFFFFF, 1, 300, 0);
    loop->runUntilIdle();
    EXPECT_THROW(failed.get(), kit::ArgumentError);
}

TEST_F(FlatThingsTest, ImageSpritesStandOnTheirOriginAndClonesShare) {
    auto ambient = std::make_shared<lib3d::AmbientLight>(kit::Value(0x666666));
    // Must be in place before the load, which takes the light's colour object for the material.
    Time::ambientlight() = ambient;
    auto group = await(Sprite::loadSprite("assets/textures/angels.png", 0.5, 0.6));
    ASSERT_EQ(group->children().size(), 1u);
    const auto& sprite = group->children().front();
    EXPECT_NE(dynamic_cast<lib3d::Sprite*>(sprite.get()), nullptr);
    // Half of the height 0.6, which puts the lower edge of the centred sprite at the group's
    // origin.
    EXPECT_DOUBLE_EQ(sprite->position().y, 0.3);
    EXPECT_EQ(sprite->scale(), lib3d::Vector3(0.5, 0.6, 1));
    EXPECT_EQ(group->extra().find("texturepath")->asString(), "assets/textures/angels.png");
    EXPECT_TRUE(group->extra().find("ambient")->asBool());
    const auto material = sprite->material.get<lib3d::Material>();
    // Compares pointers, not values: the material holds the light's own colour object, so a change
    // of the light reaches the sprite with no update.
    EXPECT_EQ(material->color, ambient->colorPtr());
    EXPECT_TRUE(material->transparent && material->sizeAttenuation);
    EXPECT_EQ(material->map->wrapT, lib3d::RepeatWrapping);
    EXPECT_EQ(material->map->repeat, lib3d::Vector2(1, -1));

    auto copy = Sprite::cloneSprite(group);
    const auto& copied = copy->children().front();
    // The clone uses the same material object, so a change to the material shows on both, while
    // the scale and position are carried over to the new sprite.
    EXPECT_EQ(copied->material.get<lib3d::Material>(), material);
    EXPECT_EQ(copied->scale(), sprite->scale());
    EXPECT_EQ(copied->position().y, sprite->position().y);
    EXPECT_TRUE(copy->extra().find("ambient")->asBool());
    // The ambient mark is copied to a clone, but the path is not, so code that looks for the path
    // has to use the loaded group.
    EXPECT_FALSE(copy->extra().contains("texturepath"));

    auto mirrored = await(Sprite::loadSprite("assets/textures/angels.png", 1, 1,
                                             {.ambient = false, .flipx = true}));
    const auto m = mirrored->children().front()->material.get<lib3d::Material>();
    // Mirroring negates the horizontal repeat on top of the usual vertical one, so the S direction
    // now needs repeat wrapping as well.
    EXPECT_EQ(m->map->repeat, lib3d::Vector2(-1, -1));
    EXPECT_EQ(m->map->wrapS, lib3d::RepeatWrapping);
    EXPECT_EQ(m->map->wrapT, lib3d::RepeatWrapping);
    // Without the ambient option the material has a colour of its own and does not follow the
    // light.
    EXPECT_NE(m->color, ambient->colorPtr());
    EXPECT_FALSE(mirrored->extra().contains("ambient"));
    const auto mirroredCopy = Sprite::cloneSprite(mirrored);
    EXPECT_EQ(mirroredCopy->children().front()->material.get<lib3d::Material>()->map->repeat,
              lib3d::Vector2(-1, -1));
    EXPECT_FALSE(mirroredCopy->extra().contains("ambient"));
    // An object with no sprite child has nothing to copy and is refused by a throw, since cloning
    // returns no future.
    EXPECT_THROW(Sprite::cloneSprite(std::make_shared<lib3d::Object3D>()), kit::ArgumentError);
}

TEST_F(FlatThingsTest, ImagePlanesCarryTheirPathAndFollowTheAmbientLight) {
    auto ambient = std::make_shared<lib3d::AmbientLight>(kit::Value(0x666666));
    Time::ambientlight() = ambient;
    auto group = await(Plane::loadPlane("assets/textures/angels.png", 2, 3, true));
    EXPECT_EQ(group->type, "Group");
    EXPECT_EQ(group->extra().find("texturepath")->asString(), "assets/textures/angels.png");
    EXPECT_TRUE(group->extra().find("isplane")->asBool());
    EXPECT_TRUE(group->extra().find("ambient")->asBool());
    const auto& mesh = group->children().front();
    EXPECT_EQ(mesh->scale(), lib3d::Vector3(2, 3, 1));
    // The same quarter turn as a text plane, again compared modulo a full turn.
    EXPECT_NEAR(std::remainder(mesh->rotation().y() + std::numbers::pi / 2, 2 * std::numbers::pi),
                0, 1e-12);
    const auto material = mesh->material.get<lib3d::Material>();
    EXPECT_EQ(material->color, ambient->colorPtr());
    EXPECT_TRUE(material->transparent);
    EXPECT_EQ(material->map->wrapT, lib3d::RepeatWrapping);
    EXPECT_EQ(material->map->repeat.y, -1);

    auto plain = await(Plane::loadPlane("assets/textures/angels.png", 2, 3, false));
    EXPECT_FALSE(plain->extra().contains("ambient"));
    // White leaves the picture's own colours as they are, because the material's colour multiplies
    // the texture.
    EXPECT_EQ(plain->children().front()->material.get<lib3d::Material>()->color->getHex(),
              0xffffff);
}

TEST_F(FlatThingsTest, AnImageThatCannotBeLoadedFailsTheLoad) {
    auto sprite = Sprite::loadSprite("assets/textures/missing.png", 1, 1);
    auto plane = Plane::loadPlane("assets/textures/missing.png", 1, 1, true);
    // Both loads are started before the loop runs, and each has to end with its own error. The
    // calls themselves do not throw.
    loop->runUntilIdle();
    ASSERT_TRUE(sprite.hasError());
    ASSERT_TRUE(plane.hasError());
    EXPECT_THROW(sprite.get(), std::exception);
    EXPECT_THROW(plane.get(), std::exception);
}

// Loads started fire-and-forget with arguments that die before the load resumes (the bundle
// reads on a later turn, so each call really suspends): the coroutines own their parameters, and
// what they read after the suspension is the caller's value (AddressSanitizer reports a use
// after scope otherwise).
TEST_F(FlatThingsTest, LoadsKeepTheirArgumentsAcrossARealSuspension) {
    // Longer than a short string, so the text lives on the heap and freeing it is seen.
    const std::string folder = "assets/textures/";
    assets->put(folder + "a-long-enough-name-to-leave-the-string.png",
                testsupport::encodePng(2, 2, 4, std::vector<uint8_t>(16, 200)));
    // Builds a new string for each call, so the argument is a temporary that dies at the end of
    // the statement that starts the load.
    const auto path = [&folder] { return folder + "a-long-enough-name-to-leave-the-string.png"; };
    auto sprite = Sprite::loadSprite(path(), 1, 1);
    auto plane = Plane::loadPlane(path(), 1, 1, false);
    // The group's only holder while the load waits is the load itself.
    auto target = std::make_shared<lib3d::Group>();
    // Kept apart from the group, so the mesh can still be examined once the load has let the group
    // go.
    const auto child = mesh();
    target->add(child);
    auto textured = Model::setTexture(std::shared_ptr<lib3d::Object3D>(target), path());
    // Drops the test's own reference while the load is waiting. Had the load kept only a plain
    // reference, the group would be gone when it resumes.
    target.reset();
    // If one of these were ready already, it would never have waited and the rest of the test
    // would prove nothing about its arguments.
    EXPECT_FALSE(sprite.isReady() || plane.isReady() || textured.isReady()) << "no suspension";

    loop->runUntilIdle();
    EXPECT_EQ(sprite.get()->extra().find("texturepath")->asString(), path());
    EXPECT_EQ(plane.get()->extra().find("texturepath")->asString(), path());
    // Rethrows a failed load here, before its effect on the mesh is looked for.
    textured.get();
    const auto material = child->material.get<lib3d::MeshStandardMaterial>();
    ASSERT_NE(material, nullptr) << "the load reached the group it was given";
    EXPECT_NE(material->map, nullptr);
}

TEST_F(FlatThingsTest, SetEmissiveSharesOneColour) {
    auto group = std::make_shared<lib3d::Group>();
    auto a = mesh();
    auto b = mesh();
    group->add(a);
    // The second mesh hangs below the first and not directly under the group, so the colour must
    // be set through the whole subtree.
    a->add(b);
    Texture::setEmissive(*group, ColorLib::colorFromHexString("#ff8000"));
    const auto ea = a->material.get<lib3d::Material>()->emissive;
    // Equal pointers: both materials hold one colour object, so changing it later changes both
    // meshes.
    EXPECT_EQ(ea, b->material.get<lib3d::Material>()->emissive);
    EXPECT_EQ(ea->getHex(), 0xff8000);
}

TEST(ColorLib, TextsPickOneOfNineColours) {
    // The text is read as UTF-16 code units, each multiplied by its position counted from 1, and
    // the sum modulo 9 picks the colour. "AB" gives 65 + 2 x 66 = 197, remainder 8, the same
    // colour as U+00E9. The last text gives 55357 + 2 x 56832 = 169021.
    const std::pair<const char*, uint32_t> cases[] = {
            {"", 0xFFFFEB3B},
            {"A", 0xFFFFFFFF},
            {"AB", 0xFFE040FB},
            {"\xC3\xA9", 0xFFE040FB},          // U+00E9: 233 mod 9 = 8
            {"\xF0\x9F\x98\x80", 0xFFF44336}}; // two code units: 169021 mod 9 = 1
    for (const auto& [text, colour] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ColorLib::colorFromText(text), colour);
    }
}

TEST(ColorLib, HexStringsGiveSceneColours) {
    // Leading # signs are dropped, however many of these there are. Of eight digits the first two,
    // the alpha, are left out, so 80ff8000 gives ff8000, and fewer than six digits are read as a
    // plain number.
    const std::pair<const char*, int64_t> good[] = {{"#ff0000", 0xff0000},
                                                    {"ff0000", 0xff0000},
                                                    {"##00FF00", 0x00ff00},
                                                    {"#80ff8000", 0xff8000},
                                                    {"#7", 0x000007}};
    for (const auto& [text, hex] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ColorLib::colorFromHexString(text).getHex(), hex);
    }
    const lib3d::Color red = ColorLib::colorFromHexString("#ff0000");
    EXPECT_EQ(red, lib3d::Color(1.0, 0.0, 0.0));
    // Refused are strings with no digits left, a character that is not a hex digit, and more than
    // eight digits. The leading space and the minus sign matter because common number parsers
    // accept both.
    for (const char* bad : {"", "#", "#ff00zz", "123456789", " ff0000", "-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ColorLib::colorFromHexString(bad), kit::FormatError);
    }
}

} // namespace
} // namespace engine::testing
