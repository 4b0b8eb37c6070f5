// Map images: image positions of world points, sizes read from image headers, lookups.
#include "engine/Maps.h"

#include "EngineFixture.h"
#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"
#include "support/PngWriter.h"

#include <random>

namespace engine::testing {
namespace {

// Checks how MapItem turns world points into image points, how Maps::init reads image sizes from
// the asset bundle, and which map a lookup returns. An item is defined by two reference points,
// and positions are scaled linearly from them. The fixture installs a fake bundle and an image
// decoder as the platform services, so init has to be followed by running the loop before its
// future is ready. Lookups depend on the sizes init stored, so before it no map holds a point.
std::shared_ptr<MapItem> largeMap() {
    return std::make_shared<MapItem>("assets/maps/maplarge.jpg", 301, 371, 338, 450, -7.61, 11.05,
                                     17.73, -12.99);
}

std::shared_ptr<MapItem> detailedMap() {
    // Arguments come in pairs: image x 13 and 977 match world x -2.36 and 9.52, image y 122 and
    // 588 match world y 4.94 and -2.32. World y therefore falls as image y grows.
    return std::make_shared<MapItem>("assets/maps/map.jpg", 13, 977, 122, 588, -2.36, 9.52, 4.94,
                                     -2.32);
}

class MapsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        bundle = std::make_shared<platform::FakeAssetBundle>(*loop);
        platform::Services s;
        s.loop = loop.get();
        s.assets = bundle;
        s.imageDecoder = std::make_shared<platform::StbImageDecoder>();
        services = std::make_unique<platform::ScopedServices>(s);
        // The data is PNG under a .jpg name, so the size has to come from the content and not from
        // the extension.
        bundle->put("assets/maps/maplarge.jpg",
                    testsupport::encodePng(640, 560, 1, std::vector<uint8_t>(640 * 560)));
        bundle->put("assets/maps/map.jpg",
                    testsupport::encodePng(1024, 768, 1, std::vector<uint8_t>(1024 * 768)));
    }
    void TearDown() override {
        // The services hold a raw pointer to the loop, so they are taken down before the base
        // fixture.
        services.reset();
        EngineTest::TearDown();
    }

    // Runs Maps::init to completion. A failed assertion here leaves only this helper, not the
    // calling test, and get rethrows a load error.
    void init(std::vector<std::shared_ptr<MapItem>> items) {
        auto f = Maps::init(std::move(items));
        loop->runUntilIdle();
        ASSERT_TRUE(f.isReady());
        f.get();
    }

    std::shared_ptr<platform::FakeAssetBundle> bundle;
    std::unique_ptr<platform::ScopedServices> services;
};

TEST(MapItem, ImagePositionsOfWorldPoints) {
    struct Row {
        std::shared_ptr<MapItem> map;
        double x;
        double y;
        double ix;
        double iy;
        double tolerance;
    };
    // Points beyond the references are extrapolated: for largeMap and x 20, 301 + (20 + 7.61) /
    // 18.66 * 70 is about 404.57. A reference point itself maps back to its own pixel.
    const Row rows[] = {
            {largeMap(), 0, 0, 329.55, 402.64, 0.01},
            {largeMap(), 20, 0, 404.57, 402.64, 0.01},
            {largeMap(), -7.61, 17.73, 301, 338, 1e-9},
            {detailedMap(), -2.36, 4.94, 13, 122, 0},
            {detailedMap(), 0, 0, 204.50, 439.09, 0.01},
            {detailedMap(), 9.52, -2.32, 977, 588, 1e-9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.map->filename + " " + std::to_string(r.x) + ", " + std::to_string(r.y));
        const auto p = r.map->getImageCoordsFromWorldCoords(r.x, r.y);
        EXPECT_NEAR(p[0], r.ix, r.tolerance);
        EXPECT_NEAR(p[1], r.iy, r.tolerance);
    }
    // The size stays 0 until Maps::init has read the image.
    EXPECT_EQ(largeMap()->width, 0);
    EXPECT_EQ(largeMap()->height, 0);
}

