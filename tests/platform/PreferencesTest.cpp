// The preferences file: kinds round-trip, writes are whole files renamed into place one at a time,
// a failed rename keeps the old file, an unreadable file is kept aside, a failed write names its
// step and the system's cause, and a second store on one file writes nothing.
#include "platform/Preferences.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/EventLoop.h"
#include "platform/Worker.h"
#include "support/FuzzFixtures.h"
#include "support/ScratchDir.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class PreferencesFile : public ::testing::Test {
protected:
    std::unique_ptr<JsonFilePreferences> open(PreferenceFileOps ops = PreferenceFileOps::real()) {
        return std::make_unique<JsonFilePreferences>(path, worker, std::move(ops));
    }

    testsupport::ScratchDir scratch{"prefs"};
    std::string dir = scratch.path;
    std::string path = dir + "/zarvane/preferences.json";
    kit::EventLoop loop;
    InlineWorker worker{loop};
};

TEST_F(PreferencesFile, EachKindRoundTrips) {
    auto store = open();
    EXPECT_FALSE(store->get("turn").has_value());
    auto a = store->set("turn", 90.0);
    auto b = store->set("mute", true);
    auto c = store->set("name", std::string("90"));
    auto d = store->set("hour", 1e21);
    loop.runUntilIdle();
    ASSERT_TRUE(a.isReady() && b.isReady() && c.isReady() && d.isReady());
    a.get();
    EXPECT_NE(readFile(path).find("90.0"), std::string::npos) << readFile(path);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    auto again = open();
    EXPECT_EQ(again->get("turn"), PreferenceValue(90.0));
    EXPECT_EQ(again->get("mute"), PreferenceValue(true));
    EXPECT_EQ(again->get("name"), PreferenceValue(std::string("90")));
    EXPECT_EQ(again->get("hour"), PreferenceValue(1e21));
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"hour", "mute", "name", "turn"}));
}

TEST_F(PreferencesFile, WritesRunInOrderAndMergeWhileOneRuns) {
    int writes = 0;
    PreferenceFileOps ops = PreferenceFileOps::real();
    auto realWrite = ops.writeFile;
    ops.writeFile = [&writes, realWrite](const std::string& p, const std::string& text) {
        ++writes;
        realWrite(p, text);
    };
    auto store = open(ops);
    std::vector<kit::Future<void>> pending;
    for (int i = 0; i < 8; ++i) {
        pending.push_back(store->set("k" + std::to_string(i), double(i)));
    }
    pending.push_back(store->clear());
    pending.push_back(store->set("posx", 1.5));
    pending.push_back(store->set("posy", 2.5));
    loop.runUntilIdle();
    for (const auto& f : pending) {
        ASSERT_TRUE(f.isReady());
        EXPECT_FALSE(f.hasError());
    }
    // The first write took the first set; everything after it went into one more.
    EXPECT_EQ(writes, 2);
    auto again = open();
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"posx", "posy"}));
}

TEST_F(PreferencesFile, AFailedRenameLeavesTheOldFileWhole) {
    {
        auto store = open();
        store->set("time", 12.0);
        loop.runUntilIdle();
    }
    const std::string before = readFile(path);
    PreferenceFileOps ops = PreferenceFileOps::real();
    ops.rename = [](const std::string&, const std::string&) { throw kit::Error("rename refused"); };
    auto store = open(ops);
    auto f = store->set("time", 13.0);
    loop.runUntilIdle();
    ASSERT_TRUE(f.isReady());
    EXPECT_TRUE(f.hasError());
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // Memory has the new value; a later write that succeeds carries it.
    EXPECT_EQ(store->get("time"), PreferenceValue(13.0));
}

