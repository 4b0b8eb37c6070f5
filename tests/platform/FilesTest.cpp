/*
 * Checks the asset bundle from the key inwards: which keys stay inside the root, how a
 * folder-backed bundle delivers bytes or errors, what a whole-file read refuses, and which needed
 * files a folder lacks. Loads return futures that settle when the event loop runs, so the tests
 * run it before reading a result. Key checks, whole-file reads and the folder check answer at
 * once, by return value or exception. The disk tests share a small real tree from FolderFixture;
 * the fake bundle is filled with put instead.
 */
#include "kit/EventLoop.h"
#include "platform/AssetBundle.h"
#include "platform/LocalFiles.h"
#include "support/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// confineBundleKey is given no root, so the verdict comes from the key and the result is relative
// to the root. Climbing is fine while the path stays inside: "assets/../packages/p.bin" goes down
// one, up one and down again, while "assets/../../etc/passwd" climbs one level above the root.
// "assets/.." stays inside but names the root itself, not an entry.
TEST(AssetBundle, KeysAreConfinedToTheRoot) {
    struct Row {
        const char* key;
        const char* expected; // nullptr: refused
    };
    const Row rows[] = {
            {"assets/a.txt", "assets/a.txt"},
            {"assets/./models/../a.txt", "assets/a.txt"},
            {"assets//a.txt", "assets/a.txt"},
            {"assets/../packages/p.bin", "packages/p.bin"},
            {"assets/../../etc/passwd", nullptr},
            {"../assets/a.txt", nullptr},
            {"/etc/passwd", nullptr},
            {"assets\\a.txt", nullptr},
            {"", nullptr},
            {"assets/..", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto got = platform::confineBundleKey(row.key);
        if (row.expected) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, row.expected);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
    // The length is passed because the constructor that takes only a pointer would stop at the NUL
    // and leave the valid key "assets/a". Ten counts those 8 characters, the NUL and the b.
    const std::string withNul("assets/a\0b", 10);
    EXPECT_FALSE(platform::confineBundleKey(withNul).has_value());
}

class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "assets/models");
        std::ofstream(root / "assets/models/a.txt") << "hello";
        // This file really exists beside assets, so a bundle rooted at assets that let
        // "../secret.txt" through would find it and the refusal test would fail.
        std::ofstream(root / "secret.txt") << "outside";
    }

    // Members are built in this order: root needs scratch's path and loop needs the clock.
    testsupport::ScratchDir scratch{"files"};
    fs::path root = scratch.path;
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
};

TEST_F(FolderFixture, BundleReadsArriveOnALaterTurn) {
    platform::FolderAssetBundle bundle(loop, root.string());
    auto f = bundle.load("assets/models/a.txt");
    EXPECT_FALSE(f.isReady());
    loop.runUntilIdle();
    ASSERT_TRUE(f.isReady());
    const auto bytes = f.get();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
}

TEST_F(FolderFixture, BundleRefusesKeysOutsideItAndMissingEntries) {
    platform::FolderAssetBundle bundle(loop, (root / "assets").string());
    const std::pair<const char*, const char*> rows[] = {
            {"../secret.txt", "the key leaves the bundle"},
            {"/etc/passwd", "the key leaves the bundle"},
            {"models/none.txt", "No such file"},
    };
    for (const auto& [key, fault] : rows) {
        SCOPED_TRACE(key);
        auto f = bundle.load(key);
        loop.runUntilIdle();
        ASSERT_TRUE(f.hasError());
        try {
            // hasError was asserted above, so get() throws here; an exception other than
            // kit::Error leaves the test body and fails it.
            f.get();
        } catch (const kit::Error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + key + "\""), std::string::npos)
                    << e.what();
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
        }
    }
}

TEST_F(FolderFixture, WholeReadsRefuseDirectoriesDevicesAndOverLongFiles) {
    EXPECT_EQ(platform::readWholeFile((root / "assets/models/a.txt").string()).size(), 5u);
    // A read of /dev/zero never reaches an end, so the expected fault is about the file's kind,
    // not its length.
    const std::pair<std::string, const char*> rows[] = {
            {(root / "assets").string(), "is a directory"},
            {"/dev/zero", "not a regular file"},
            {(root / "none").string(), "No such file"},
    };
    for (const auto& [path, fault] : rows) {
        SCOPED_TRACE(path);
        try {
            platform::readWholeFile(path);
            ADD_FAILURE() << "no error";
        } catch (const kit::Error& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    try {
        // The file holds 5 bytes, one more than the limit passed here.
        platform::readWholeFile((root / "assets/models/a.txt").string(), 4);
        ADD_FAILURE() << "no error";
    } catch (const kit::Error& e) {
        EXPECT_NE(std::string(e.what()).find("larger than the limit of 4 bytes"),
                  std::string::npos);
    }
}

// The check looks for each needed file: a folder in its place, an empty file (a copy that stopped
// short) or a link to nothing count as missing; what else the folder holds (the generator's logs,
// its marker) is not looked at.
TEST_F(FolderFixture, TheBundleCheckFindsWhatIsMissingAndNothingElse) {
    fs::create_directories(root / "assets/sounds/rain.mp3");
    std::ofstream(root / "assets/empty.png");
    fs::create_symlink(root / "gone", root / "assets/link.glb");
    std::ofstream(root / ".zarvane-bundle") << "";
    std::ofstream(root / "build.log") << "log";
    const std::string_view needed[] = {"assets/models/a.txt", "assets/sounds/rain.mp3",
                                       "assets/empty.png",    "assets/link.glb",
                                       "icons/none.png",      "secret.txt"};
    // Of the six needed files only a.txt and secret.txt are regular and non-empty; the other four
    // come back in the order of the needed list.
    const platform::BundleCheck check = platform::checkBundleFolder(root.string(), needed);
    EXPECT_TRUE(check.rootFound);
    EXPECT_EQ(check.needed, 6u);
    EXPECT_EQ(check.missing, (std::vector<std::string>{"assets/sounds/rain.mp3", "assets/empty.png",
                                                       "assets/link.glb", "icons/none.png"}));
    EXPECT_FALSE(check.complete());
    // Only what is needed: the same folder is whole for the files it has.
    const std::string_view present[] = {"assets/models/a.txt", "secret.txt"};
    EXPECT_TRUE(platform::checkBundleFolder(root.string() + "/", present).complete());
    // No folder: every needed file is missing.
    const platform::BundleCheck none =
            platform::checkBundleFolder((root / "none").string(), present);
    EXPECT_FALSE(none.rootFound);
    EXPECT_EQ(none.missing.size(), 2u);
}

TEST(FakeAssetBundle, CountsReadsAndFailsMissingKeys) {
    auto clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop(clock);
    platform::FakeAssetBundle bundle(loop);
    bundle.put("assets/a.txt", std::string("x"));
    auto a = bundle.load("assets/a.txt");
    auto b = bundle.load("assets/b.txt");
    loop.runUntilIdle();
    EXPECT_EQ(a.get()->size(), 1u);
    EXPECT_THROW(b.get(), kit::Error);
    // A load of a missing key counts as a read too: one for a.txt and one for b.txt make the total
    // of 2.
    EXPECT_EQ(bundle.reads("assets/a.txt"), 1);
    EXPECT_EQ(bundle.totalReads(), 2);
}

} // namespace
