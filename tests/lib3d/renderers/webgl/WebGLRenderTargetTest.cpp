// Render targets as scene-side objects: defaults, options from maps, size changes, clone and copy.
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>

namespace lib3d::test {
namespace {

// Checks render targets purely as objects: no renderer is created and nothing is drawn. Each test
// builds a target directly, changes it through its public methods, and reads back its fields, its
// texture and the image behind the texture's source. Options start as a kit::Map, pass through
// fromMap and reach the constructor as a shared object. Where console output matters, a
// ConsoleCapture is created before the target, so that lines printed during construction are
// caught as well.
const char* const kSamplesWarning =
        "Important warn: make sure set samples before setRenderTarget  ";

// fromMap returns its result by value; it is moved to the heap because the target constructors are
// given shared options. A wrongly typed entry throws here, before any target exists.
std::shared_ptr<WebGLRenderTargetOptions> optionsOf(const kit::Map& map) {
    return std::make_shared<WebGLRenderTargetOptions>(WebGLRenderTargetOptions::fromMap(map));
}

TEST(WebGLRenderTargetTest, DefaultsOfAPlainTarget) {
    kit::ConsoleCapture console;
    WebGLRenderTarget target(256, 128);
    const Texture& texture = *target.texture;
    EXPECT_EQ(texture.minFilter, LinearFilter);
    EXPECT_EQ(texture.magFilter, LinearFilter);
    EXPECT_EQ(texture.format, RGBAFormat);
    EXPECT_EQ(texture.type, UnsignedByteType);
    EXPECT_EQ(texture.mapping, UVMapping);
    EXPECT_EQ(texture.wrapS, ClampToEdgeWrapping);
    EXPECT_FALSE(texture.generateMipmaps);
    EXPECT_FALSE(texture.flipY);
    EXPECT_TRUE(texture.isRenderTargetTexture);
    const auto image = texture.source->image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 128);
    EXPECT_EQ(image->depth, 1);
    EXPECT_TRUE(image->complete);
    // The image is complete although it has no data: a target knows its size from the start, but
    // has no pixels to supply.
    EXPECT_EQ(image->data, nullptr);
    EXPECT_TRUE(target.depthBuffer);
    EXPECT_FALSE(target.stencilBuffer);
    EXPECT_EQ(target.samples(), 0);
    EXPECT_EQ(target.depth, 1);
    EXPECT_FALSE(target.scissorTest);
    EXPECT_FALSE(target.isCubeRenderTarget());
    // Both rectangles start out covering the whole target, origin at 0, 0 and extent equal to
    // width and height.
    EXPECT_TRUE(target.viewport.equals(math::Vector4(0, 0, 256, 128)));
    EXPECT_TRUE(target.scissor.equals(math::Vector4(0, 0, 256, 128)));
    EXPECT_TRUE(console.lines().empty());
}

TEST(WebGLRenderTargetTest, OptionsReachTheTarget) {
    // The map and the multisample flag are the input, the flag choosing the class to build; the
    // remaining fields are the values expected afterwards.
    struct Row {
        const char* name;
        kit::Map options;
        bool multisample;
        bool depthBuffer;
        int samples;
        int minFilter;
        int type;
        bool generateMipmaps;
    };
    // A row sets only the options it is about, so its other columns also show that unset options
    // fall back to the defaults. A null value counts as unset. The multisample class arrives at 4
    // samples whether the map asks for 8 or says nothing.
    const Row rows[] = {
            {"no depth buffer",
             {{"depthBuffer", false}},
             false,
             false,
             0,
             LinearFilter,
             UnsignedByteType,
             false},
            {"four samples",
             {{"samples", 4}},
             false,
             true,
             4,
             LinearFilter,
             UnsignedByteType,
             false},
            {"nulls keep defaults",
             {{"samples", nullptr}, {"minFilter", nullptr}},
             false,
             true,
             0,
             LinearFilter,
             UnsignedByteType,
             false},
            {"half float with mipmaps",
             {{"type", HalfFloatType},
              {"generateMipmaps", true},
              {"minFilter", LinearMipmapLinearFilter}},
             false,
             true,
             0,
             LinearMipmapLinearFilter,
             HalfFloatType,
             true},
            {"multisample keeps 4",
             {{"samples", 8}},
             true,
             true,
             4,
             LinearFilter,
             UnsignedByteType,
             false},
            {"multisample with the page's options",
             {{"format", RGBAFormat}},
             true,
             true,
             4,
             LinearFilter,
             UnsignedByteType,
             false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kit::ConsoleCapture console;
        // Holding either class through the base pointer lets one set of checks serve both, and
        // samples() is read the way a caller with only the base type would read it.
        std::shared_ptr<WebGLRenderTarget> target =
                row.multisample ? std::make_shared<WebGLMultisampleRenderTarget>(
                                          8, 4, optionsOf(row.options))
                                : std::make_shared<WebGLRenderTarget>(8, 4, optionsOf(row.options));
        EXPECT_EQ(target->depthBuffer, row.depthBuffer);
        EXPECT_EQ(target->samples(), row.samples);
        EXPECT_EQ(target->texture->minFilter, row.minFilter);
        EXPECT_EQ(target->texture->type, row.type);
        EXPECT_EQ(target->texture->generateMipmaps, row.generateMipmaps);
        // Samples given through the options raise no warning, even on a plain target; calling
        // setSamples on one does.
        EXPECT_TRUE(console.lines().empty());
    }
}

TEST(WebGLRenderTargetTest, OptionsOfTheWrongTypeAreTypeErrors) {
    // No conversion is made between kinds: 1023.0 is refused though the integer 1023 is
    // RGBAFormat, 1 and 0 are not booleans, and true is not a count. The last row is an integer,
    // but 2 to the power 40 does not fit in 32 bits.
    const kit::Map rows[] = {
            {{"format", "rgba"}},     {{"format", 1023.0}},          {{"depthBuffer", 1}},
            {{"generateMipmaps", 0}}, {{"samples", true}},           {{"depthTexture", 3}},
            {{"ignoreDepth", "no"}},  {{"wrapS", int64_t(1) << 40}},
    };
    for (const kit::Map& row : rows) {
        SCOPED_TRACE(kit::valueText(kit::Value(row)));
        EXPECT_THROW(WebGLRenderTargetOptions::fromMap(row), kit::TypeError);
    }
    // The accepted counterpart of the depthTexture row above: the very same object comes out, not
    // a copy.
    const auto depthTexture = std::make_shared<DepthTexture>();
    EXPECT_EQ(WebGLRenderTargetOptions::fromMap({{"depthTexture", depthTexture}}).depthTexture,
              depthTexture);
}

TEST(WebGLRenderTargetTest, ToJsonHoldsTheSeventeenKeysInOrder) {
    const kit::Map json = WebGLRenderTargetOptions::fromMap({{"format", RGBAFormat}}).toJSON();
    const std::vector<std::string> keys = {"wrapS",           "wrapT",
                                           "magFilter",       "minFilter",
                                           "format",          "type",
                                           "anisotropy",      "depthBuffer",
                                           "mapping",         "stencilBuffer",
                                           "generateMipmaps", "depthTexture",
                                           "encoding",        "useMultisampleRenderToTexture",
                                           "ignoreDepth",     "useRenderToTexture",
                                           "samples"};
    std::vector<std::string> actual;
    for (const auto& [key, value] : json) {
        actual.push_back(key);
    }
    // Comparing whole vectors checks the order and the absence of extra keys along with the names.
    EXPECT_EQ(actual, keys);
    EXPECT_EQ(*json.find("format"), kit::Value(1023));
    EXPECT_EQ(*json.find("generateMipmaps"), kit::Value(false));
    EXPECT_EQ(*json.find("stencilBuffer"), kit::Value(false));
    // Unset options stay in the output as null instead of being left out. depthBuffer is among
    // them, while generateMipmaps and stencilBuffer read false when unset.
    for (const char* key : {"wrapS", "wrapT", "magFilter", "minFilter", "type", "anisotropy",
                            "mapping", "encoding", "samples", "depthBuffer", "depthTexture"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(json.find(key)->isNull());
    }
}

TEST(WebGLRenderTargetTest, SetSizeDisposesOnlyOnANewSize) {
    WebGLRenderTarget target(16, 8);
    int disposed = 0;
    int textureDisposed = 0;
    target.addEventListener("dispose", [&](Event&) { ++disposed; });
    target.texture->addEventListener("dispose", [&](Event&) { ++textureDisposed; });
    // Moved off its default so that the next call has something to undo: setting the same size
    // disposes nothing, yet still resets the viewport.
    target.viewport.set(1, 2, 3, 4);
    target.setSize(16, 8);
    EXPECT_EQ(disposed, 0);
    EXPECT_TRUE(target.viewport.equals(math::Vector4(0, 0, 16, 8)));

    // Only the width differs, which is enough to dispose both the target and its texture, once
    // each.
    target.setSize(32, 8);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(textureDisposed, 1);
    EXPECT_EQ(target.width, 32);
    const auto image = target.texture->source->image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 8);
    EXPECT_TRUE(target.scissor.equals(math::Vector4(0, 0, 32, 8)));
}

TEST(WebGLRenderTargetTest, SamplesWarnOnPlainTargetsOnly) {
    kit::ConsoleCapture console;
    WebGLRenderTarget plain(4, 4);
    plain.setSamples(2);
    EXPECT_EQ(plain.samples(), 2);
    EXPECT_EQ(console.lines(), std::vector<std::string>{kSamplesWarning});

    // Without this the plain target's warning would still be held and the final check for silence
    // would fail.
    console.clear();
    WebGLMultisampleRenderTarget multisample(4, 4);
    multisample.setSamples(8);
    EXPECT_EQ(multisample.samples(), 8);
    EXPECT_TRUE(console.lines().empty());
}

TEST(WebGLRenderTargetTest, CloneAndCopy) {
    kit::ConsoleCapture console;
    // Kept in a variable so the clone can be shown to hold this same options object.
    auto options = optionsOf({{"samples", 2}});
    WebGLRenderTarget plain(64, 32, options);
    // Neither value is a default, which shows what a clone takes over: the viewport is carried,
    // the scissor test is not.
    plain.scissorTest = true;
    plain.viewport.set(1, 2, 30, 20);
    const std::shared_ptr<WebGLRenderTarget> copy = plain.clone();
    // Construction with samples in the options is silent, so this single line comes from cloning.
    EXPECT_EQ(console.lines(), std::vector<std::string>{kSamplesWarning});
    EXPECT_EQ(copy->options, options);
    EXPECT_EQ(copy->samples(), 2);
    EXPECT_FALSE(copy->scissorTest);
    EXPECT_TRUE(copy->viewport.equals(math::Vector4(1, 2, 30, 20)));
    EXPECT_NE(copy->texture, plain.texture);
    EXPECT_TRUE(copy->texture->isRenderTargetTexture);
    // The clone's texture has its own source with its own uuid, but both sources point to one
    // image object.
    EXPECT_NE(copy->texture->source, plain.texture->source);
    EXPECT_NE(copy->texture->source->uuid, plain.texture->source->uuid);
    EXPECT_EQ(copy->texture->source->image(), plain.texture->source->image());
    EXPECT_EQ(dynamic_cast<WebGLMultisampleRenderTarget*>(copy.get()), nullptr);

    console.clear();
    WebGLMultisampleRenderTarget multisample(8, 8);
    // A new multisample target has 4 samples, so reading 2 from the clone proves that the value
    // was copied.
    multisample.setSamples(2);
    const std::shared_ptr<WebGLRenderTarget> msCopy = multisample.clone();
    EXPECT_NE(dynamic_cast<WebGLMultisampleRenderTarget*>(msCopy.get()), nullptr);
    EXPECT_EQ(msCopy->samples(), 2);
    EXPECT_TRUE(console.lines().empty());
}

TEST(WebGLRenderTargetTest, CubeTargetHasSixFacesOfOneImage) {
    WebGLCubeRenderTarget cube(256);
    EXPECT_TRUE(cube.isCubeRenderTarget());
    EXPECT_EQ(cube.width, 256);
    EXPECT_EQ(cube.height, 256);
    auto texture = std::dynamic_pointer_cast<CubeTexture>(cube.texture);
    ASSERT_NE(texture, nullptr);
    const ImageList* faces = texture->source->images();
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->size(), 6u);
    // These are pointer comparisons: all six entries are one image, so checking the width of the
    // first covers every face.
    for (const auto& face : *faces) {
        EXPECT_EQ(face, faces->front());
    }
    EXPECT_EQ(faces->front()->width, 256);
    EXPECT_EQ(texture->mapping, UVMapping);
    EXPECT_EQ(texture->minFilter, LinearFilter);
    EXPECT_TRUE(texture->isRenderTargetTexture);
    EXPECT_FALSE(texture->generateMipmaps);
}

} // namespace
} // namespace lib3d::test