TEST_F(MapsTest, SizesComeFromTheHeadersAndLaterMapsWin) {
    // Before init nothing holds a point.
    EXPECT_FALSE(Maps::getMapFromWorldcoords(0, 0).has_value());
    auto large = largeMap();
    auto detailed = detailedMap();
    init({large, detailed});
    EXPECT_EQ(large->width, 640);
    EXPECT_EQ(large->height, 560);
    EXPECT_EQ(detailed->width, 1024);
    EXPECT_EQ(detailed->height, 768);
    EXPECT_EQ(Maps::maplist().size(), 2u);

    // Both maps contain the origin, and the one later in the list is returned.
    auto both = Maps::getMapFromWorldcoords(0, 0);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->map, detailed);
    EXPECT_NEAR(both->imagepos[0], 204.50, 0.01);
    // On the detailed map x 20 lands near pixel 1827, beyond its width of 1024, so only the large
    // map is left.
    auto onlyLarge = Maps::getMapFromWorldcoords(20, 0);
    ASSERT_TRUE(onlyLarge.has_value());
    EXPECT_EQ(onlyLarge->map, large);
    EXPECT_FALSE(Maps::getMapFromWorldcoords(100, 100).has_value());
    // NaN fails every range comparison, so no map matches.
    EXPECT_FALSE(Maps::getMapFromWorldcoords(NAN, 0).has_value());
}

TEST_F(MapsTest, TheUpperBoundIsExclusive) {
    // Image x = world x, image y = world y.
    auto square =
            std::make_shared<MapItem>("assets/maps/maplarge.jpg", 0, 100, 0, 100, 0, 100, 0, 100);
    // Both references have world x 5, which leaves no width to scale by. It comes last in the
    // list, so it would win over square if it held the point 5, 5.
    auto flat = std::make_shared<MapItem>("assets/maps/map.jpg", 0, 100, 0, 100, 5, 5, 0, 100);
    init({square, flat});
    struct Row {
        double x;
        double y;
        bool inside;
    };
    // The image is 640 by 560: pixel 639.5, 559.5 is inside, while 640 or 560 exactly is already
    // outside.
    const Row rows[] = {{0, 0, true},    {639.5, 559.5, true}, {640, 0, false},
                        {0, 560, false}, {-0.001, 0, false},   {5, 5, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + ", " + std::to_string(r.y));
        const auto hit = Maps::getMapFromWorldcoords(r.x, r.y);
        EXPECT_EQ(hit.has_value(), r.inside);
        if (hit) {
            // The map whose reference points share a world x holds no point.
            EXPECT_EQ(hit->map, square);
        }
    }
}

TEST_F(MapsTest, UndecodableImagesGiveSizeZeroAndAMissingFileFails) {
    // The fixed seed gives the same noise in each run.
    std::mt19937 random(3);
    platform::Bytes noise(4096);
    for (auto& b : noise) {
        b = uint8_t(random());
    }
    bundle->put("assets/maps/noise.png", noise);
    // Only a header claiming 20000 by 20000 pixels, with no image data behind it.
    bundle->put("assets/maps/huge.png", testsupport::pngHeaderOnly(20000, 20000));
    auto a = std::make_shared<MapItem>("assets/maps/noise.png", 0, 1, 0, 1, 0, 1, 0, 1);
    auto b = std::make_shared<MapItem>("assets/maps/huge.png", 0, 1, 0, 1, 0, 1, 0, 1);
    // Reset just before init, so the figure read afterwards covers only these two images.
    platform::StbImageDecoder::resetLargestAllocation();
    init({a, b});
    // Staying under 1 MiB shows that no buffer for the claimed 400 million pixels was allocated.
    EXPECT_LT(platform::StbImageDecoder::largestAllocation(), size_t(1) << 20);
    EXPECT_EQ(a->width, 0);
    EXPECT_EQ(a->height, 0);
    EXPECT_EQ(b->width, 0);
    EXPECT_EQ(b->height, 0);
    // With size 0 the exclusive upper bound rules out even pixel 0, 0.
    EXPECT_FALSE(Maps::getMapFromWorldcoords(0, 0).has_value());

    auto missing = std::make_shared<MapItem>("assets/maps/none.jpg", 0, 1, 0, 1, 0, 1, 0, 1);
    // Called directly and not through the helper, whose get would throw out of the test.
    auto f = Maps::init({missing});
    loop->runUntilIdle();
    ASSERT_TRUE(f.isReady());
    EXPECT_TRUE(f.hasError());
    try {
        f.get();
    } catch (const std::exception& e) {
        // The error must name the file that could not be loaded.
        EXPECT_NE(std::string(e.what()).find("assets/maps/none.jpg"), std::string::npos)
                << e.what();
    }
}

} // namespace
} // namespace engine::testing
