/*
 * Checks how FileLoader turns a URL into text, bytes or JSON, and how LoadingManager counts the
 * work. The FileLoader tests start requests, look at the state before the loop has turned, then
 * call settle() and look at futures, callbacks, read counts and itemsEnded. Running reads are
 * tracked behind static methods, so that state is not tied to one loader, and several tests check
 * that it is empty again afterwards. The last two tests are about LoadingManager itself and run
 * without the fixture.
 */
#include "lib3d/loaders/FileLoader.h"

#include "LoaderFixture.h"
#include "kit/Json.h"

#include <gtest/gtest.h>

namespace {

using lib3d::loaders::FileLoader;
using lib3d::loaders::LoadedData;
using lib3d::loaders::LoadingManager;
using loadertest::contains;
using loadertest::errorText;

// Adds nothing to the shared fixture but a suite name. The base resets the default manager before
// and after each test, so loaders built here without a manager start from a fresh one.
class FileLoaderTest : public loadertest::LoaderFixture {};

TEST_F(FileLoaderTest, MergesRequestsForAUrlWhoseReadIsRunning) {
    assets->put("assets/a.txt", std::string("alpha"));
    auto manager = std::make_shared<LoadingManager>();
    FileLoader loader(manager);
    std::vector<std::string> heard;
    // The callbacks capture `heard` by reference and run inside settle(), so it has to outlive
    // that call. The "1:" and "2:" prefixes make the order of delivery visible.
    auto first = loader.load("assets/a.txt",
                             [&](const LoadedData& d) { heard.push_back("1:" + d.text()); });
    auto second = loader.load("assets/a.txt",
                              [&](const LoadedData& d) { heard.push_back("2:" + d.text()); });
    // The second request joined the first read: its own result is empty at once.
    ASSERT_TRUE(second.isReady());
    EXPECT_TRUE(second.get().isNone());
    // The loop has not turned yet, so the read that both requests depend on is still pending.
    EXPECT_FALSE(first.isReady());
    EXPECT_TRUE(FileLoader::isLoading("assets/a.txt"));

    settle();
    // One read serves both callbacks, in the order the requests were made. The manager counts the
    // read and not the requests, which is why itemsEnded is 1 below.
    EXPECT_EQ(assets->reads("assets/a.txt"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"1:alpha", "2:alpha"}));
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(first.get().text(), "alpha");
    EXPECT_EQ(manager->itemsEnded, 1);
    EXPECT_EQ(FileLoader::loadingCount(), 0u);

    // A request after the read ended reads the bundle again.
    auto third = loader.loadAsync("assets/a.txt");
    settle();
    EXPECT_EQ(third.get().text(), "alpha");
    EXPECT_EQ(assets->reads("assets/a.txt"), 2);
    EXPECT_EQ(manager->itemsEnded, 2);
}

