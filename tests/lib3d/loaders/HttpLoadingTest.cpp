// The loaders over the real HTTP client, against a server on 127.0.0.1.
#include "LoaderFixture.h"
#include "kit/Console.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/textures/Texture.h"
#include "support/LoopWait.h"
#include "support/LoopbackServer.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

namespace {

using lib3d::loaders::FileLoader;
using lib3d::loaders::LoadedData;
using lib3d::loaders::TextureLoader;
using loadertest::contains;
using loadertest::errorText;

// Runs the loaders with the real platform services on a private loop, against routes served by
// this process. Replies cross a real socket, so tests pump the loop until a future is ready
// instead of settling it once.
class HttpLoadingTest : public ::testing::Test {
protected:
    HttpLoadingTest() {
        lib3d::loaders::detail::resetDefaultLoadingManager();
        // A single pixel with three channel values, enough for a real decode whose width can be
        // checked.
        const auto png = testsupport::encodePng(1, 1, 3, {1, 2, 3});
        server.route("/a.txt", {200, "OK", {{"Content-Type", "text/plain"}}, "over the wire"});
        server.route("/missing.txt",
                     {404, "Not Found", {{"Content-Type", "text/plain"}}, "no such page"});
        server.route("/a.png", {200, "OK", {}, std::string(png.begin(), png.end())});
        // Serves the same valid image bytes as /a.png, so the status alone can make this request
        // fail.
        server.route("/missing.png", {404, "Not Found", {}, std::string(png.begin(), png.end())});
        server.route("/model/buffer.bin", {200, "OK", {}, "1111"});
        server.route("/missing.gltf", {404, "Not Found", {}, "<html>no such model</html>"});
        server.route("/missing.obj", {404, "Not Found", {}, ""});
    }
    ~HttpLoadingTest() override { lib3d::loaders::detail::resetDefaultLoadingManager(); }

    // Members are destroyed in reverse order: the services go first, then the loop they were built
    // on, then the server. Keep this order, as makeRealServices takes the loop.
    testsupport::LoopbackServer server;
    kit::EventLoop loop;
    platform::ScopedServices scope{platform::makeRealServices(loop, "")};
};

TEST_F(HttpLoadingTest, FileLoaderReadsBodiesAndHandsErrorPagesToOnError) {
    FileLoader loader;
    auto ok = loader.loadAsync(server.url("/a.txt"));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, ok));
    EXPECT_EQ(ok.get().text(), "over the wire");

    std::vector<std::string> errors;
    bool loaded = false;
    auto missing = loader.load(
            server.url("/missing.txt"), [&](const LoadedData&) { loaded = true; },
            [&](const std::string& e) { errors.push_back(e); });
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, missing));
    EXPECT_FALSE(loaded);
    // The page's body goes to onError and the status goes into the future's error, the same split
    // as with the fake client.
    EXPECT_EQ(errors, (std::vector<std::string>{"no such page"}));
    EXPECT_TRUE(contains(errorText(missing), "HTTP status 404"));
    EXPECT_EQ(FileLoader::loadingCount(), 0u);
}

TEST_F(HttpLoadingTest, TexturesDecodeOnlyFromOkReplies) {
    auto ok = TextureLoader().loadAsync(server.url("/a.png"));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, ok));
    // Shows a decode or network error as text before get() would throw it.
    ASSERT_EQ(errorText(ok), "");
    EXPECT_EQ(ok.get()->source->image()->width, 1);

    // The body is a valid image, but the status says it is an error page.
    auto missing = TextureLoader().loadAsync(server.url("/missing.png"));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, missing));
    EXPECT_TRUE(contains(errorText(missing), "HTTP status 404")) << errorText(missing);
}

// A reply that is an error page fails every loader with one message, whatever the page says.
TEST_F(HttpLoadingTest, ErrorPagesFailEveryLoaderAlike) {
    // Builds the part of the message that the loaders share. The prefix differs: glTF and OBJ
    // files are read through FileLoader, textures through ImageLoader.
    const auto expected = [&](const std::string& path) {
        return "cannot load \"" + server.url(path) + "\": HTTP status 404";
    };
    kit::ConsoleCapture console;
    // All three requests are started before the loop is pumped, so they are in flight together.
    // Each loader is a temporary that is gone by the end of its statement, and the request must
    // finish without it.
    auto gltf = lib3d::loaders::GLTFLoader().loadAsync(server.url("/missing.gltf"));
    auto obj = lib3d::loaders::OBJLoader().loadAsync(server.url("/missing.obj"));
    auto texture = TextureLoader().loadAsync(server.url("/missing.png"));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, gltf));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, obj));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, texture));
    EXPECT_EQ(errorText(gltf), "FileLoader: " + expected("/missing.gltf"));
    EXPECT_EQ(errorText(obj), "FileLoader: " + expected("/missing.obj"));
    EXPECT_EQ(errorText(texture), "ImageLoader: " + expected("/missing.png"));
}

// A model's absolute buffer URI is fetched through the client: plain HTTP reaches a loopback
// server and is refused for any other host (the corpus's non_relative_uri.gltf names one).
TEST_F(HttpLoadingTest, GltfBuffersWithAbsoluteUrisGoThroughTheClient) {
    using lib3d::loaders::GLTFLoader;
    using lib3d::loaders::GLTFParser;
    // Wraps the URI in a minimal glTF document with one buffer and asks the parser for that
    // buffer. It returns the error's text if there is one and the bytes as a string otherwise, so
    // one helper serves both outcomes.
    const auto bufferOf = [&](const std::string& uri) {
        const auto parser = GLTFLoader().createParser(
                LoadedData::fromText(R"({"asset":{"version":"2.0"},"buffers":[{"uri":")" + uri +
                                     R"("}]})"),
                "models/");
        auto f = parser->getDependency("buffer", 0);
        // ASSERT_TRUE cannot be used in a lambda that returns a value. If the wait fails,
        // errorText gives "(not finished)" and the lambda returns before it reaches get().
        EXPECT_TRUE(testsupport::pumpUntilReady(loop, f));
        const std::string error = errorText(f);
        if (!error.empty()) {
            return error;
        }
        const auto bytes = lib3d::loaders::bytesOf(f.get());
        return std::string(bytes->begin(), bytes->end());
    };
    EXPECT_EQ(bufferOf(server.url("/model/buffer.bin")), "1111");
    const std::string refused = bufferOf("http://example.com/buffer.bin");
    // The client's refusal arrives wrapped in the parser's own prefix, which names the buffer that
    // failed.
    EXPECT_TRUE(contains(refused, "LIB3D.GLTFLoader: buffer 0: ")) << refused;
    EXPECT_TRUE(contains(refused, "plain HTTP is allowed to loopback hosts only")) << refused;
}

} // namespace
