// The image path against the shared corpus, read in place from local files: PngSuite against its
// decoded oracles, the corrupt files, and the IJG JPEGs against the original image.
#include "LoaderFixture.h"
#include "TestFiles.h"
#include "kit/Json.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using lib3d::Texture;
using lib3d::loaders::TextureLoader;
using loadertest::contains;
using loadertest::errorText;

const fs::path kImages = fs::path(zarvane::test::corpusPath("images"));

class CorpusImageTest : public loadertest::LoaderFixture {
protected:
    // Real files, read in place.
    CorpusImageTest() : real{realFileServices()} {}
    void SetUp() override { ZARVANE_REQUIRE_CORPUS(); }

    kit::Future<std::shared_ptr<Texture>> load(const fs::path& file) {
        auto f = TextureLoader().loadAsync(file.string());
        settle();
        return f;
    }

    static std::vector<uint8_t> pixelsOf(const Texture& t) {
        const auto image = t.source->image();
        const auto* p = static_cast<const uint8_t*>(image->data->rawData());
        return std::vector<uint8_t>(p, p + image->data->length());
    }

    static std::string readText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    platform::ScopedServices real;
};

TEST_F(CorpusImageTest, PngSuiteMatchesItsOracles) {
    const fs::path png = kImages / "pngsuite/png";
    const fs::path json = kImages / "pngsuite/json";
    ASSERT_TRUE(fs::exists(png)) << png;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(png)) {
        const std::string stem = entry.path().stem().string();
        const bool corrupt = stem[0] == 'x';
        // Only CRC faults: the decoder checks no CRC, so these two decode.
        const bool crcOnly = stem == "xcsn0g01" || stem == "xhdn0g08";
        if (corrupt && !crcOnly) {
            continue;
        }
        SCOPED_TRACE(stem);
        // 16-bit oracles (values past 255) are compared after reduction to 8 bits, within 1 for
        // the rounding of the reduction.
        const auto oracle = kit::parseJson(readText(json / (stem + ".json")));
        const auto& expected = oracle.asList();
        const bool wide = std::any_of(expected.begin(), expected.end(),
                                      [](const kit::Value& v) { return v.asInt() > 255; });
        auto f = load(entry.path());
        ASSERT_EQ(errorText(f), "");
        const auto px = pixelsOf(*f.get());
        ASSERT_EQ(px.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < px.size(); ++i) {
            const int64_t v = expected[i].asInt();
            const int want = wide ? int((v + 128) / 257) : int(v);
            worst = std::max(worst, std::abs(int(px[i]) - want));
        }
        EXPECT_LE(worst, wide ? 1 : 0);
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

TEST_F(CorpusImageTest, CorruptPngsFailNamingTheFile) {
    const fs::path png = kImages / "pngsuite/png";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(png)) {
        const std::string stem = entry.path().stem().string();
        if (stem[0] != 'x' || stem == "xcsn0g01" || stem == "xhdn0g08") {
            continue;
        }
        SCOPED_TRACE(stem);
        const std::string e = errorText(load(entry.path()));
        EXPECT_TRUE(contains(e, "ImageLoader: cannot load \"" + entry.path().string() + "\": "))
                << e;
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

// A binary PPM (P6, maxval 255).
std::vector<uint8_t> readPpmAsRgba(const std::string& bytes, int& width, int& height) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    std::vector<uint8_t> out;
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c) {
            out.push_back(uint8_t(in.get()));
        }
        out.push_back(255);
    }
    return out;
}

TEST_F(CorpusImageTest, JpegsDecodeAsTheOriginal) {
    const fs::path jpeg = kImages / "jpeg";
    auto reference = load(jpeg / "testorig.jpg");
    ASSERT_EQ(errorText(reference), "");
    const auto ref = pixelsOf(*reference.get());

    // Lossless transcodes keep the coefficients: identical pixels.
    for (const char* name :
         {"testorig-progressive.jpg", "testorig-restart1row.jpg", "testorig-optimized.jpg"}) {
        SCOPED_TRACE(name);
        auto f = load(jpeg / "derived" / name);
        ASSERT_EQ(errorText(f), "");
        EXPECT_EQ(pixelsOf(*f.get()), ref);
    }

    // Against the original image the decoder's rounding and upsampling differ a little.
    int width = 0;
    int height = 0;
    const auto ppm = readPpmAsRgba(readText(jpeg / "testorig.ppm"), width, height);
    const auto image = reference.get()->source->image();
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    ASSERT_EQ(ppm.size(), ref.size());
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const int d = std::abs(int(ref[i]) - int(ppm[i]));
        sum += d;
        worst = std::max(worst, d);
    }
    const double mean = sum / double(width * height * 3);
    // stb_image's integer IDCT and chroma upsampling round a little differently from the encoder's
    // own decoder: measured mean 0.229, max 3 (the same with and without its SIMD paths).
    EXPECT_LE(mean, 0.23);
    EXPECT_LE(worst, 3);
    RecordProperty("testorig_mean_error", std::to_string(mean));
    RecordProperty("testorig_max_error", worst);
}

TEST_F(CorpusImageTest, UnsupportedJpegsFailClearly) {
    for (const char* name : {"testimgari.jpg", "monkey12.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path file = kImages / "jpeg" / name;
        const std::string e = errorText(load(file));
        EXPECT_TRUE(contains(e, "ImageLoader: cannot load \"" + file.string() +
                                        "\": cannot decode JPEG image ("))
                << e;
    }
}

} // namespace