// Runs each data URI through load and loadAsync. Bad input fails before the loop turns, while good
// input is delivered by settle().
TEST_F(FileLoaderTest, DataUrisDecodeByResponseTypeOnALaterTurn) {
    struct Row {
        const char* url;
        const char* type;
        std::vector<uint8_t> bytes; // expected bytes (byte modes)
        const char* text;           // expected text, JSON text, or the error's text
        enum { Bytes, Text, Json, Fails } kind;
    };
    // The response type decides how far a payload is decoded. A plain "a%20b" becomes "a b" as
    // bytes but stays "a%20b" as text, while a base64 payload is decoded in both modes. An empty
    // type acts as text, and upper case in the type makes no difference. The base64 rows fail on
    // missing padding, on "=" in the middle and on a space. A payload can also pass base64 and
    // then fail as UTF-8, but just when text is asked for.
    const Row rows[] = {
            {"data:application/octet-stream;base64,AAEC", "arraybuffer", {0, 1, 2}, "", Row::Bytes},
            {"data:,abc", "text", {}, "abc", Row::Text},
            {"data:,abc", "json", {}, "FileLoader: cannot load \"data:,abc\"", Row::Fails},
            {"data:,a%20b", "arraybuffer", {'a', ' ', 'b'}, "", Row::Bytes},
            {"data:,a%20b", "text", {}, "a%20b", Row::Text},
            {"data:,x", "ArrayBuffer", {'x'}, "", Row::Bytes},
            {"data:;base64,aGk=", "text", {}, "hi", Row::Text},
            {"data:text/plain;charset=utf-8;base64,aGk=", "", {}, "hi", Row::Text},
            {"data:application/json;base64,eyJhIjoxfQ==", "json", {}, "{\"a\":1}", Row::Json},
            {"data:,[1,2]", "JSON", {}, "[1,2]", Row::Json},
            {"data:;base64,AAE", "arraybuffer", {}, "Invalid base64", Row::Fails},
            {"data:;base64,A=AA", "arraybuffer", {}, "Invalid base64", Row::Fails},
            {"data:;base64,AA AA", "arraybuffer", {}, "Invalid base64", Row::Fails},
            {"data:;base64,/w==", "text", {}, "Invalid UTF-8", Row::Fails},
            {"data:,%zz", "arraybuffer", {}, "Invalid percent escape", Row::Fails},
            {"data:,x",
             "blob",
             {},
             " FileLoader responseType: blob need support .... ",
             Row::Fails},
            {"data:,x",
             "Document",
             {},
             "FileLoader responseType: document is not support ....  ",
             Row::Fails},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " as " + row.type);
        // A manager per row keeps itemsEnded starting from zero, so the counts below belong to
        // this row alone.
        auto manager = std::make_shared<LoadingManager>();
        FileLoader loader(manager);
        loader.setResponseType(row.type);
        // An optional tells "onLoad was not called" apart from "onLoad got an empty result".
        std::optional<LoadedData> heard;
        std::vector<std::string> errors;
        auto f = loader.load(
                row.url, [&](const LoadedData& d) { heard = d; },
                [&](const std::string& e) { errors.push_back(e); });
        // A second request for the same URL does not join the first, because data URIs are not
        // tracked as running reads. Both do their own work, hence the count of 2 for good rows.
        auto async = loader.loadAsync(row.url);
        EXPECT_EQ(FileLoader::loadingCount(), 0u); // data URIs never enter `loading`
        // The future from load is finished at once in both cases: it holds the error for a failing
        // row and an empty result otherwise.
        ASSERT_TRUE(f.isReady());
        if (row.kind == Row::Fails) {
            // onError has already run here, before any turn of the loop. The loadAsync call passes
            // no callbacks, so it adds no second entry.
            EXPECT_EQ(errors.size(), 1u);
            const std::string e = errorText(f);
            // Response type errors are compared whole, odd spacing included, and do not name the
            // URL. The other errors must contain both the fault and the URL.
            if (contains(row.text, "responseType")) {
                EXPECT_EQ(e, row.text);
            } else {
                EXPECT_TRUE(contains(e, row.text)) << e;
                EXPECT_TRUE(contains(e, row.url)) << e;
            }
            // errorText gives "(not finished)" for a pending future, so this equality also shows
            // that loadAsync failed at once.
            EXPECT_EQ(errorText(async), e);
            settle();
            EXPECT_FALSE(heard.has_value());
            // A data URI that fails ends no item, whereas a failed bundle read still ends one (see
            // AFailedReadFailsEveryWaiterAndLeavesLoading).
            EXPECT_EQ(manager->itemsEnded, 0);
            continue;
        }
        EXPECT_TRUE(f.get().isNone());
        EXPECT_FALSE(heard.has_value()); // delivered on a later turn
        EXPECT_FALSE(async.isReady());
        settle();
        ASSERT_TRUE(heard.has_value());
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(manager->itemsEnded, 2);
        switch (row.kind) {
            case Row::Bytes:
                EXPECT_EQ(heard->bytes(), row.bytes);
                break;
            case Row::Text:
                EXPECT_EQ(heard->text(), row.text);
                break;
            case Row::Json:
                // The parsed value is written back to JSON text, so the row can hold its
                // expectation as a plain string.
                EXPECT_EQ(kit::toJsonText(heard->json()), row.text);
                break;
            default:
                break;
        }
        EXPECT_EQ(async.isReady(), true);
    }
}

