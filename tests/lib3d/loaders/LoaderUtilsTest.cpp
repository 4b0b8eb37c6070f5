/*
 * Checks the string helpers that loaders use to split, join and vet URLs and to decode text; no
 * event loop or platform service is involved. Most tests walk a table and name the row in a trace.
 * Two ways of joining are covered: resolveURL combines a reference with a base and lets it
 * through, while resolveReference decodes escapes, folds "." and ".." and throws
 * kit::ArgumentError when the result would leave the place the model may read from.
 */
#include "lib3d/loaders/LoaderUtils.h"

#include "kit/Console.h"
#include "support/FuzzFixtures.h"

#include <gtest/gtest.h>

namespace {

using lib3d::loaders::LoaderUtils;

TEST(LoaderUtils, ExtractUrlBase) {
    // The base keeps its final slash, so a file name can be appended directly. Without a slash in
    // the input the result is "./".
    EXPECT_EQ(LoaderUtils::extractUrlBase("a/b/c.gltf"), "a/b/");
    EXPECT_EQ(LoaderUtils::extractUrlBase("c.gltf"), "./");
    EXPECT_EQ(LoaderUtils::extractUrlBase("/c.gltf"), "/");
    EXPECT_EQ(LoaderUtils::extractUrlBase(""), "./");
}

TEST(LoaderUtils, ResolveUrl) {
    struct Row {
        const char* url;
        const char* path;
        const char* expected;
        bool line; // prints the console line
    };
    const Row rows[] = {
            {"tex.png", "assets/m/", "assets/m/tex.png", false},
            {"/img/a.png", "https://host.example/models/m/", "https://host.example/img/a.png",
             true},
            {"/img/a.png", "HTTP://host/x/", "HTTP://host/img/a.png", true},
            {"//cdn/a.png", "https://host/m/", "//cdn/a.png", true},
            {"data:image/png;base64,AAAA", "assets/m/", "data:image/png;base64,AAAA", false},
            {"DATA:,x", "assets/m/", "DATA:,x", false},
            {"blob:abc", "assets/m/", "blob:abc", false},
            {"HTTPS://a/b.png", "assets/m/", "HTTPS://a/b.png", false},
            {"", "assets/m/", "", false},
            {"/abs.png", "assets/m/", "assets/m//abs.png", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " against " + row.path);
        // A new capture per row, so lines() holds just what this call printed.
        kit::ConsoleCapture capture;
        EXPECT_EQ(LoaderUtils::resolveURL(std::string(row.url), row.path), row.expected);
        EXPECT_EQ(capture.lines(),
                  row.line ? std::vector<std::string>{"GLTFHelper.resolveURL todo debug  "}
                           : std::vector<std::string>{});
    }
    // A value that is not a string, whether a number or empty, resolves to an empty URL.
    EXPECT_EQ(LoaderUtils::resolveURL(kit::Value(3), "assets/"), "");
    EXPECT_EQ(LoaderUtils::resolveURL(kit::Value(), "assets/"), "");
}

// A bundle key is a path under one of the bundle's folders, named whole.
TEST(LoaderUtils, BundleKeysNameAPathUnderAnAssetFolder) {
    // The folder name must stand at the very start, in lower case, and be followed by "/". So
    // "assets/" is a key while "assets" and "./assets/m.gltf" are not.
    const struct {
        const char* url;
        bool key;
    } rows[] = {
            {"assets/m.gltf", true},    {"packages/p/m.gltf", true},
            {"assets/", true},          {"assetsX/m.gltf", false},
            {"packagesX/a", false},     {"assets", false},
            {"packages", false},        {"my/assets/m.gltf", false},
            {"./assets/m.gltf", false}, {"", false},
            {"Assets/m.gltf", false},   {"assets\\m.gltf", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(lib3d::loaders::isBundleKey(row.url), row.key);
    }
}

TEST(LoaderUtils, DecodeTextIsStrict) {
    const std::vector<uint8_t> ok = {'h', 0xC3, 0xA9};
    EXPECT_EQ(LoaderUtils::decodeText(ok), "h\xC3\xA9");
    // 0xE2 opens a three-byte sequence, but one byte follows it. The error names the offset of
    // that opening byte, 2, and not the end of the input.
    const std::vector<uint8_t> bad = {'h', 'i', 0xE2, 0x82};
    try {
        LoaderUtils::decodeText(bad);
        ADD_FAILURE();
    } catch (const kit::FormatError& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 byte at offset 2");
    }
}

TEST(LoaderUtils, ReferencesFromInsideAModelAreConfined) {
    struct Row {
        const char* uri;
        const char* base;
        const char* expected; // the resolved URL, or the fault in the refusal
        bool refused;
    };
    // How far ".." may climb depends on the base. Under a bundle folder it may go up and even
    // cross over: "../../../packages/p/a.png" from "assets/models/temple/" lands on
    // "packages/p/a.png". With a local base it may not leave the model's folder, and "./assets/m/"
    // counts as local. With an HTTP base the limit is the server's root. Escapes are decoded
    // before these checks, so "%2e%2e/x" is refused like "../x". Spaces stay plain in local paths
    // and bundle keys but are escaped again for HTTP.
    const Row rows[] = {
            {"tex.png", "assets/models/m/", "assets/models/m/tex.png", false},
            {"Box%20With%20Spaces.png", "assets/m/", "assets/m/Box With Spaces.png", false},
            {"Box With Spaces.png", "assets/m/", "assets/m/Box With Spaces.png", false},
            {"../textures/a.png", "assets/models/m/", "assets/models/textures/a.png", false},
            {"sub/./b/../c.png", "/home/u/models/", "/home/u/models/sub/c.png", false},
            {"httpx.png", "/home/u/models/", "/home/u/models/httpx.png", false},
            {"tex.png", "./", "./tex.png", false},
            {"data:;base64,AAAA", "/home/u/models/", "data:;base64,AAAA", false},
            {"https://example.org/a.png", "assets/m/", "https://example.org/a.png", false},
            {"../b/a b.png", "https://host/m/x/", "https://host/m/b/a%20b.png", false},
            {"../../etc/passwd", "/home/u/models/", "climbs out of the model's folder", true},
            {"%2e%2e/x", "/home/u/models/", "climbs out of the model's folder", true},
            {"../../x", "assets/models/", "climbs out of the asset bundle", true},
            {"../../../x", "assets/models/", "climbs out of the asset bundle", true},
            {"../../../x.png", "https://host/m/", "climbs above the server's root", true},
            // Folder names compare whole: "assetsX" is a folder inside or beside "assets", never
            // the asset folder itself.
            {"../../assetsX/a.png", "assets/models/temple/", "assets/assetsX/a.png", false},
            {"../../../assetsX/a.png", "assets/models/temple/", "climbs out of the asset bundle",
             true},
            {"../../../packagesX/a.png", "assets/models/temple/", "climbs out of the asset bundle",
             true},
            {"../../../packages/p/a.png", "assets/models/temple/", "packages/p/a.png", false},
            {"../../assets/a.png", "assetsX/models/", "climbs out of the model's folder", true},
            // A reference that lands on an asset folder itself names no bundle entry: it would be
            // read from the working directory.
            {"../", "assets/models/", "names an asset folder itself", true},
            {"..", "assets/models/", "names an asset folder itself", true},
            {".", "assets/", "names an asset folder itself", true},
            {"./", "packages/", "names an asset folder itself", true},
            {"s/../../", "packages/x/", "names an asset folder itself", true},
            {"../../../packages", "assets/models/temple/", "names an asset folder itself", true},
            {"../../..", "assets/models/temple/", "climbs out of the asset bundle", true},
            {"../a.png", "packages/x/", "packages/a.png", false},
            {"tex.png", "assetsX/models/", "assetsX/models/tex.png", false},
            {"../a.png", "./assets/m/", "climbs out of the model's folder", true},
            {"/home/u/x", "/home/u/models/", "absolute path", true},
            {"%2Fetc%2Fpasswd", "assets/m/", "absolute path", true},
            {"a\\b", "/home/u/models/", "holds a backslash", true},
            {"a%5cb", "/home/u/models/", "holds a backslash", true},
            {"a%00b", "/home/u/models/", "holds a NUL character", true},
            {"//host/x", "/home/u/models/", "network-path reference", true},
            {"file:x", "/home/u/models/", "scheme not allowed", true},
            {"C:/x.png", "/home/u/models/", "scheme not allowed", true},
            {"%zz.png", "assets/m/", "Invalid percent escape", true},
            {"", "assets/m/", "empty reference", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.uri) + " against " + row.base);
        if (!row.refused) {
            EXPECT_EQ(LoaderUtils::resolveReference(row.uri, row.base), row.expected);
            continue;
        }
        try {
            LoaderUtils::resolveReference(row.uri, row.base);
            ADD_FAILURE() << "not refused";
        } catch (const kit::ArgumentError& e) {
            // The message quotes the reference exactly as given, before decoding. The percent row
            // needs its own text because that error also carries an offset: "%zz.png" breaks at
            // its first character, offset 0.
            EXPECT_EQ(std::string(e.what()),
                      std::string("LIB3D.LoaderUtils: refused reference \"") + row.uri + "\": " +
                              (std::string(row.expected).find("percent") != std::string::npos
                                       ? "Invalid percent escape at offset 0"
                                       : row.expected));
        }
    }
    // The fuzz fixtures from a bundle model: refused, or a bundle key.
    for (const auto& f : zarvane::test::fuzzFixtures("paths")) {
        SCOPED_TRACE(f.name);
        // Either outcome is accepted for a fixture, but the refusal must be an ArgumentError. An
        // exception of another type is not caught here and fails the test.
        try {
            const std::string key = LoaderUtils::resolveReference(f.bytes, "assets/models/temple/");
            EXPECT_TRUE(lib3d::loaders::isBundleKey(key)) << key;
        } catch (const kit::ArgumentError&) {
        }
    }
    // Material libraries written on Windows use "\" between folders.
    EXPECT_EQ(LoaderUtils::resolveReference("tex\\a.jpg", "assets/m/",
                                            {.backslashIsSeparator = true}),
              "assets/m/tex/a.jpg");
    // Treating "\" as a separator does not loosen the limits. Three steps up from "assets/m/",
    // which is two folders deep, still climbs out of the bundle.
    EXPECT_THROW(LoaderUtils::resolveReference("..\\..\\..\\x", "assets/m/",
                                               {.backslashIsSeparator = true}),
                 kit::ArgumentError);
}

} // namespace
