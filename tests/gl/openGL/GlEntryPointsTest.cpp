/*
 * Drives the entry point table with fake GL functions instead of a driver, to pin when libraries
 * are opened, when symbols are looked up and what a failure leaves behind. The fixture fills a
 * `CountingGlLoader` with the addresses of the fakes, the test calls through the table, and the
 * counters on both sides show what happened. The fakes keep their counts in globals, because plain
 * C functions have no object to write to.
 */
#include "gl/openGL/GlEntryPoints.h"

#include "CountingGlLoader.h"
#include "kit/Errors.h"

#include <gtest/gtest.h>

namespace zgl::test {
namespace {

int enableCalls = 0;
uint32_t lastCap = 0;
void fakeEnable(uint32_t cap) {
    ++enableCalls;
    lastCap = cap;
}
void fakeDisable(uint32_t) {}
// The value 7 lets a test recognise that its call reached this function.
uint32_t fakeGetError() {
    return 7;
}
int flushCalls = 0;
void fakeFlush() {
    ++flushCalls;
}

class GlEntryPointsTest : public ::testing::Test {
protected:
    // The globals outlive a test, so the call counts start again at 0 here. The maps may be filled
    // after `table` is built, since the table opens nothing until its first call.
    void SetUp() override {
        enableCalls = 0;
        flushCalls = 0;
        loader->exported = {{"glEnable", reinterpret_cast<void*>(&fakeEnable)},
                            {"glDisable", reinterpret_cast<void*>(&fakeDisable)},
                            {"glFlush", reinterpret_cast<void*>(&fakeFlush)}};
        // Not exported: only the driver resolver knows it.
        loader->resolvable = {{"glGetError", reinterpret_cast<void*>(&fakeGetError)}};
    }

    std::shared_ptr<CountingGlLoader> loader = std::make_shared<CountingGlLoader>();
    // Declared after `loader`, which its initializer reads; members are built in the order of
    // declaration.
    GlEntryPoints table{loader};
};

TEST_F(GlEntryPointsTest, OpensTheLibrariesOnceAndLooksEachUsedEntryPointUpOnce) {
    EXPECT_TRUE(loader->opens.empty()) << "nothing is opened before the first call";
    for (int i = 0; i < 3; ++i) {
        table.glEnable(3042);
        table.glDisable(3042);
        EXPECT_EQ(table.glGetError(), 7u);
    }
    EXPECT_EQ(enableCalls, 3);
    EXPECT_EQ(lastCap, 3042u);
    EXPECT_EQ(loader->opens,
              (std::map<std::string, int>{{"libEGL.so.1", 1}, {"libOpenGL.so.0", 1}}));
    for (const char* name : {"glEnable", "glDisable"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loader->lookups[name], 1);
        EXPECT_EQ(loader->resolverLookups.count(name), 0u)
                << "an exported symbol needs no resolver";
    }
    // Not exported: one symbol look-up, then one resolver call.
    EXPECT_EQ(loader->lookups["glGetError"], 1);
    EXPECT_EQ(loader->resolverLookups["glGetError"], 1);
    // glFlush is exported by the fixture, so its count of 0 shows that even available symbols wait
    // for their first use.
    for (const char* unused : {"glViewport", "glFlush", "glBindBuffer"}) {
        SCOPED_TRACE(unused);
        EXPECT_EQ(loader->totalLookups(unused), 0);
    }
    EXPECT_FALSE(table.isBound(GlEntryPoints::Id::glViewport));
    EXPECT_TRUE(table.isBound(GlEntryPoints::Id::glEnable));
}

TEST_F(GlEntryPointsTest, LibraryFailuresNameTheLibraryAndAreRetried) {
    struct Case {
        const char* missing;
        bool hasResolver;
        const char* message;
    };
    // The messages are compared as a whole, so the expected text must match the thrown one letter
    // for letter.
    const Case cases[] = {
            {"libOpenGL.so.0", true, "failed to load OpenGL library libOpenGL.so.0"},
            {"libEGL.so.1", true, "failed to load OpenGL library libEGL.so.1"},
            {"", false, "failed to loookup eglGetProcAddress function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Building this loader makes it the resolver target in place of the fixture's own.
        auto failing = std::make_shared<CountingGlLoader>();
        failing->exported = loader->exported;
        failing->missingLibraries = {c.missing};
        failing->hasResolver = c.hasResolver;
        GlEntryPoints entries(failing);
        try {
            entries.glEnable(1);
            ADD_FAILURE() << "no error";
        } catch (const kit::StateError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(entries.isBound(GlEntryPoints::Id::glEnable));
        EXPECT_EQ(enableCalls, 0);

        // The next call opens the library again and, once it can be had, binds.
        failing->missingLibraries.clear();
        failing->hasResolver = true;
        entries.glEnable(2);
        EXPECT_EQ(enableCalls, 1);
        // Two opens in each case, also when the other library or the resolver was at fault: the
        // loader counts failed opens too, and the retry starts again from the first library.
        EXPECT_EQ(failing->opens["libOpenGL.so.0"], 2);
        // The next case expects 0 calls after its own failure.
        enableCalls = 0;
    }
}

TEST_F(GlEntryPointsTest, AnEntryPointWithoutAddressIsNeverCalled) {
    // The fixture does not list glFlush as resolvable either, so now neither source has an address
    // for it.
    loader->exported.erase("glFlush");
    for (int i = 0; i < 2; ++i) {
        try {
            table.glFlush();
            ADD_FAILURE() << "no error";
        } catch (const kit::UnsupportedError& e) {
            EXPECT_NE(std::string(e.what()).find("glFlush"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(flushCalls, 0);
    // Bound to address 0 once: the second call does not look it up again.
    EXPECT_EQ(loader->totalLookups("glFlush"), 2);
    // Of the two requests in total, one is the symbol look-up and the other the resolver call that
    // follows it.
    EXPECT_EQ(loader->lookups["glFlush"], 1);
}

TEST_F(GlEntryPointsTest, TheDynamicLookUpGivesZeroWithoutResolver) {
    EXPECT_EQ(table.loadDynamicFunction("glGetError"), nullptr);
    EXPECT_EQ(loader->totalLookups("glGetError"), 0);
    // Loading the library makes the resolver available, so the same request that just gave null
    // now gets an address.
    table.loadLibrary();
    EXPECT_EQ(table.loadDynamicFunction("glGetError"), reinterpret_cast<void*>(&fakeGetError));
}

} // namespace
} // namespace zgl::test