TEST_F(FileLoaderTest, RoutesByUrlAndResponseType) {
    // Each source holds different content, so the loaded text shows which service answered.
    assets->put("assets/models/a.bin", std::string("bundle"));
    files->put("C:/x/a.bin", std::string("file"));
    // The name begins with "http" but has no scheme, so it must reach the file system and not the
    // HTTP client.
    files->put("httpx.png", std::string("a file"));
    http->reply("https://host/a.txt", 200, "web");
    http->reply("HTTP://127.0.0.1/b", 200, "loop");
    struct Row {
        const char* path;
        const char* url;
        const char* type;
        const char* expected;
        bool text;
    };
    // In the first row path and url join to "assets/models/a.bin", which is a bundle key. A drive
    // path goes to the file system, and a scheme in capitals still goes to HTTP.
    const Row rows[] = {
            {"assets/models/", "a.bin", "arraybuffer", "bundle", false},
            {"", "C:/x/a.bin", "arraybuffer", "file", false},
            {"", "httpx.png", "text", "a file", true},
            {"", "https://host/a.txt", "text", "web", true},
            {"", "HTTP://127.0.0.1/b", "arraybuffer", "loop", false},
            // Only data URIs lower-case the type: "Text" and "json" read bytes.
            {"assets/models/", "a.bin", "Text", "bundle", false},
            {"assets/models/", "a.bin", "json", "bundle", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + row.url + " as " + row.type);
        FileLoader loader;
        loader.setPath(row.path);
        loader.setResponseType(row.type);
        auto f = loader.loadAsync(row.url);
        settle();
        // Stops the test with the error's text before get() below could throw it.
        ASSERT_EQ(errorText(f), "");
        if (row.text) {
            EXPECT_EQ(f.get().text(), row.expected);
        } else {
            const auto& b = f.get().bytes();
            EXPECT_EQ(std::string(b.begin(), b.end()), row.expected);
        }
    }
    // Three rows name this key, and each one settles before the next begins, so no request joins
    // another and the bundle is read three times.
    EXPECT_EQ(assets->reads("assets/models/a.bin"), 3);
    EXPECT_EQ(files->reads("C:/x/a.bin"), 1);
    EXPECT_EQ(files->reads("httpx.png"), 1);
}

// Three requests share one failing read. It has to leave the table of running reads as well, or
// the later request would wait on a read that has already ended.
TEST_F(FileLoaderTest, AFailedReadFailsEveryWaiterAndLeavesLoading) {
    auto manager = std::make_shared<LoadingManager>();
    FileLoader loader(manager);
    std::vector<std::string> heard;
    auto first = loader.load(
            "assets/none.txt", [&](const LoadedData&) { heard.push_back("load 1"); },
            [&](const std::string& e) { heard.push_back("error 1: " + e); });
    auto second = loader.loadAsync("assets/none.txt");
    auto third = loader.load(
            "assets/none.txt", [&](const LoadedData&) { heard.push_back("load 3"); },
            [&](const std::string& e) { heard.push_back("error 3: " + e); });
    settle();
    EXPECT_EQ(FileLoader::loadingCount(), 0u);
    // One shared read counts as one ended item, even though it failed.
    EXPECT_EQ(manager->itemsEnded, 1);
    EXPECT_EQ(assets->reads("assets/none.txt"), 1);
    const std::string e = errorText(first);
    EXPECT_TRUE(contains(e, "FileLoader: cannot load \"assets/none.txt\"")) << e;
    EXPECT_TRUE(contains(e, "no such asset")) << e;
    EXPECT_EQ(errorText(second), e);
    EXPECT_TRUE(third.get().isNone()); // joined the read: its own result was empty at once
    // Callbacks run in request order with the same text the futures carry. The loadAsync request
    // in between has no callbacks and so leaves no entry.
    EXPECT_EQ(heard, (std::vector<std::string>{"error 1: " + e, "error 3: " + e}));

    // Once the key exists, a new request reads and succeeds.
    assets->put("assets/none.txt", std::string("here now"));
    auto again = loader.loadAsync("assets/none.txt");
    settle();
    EXPECT_EQ(again.get().text(), "here now");
}