// A key or text the file cannot hold fails its own write and leaves the store writing: the next
// change still reaches the file (and so does whatever was set before it).
TEST_F(PreferencesFile, ARefusedWriteLeavesTheStoreAbleToWrite) {
    struct Row {
        std::string what;
        std::string key;
        PreferenceValue value;
    };
    std::vector<Row> rows = {
            {"a key that is not UTF-8", "pos\xff", 1.0},
            {"a text that is not UTF-8", "name", std::string("\xc3\x28")},
    };
    // The fuzz fixtures, each as a key and as a text.
    for (const auto& f : zarvane::test::fuzzFixtures("preferences")) {
        rows.push_back({f.name + " as a key", f.bytes, 1.0});
        rows.push_back({f.name + " as a text", "name", f.bytes});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir + "/zarvane");
        auto store = open();
        auto before = store->set("time", 7.0);
        auto bad = store->set(row.key, row.value);
        ASSERT_TRUE(bad.isReady());
        try {
            bad.get();
            ADD_FAILURE() << "not refused";
        } catch (const kit::TypeError& e) {
            EXPECT_NE(std::string(e.what()).find("not UTF-8"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(store->get(row.key).has_value());
        auto good = store->set("posx", 2.5);
        loop.runUntilIdle();
        ASSERT_TRUE(before.isReady() && good.isReady());
        EXPECT_FALSE(before.hasError());
        EXPECT_FALSE(good.hasError());
        auto again = open();
        EXPECT_EQ(again->keys(), (std::vector<std::string>{"posx", "time"}));
    }
    EXPECT_GT(rows.size(), 2u);
    // The fake refuses the same changes.
    FakePreferences fake(loop);
    auto bad = fake.set("k", std::string("\xff"));
    auto good = fake.set("k", std::string("ok"));
    loop.runUntilIdle();
    EXPECT_THROW(bad.get(), kit::TypeError);
    EXPECT_FALSE(good.hasError());
    EXPECT_EQ(fake.get("k"), PreferenceValue(std::string("ok")));
}

TEST_F(PreferencesFile, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    struct Row {
        const char* text;
        const char* fault;
    };
    const Row rows[] = {
            {"{\"time\": 12.0,", "cannot be read"},
            {"[1, 2]", "the top level is not a JSON object"},
            {"\xff\xfe", "cannot be read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        fs::create_directories(fs::path(path).parent_path());
        writeText(path, row.text);
        fs::remove(path + ".bad");
        kit::ConsoleCapture console;
        auto store = open();
        ASSERT_EQ(console.lines().size(), 1u);
        const std::string line = console.lines()[0];
        EXPECT_EQ(line.rfind("Preferences \"" + path + "\" cannot be read (", 0), 0u) << line;
        EXPECT_NE(line.find(row.fault), std::string::npos) << line;
        EXPECT_NE(line.find("kept as \"" + path + ".bad\""), std::string::npos) << line;
        EXPECT_TRUE(store->keys().empty());
        EXPECT_EQ(readFile(path + ".bad"), row.text);
        EXPECT_FALSE(fs::exists(path));
    }
    // A FIFO would block the read for ever: it is set aside unread.
    fs::remove(path + ".bad");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    kit::ConsoleCapture console;
    auto store = open();
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("not a regular file"), std::string::npos)
            << console.lines()[0];
    EXPECT_TRUE(store->keys().empty());
    EXPECT_TRUE(fs::is_fifo(path + ".bad"));
}

TEST_F(PreferencesFile, OtherKindsAndNonFiniteNumbersAreLeftOut) {
    fs::create_directories(fs::path(path).parent_path());
    writeText(path, R"({"a": [1], "b": null, "c": 3, "d": "x"})");
    kit::ConsoleCapture console;
    auto store = open();
    EXPECT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(store->get("c"), PreferenceValue(3.0));
    store->set("nan", std::nan(""));
    loop.runUntilIdle();
    EXPECT_EQ(readFile(path).find("nan"), std::string::npos);
}

// Real faults, each at its own step, that stop root as well as a user: the message names the step
// and the system's cause, never the "No such file" that a later step meets.
TEST_F(PreferencesFile, AWriteThatFailsNamesItsStepAndTheSystemsCause) {
    const std::string folder = dir + "/zarvane";
    struct Row {
        const char* what;
        std::function<void()> make;
        std::string step;
        int error;
        // Made once the store has started (a folder at the file's place is set aside at start).
        bool afterStart = false;
    };
    const Row rows[] = {
            {"the folder is a link to a disk that is not there",
             [&] { fs::create_symlink(dir + "/unmounted/zarvane", folder); },
             "cannot create the folder \"" + folder + "\"", EEXIST},
            {"a file stands where the folder should be", [&] { writeText(folder, "not a folder"); },
             "cannot create the folder \"" + folder + "\"", ENOTDIR},
            {"a folder stands where the temporary file goes",
             [&] { fs::create_directories(path + ".tmp"); }, "cannot create \"" + path + ".tmp\"",
             EISDIR},
            {"the disk is full",
             [&] {
                 fs::create_directories(folder);
                 fs::create_symlink("/dev/full", path + ".tmp");
             },
             "cannot write \"" + path + ".tmp\"", ENOSPC},
            {"a folder stands where the file goes",
             [&] { fs::create_directories(path + "/inside"); },
             "cannot rename \"" + path + ".tmp\" to \"" + path + "\"", EISDIR, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(folder);
        if (!row.afterStart) {
            row.make();
        }
        auto store = open();
        if (row.afterStart) {
            row.make();
        }
        auto write = store->set("turn", 90.0);
        loop.runUntilIdle();
        ASSERT_TRUE(write.hasError());
        try {
            write.get();
        } catch (const PreferencesSaveError& e) {
            EXPECT_EQ(std::string(e.what()), row.step + ": " + std::strerror(row.error));
            EXPECT_EQ(e.reason(), std::strerror(row.error));
        }
        EXPECT_EQ(store->get("turn"), PreferenceValue(90.0));
    }
}

// A second store on the same file (a second game) reads it, keeps its changes in memory and writes
// nothing while the first holds the lock; the lock goes with its holder, even one that dies
// without a word, and the lock file it leaves stops nobody.
TEST_F(PreferencesFile, OnlyTheFirstStoreOnAFileWritesIt) {
    auto first = open();
    ASSERT_TRUE(first->saving());
    first->set("posx", 1.5);
    loop.runUntilIdle();
    const std::string saved = readFile(path);

    auto second = open();
    EXPECT_FALSE(second->saving());
    EXPECT_EQ(second->get("posx"), PreferenceValue(1.5));
    auto write = second->set("posx", 9.5);
    second->clear();
    loop.runUntilIdle();
    ASSERT_TRUE(write.isReady());
    EXPECT_FALSE(write.hasError());
    EXPECT_TRUE(second->keys().empty());
    EXPECT_EQ(readFile(path), saved);
    first->set("turn", 90.0);
    loop.runUntilIdle();
    EXPECT_NE(readFile(path).find("\"turn\""), std::string::npos);
    second.reset();
    first.reset();

    // Another process holds the lock, then is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string lock = path + ".lock";
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(lock.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "1", 1) != 1) {
            _exit(1);
        }
        ::pause();
        _exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_FALSE(open()->saving());
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    ASSERT_TRUE(fs::exists(lock));
    auto after = open();
    EXPECT_TRUE(after->saving());
    after->set("posx", 2.5);
    loop.runUntilIdle();
    EXPECT_NE(readFile(path).find("2.5"), std::string::npos);
}

TEST(PreferencesPath, UnderTheConfigurationFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(defaultPreferencesPath(), "/cfg/zarvane/preferences.json");
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    EXPECT_EQ(defaultPreferencesPath(),
              std::string(home ? home : ".") + "/.config/zarvane/preferences.json");
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    }
}

} // namespace
} // namespace platform