// No response type is set, so this also shows that a loader reads text by default.
TEST_F(FileLoaderTest, TextModeDecodesUtf8Strictly) {
    // Each row pairs the raw bytes with whether they must decode. Accepted bytes come back
    // unchanged.
    const std::vector<std::pair<std::vector<uint8_t>, bool>> rows = {
            {{'o', 'k', 0xC3, 0xA9}, true},    // "é"
            {{0xF0, 0x9F, 0x98, 0x80}, true},  // U+1F600
            {{'a', 0xC3}, false},              // truncated
            {{0xC0, 0xAF}, false},             // overlong "/"
            {{0xED, 0xA0, 0x80}, false},       // surrogate
            {{0xF4, 0x90, 0x80, 0x80}, false}, // past U+10FFFF
            {{0xFF}, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Replaces the previous row's content under the same key. The earlier read has finished by
        // now, so the new request reads afresh.
        assets->put("assets/t.txt", rows[i].first);
        FileLoader loader;
        auto f = loader.loadAsync("assets/t.txt");
        settle();
        if (rows[i].second) {
            EXPECT_EQ(f.get().text(), std::string(rows[i].first.begin(), rows[i].first.end()));
        } else {
            const std::string e = errorText(f);
            EXPECT_TRUE(contains(e, "\"assets/t.txt\"")) << e;
            EXPECT_TRUE(contains(e, "Invalid UTF-8")) << e;
            // The error keeps its type although the URL was added to its text, and the future
            // throws it again on a second get().
            EXPECT_THROW(f.get(), kit::FormatError);
        }
    }
}

TEST_F(FileLoaderTest, HttpRepliesByStatusAndCharset) {
    http->reply("https://h/missing", 404, "gone away", "text/plain");
    // The byte 0xE9 is "é" in ISO-8859-1 and must come out as the two UTF-8 bytes 0xC3 0xA9, the
    // same text as the reply below it.
    http->reply("https://h/latin", 200, "caf\xe9", "text/plain; charset=ISO-8859-1");
    // The charset value is in quotes here, which must not stop it from being recognised.
    http->reply("https://h/utf", 200, "caf\xc3\xa9", "text/plain; charset=\"utf-8\"");
    http->reply("https://h/sjis", 200, "x", "text/plain; charset=Shift_JIS");

    auto manager = std::make_shared<LoadingManager>();
    FileLoader loader(manager);
    std::vector<std::string> errors;
    bool loaded = false;
    auto f = loader.load(
            "https://h/missing", [&](const LoadedData&) { loaded = true; },
            [&](const std::string& e) { errors.push_back(e); });
    auto async = loader.loadAsync("https://h/missing");
    settle();
    EXPECT_FALSE(loaded);
    // onError receives the body of the error page, while the future's error names the URL and the
    // status.
    EXPECT_EQ(errors, (std::vector<std::string>{"gone away"}));
    EXPECT_TRUE(contains(errorText(f), "\"https://h/missing\": HTTP status 404"));
    EXPECT_EQ(errorText(async), errorText(f));
    EXPECT_EQ(manager->itemsEnded, 1);

    auto latin = loader.loadAsync("https://h/latin");
    auto utf = loader.loadAsync("https://h/utf");
    auto sjis = loader.loadAsync("https://h/sjis");
    settle();
    EXPECT_EQ(latin.get().text(), "caf\xc3\xa9");
    EXPECT_EQ(utf.get().text(), "caf\xc3\xa9");
    // The charset is lower-cased before it is reported: "Shift_JIS" appears as "shift_jis".
    EXPECT_TRUE(contains(errorText(sjis), "Unsupported charset \"shift_jis\""));
}

TEST_F(FileLoaderTest, AnOnLoadThatThrowsFailsOnlyItsOwnRequest) {
    assets->put("assets/a.txt", std::string("x"));
    FileLoader loader;
    // The exception from onLoad ends up in this request's own future. The second request shares
    // the read and must still get its data.
    auto first =
            loader.load("assets/a.txt", [](const LoadedData&) { throw kit::StateError("boom"); });
    auto second = loader.loadAsync("assets/a.txt");
    settle();
    EXPECT_EQ(errorText(first), "boom");
    EXPECT_EQ(second.get().text(), "x");
}

TEST(LoadingManager, CountsItems) {
    LoadingManager m;
    m.itemStart();
    m.itemStart();
    EXPECT_TRUE(m.busy);
    // Two items started and one ended leaves the manager busy. The flag clears when the two counts
    // meet.
    m.itemEnd();
    EXPECT_TRUE(m.busy);
    m.itemEnd();
    EXPECT_FALSE(m.busy);

    LoadingManager n;
    // Set by hand so that a change made by itemEnd would show. With 1 ended against 0 started the
    // counts do not match, and the flag is left alone.
    n.busy = true;
    n.itemEnd(); // without a start: ended passes started and busy stays as it was
    EXPECT_EQ(n.itemsEnded, 1);
    EXPECT_EQ(n.itemsStarted, 0);
    EXPECT_TRUE(n.busy);
    EXPECT_EQ(n.getHandler("a.png"), nullptr);
}

TEST(LoadingManager, DefaultIsSharedUntilReset) {
    // This test has no fixture to reset the default manager, so it clears whatever earlier tests
    // in the process left behind.
    lib3d::loaders::detail::resetDefaultLoadingManager();
    auto a = lib3d::loaders::DefaultLoadingManager();
    EXPECT_EQ(FileLoader().manager, a);
    lib3d::loaders::detail::resetDefaultLoadingManager();
    EXPECT_NE(lib3d::loaders::DefaultLoadingManager(), a);
}

} // namespace
