/*
 * Drives a KestovanGlPlugin on a fake clock, with a scripted handler in place of the native side
 * and a fake loader in place of real shared libraries. A request goes from the plugin through the
 * in-process messenger to the handler, which logs it in calls and replies from answers by method
 * name. Answers arrive when the event loop runs, so a test scripts the answer, makes the call,
 * runs the loop and then reads the future. The second that prepareContext waits passes when a test
 * advances the clock. The makeCurrent log is static and is reset before each test.
 */
#include "gl/KestovanGlPlugin.h"

#include "gl/openGL/GlEntryPoints.h"
#include "gl/platform/MethodChannelKestovanGl.h"
#include "kit/Console.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace zgl {
namespace {

using kit::List;
using kit::Map;
using kit::Value;

// The plugin library's makeCurrent as the fake library hands it out: records each call and the fake
// time.
struct MakeCurrentLog {
    // Static because makeCurrent is handed over as a bare function address, with no object to go
    // with it. The values outlive a test, so SetUp resets them, and clock has to be set before the
    // first call, which dereferences it.
    static inline std::vector<std::pair<std::int64_t, std::int64_t>> calls; // (value, ms)
    static inline std::int64_t result = 1;
    static inline kit::FakeClock* clock = nullptr;
    static std::int64_t makeCurrent(std::int64_t value) {
        calls.emplace_back(value, clock->nowMs());
        return result;
    }
};

// Knows one symbol, makeCurrent, and reports others as missing with a null pointer. The two
// counters are references into the FakeLoader that made the library, so tests read them there and
// the loader has to outlive its libraries.
class FakeLibrary : public NativeLibrary {
public:
    FakeLibrary(std::string path, int& lookups, int& missingLookups)
        : path_(std::move(path)), lookups_(lookups), missing_(missingLookups) {}
    const std::string& path() const override { return path_; }
    void* lookup(const std::string& symbol) override {
        ++lookups_;
        // A positive count makes makeCurrent itself missing for that many lookups. With 1, the
        // first lookup returns null and brings the count to 0, and the second one finds the
        // function.
        if (symbol != "makeCurrent" || missing_ > 0) {
            --missing_;
            return nullptr;
        }
        return reinterpret_cast<void*>(&MakeCurrentLog::makeCurrent);
    }

private:
    std::string path_;
    int& lookups_;
    int& missing_;
};

// Opens every library but those listed as missing.
class FakeLoader : public NativeLibraryLoader {
public:
    std::shared_ptr<NativeLibrary> open(const std::string& path) override {
        // Logged before the check for missing, so opened also lists the paths that could not be
        // opened.
        opened.push_back(path);
        if (missing.count(path) != 0) {
            throw LibraryError("cannot open " + path);
        }
        return std::make_shared<FakeLibrary>(path, lookups, missingLookups);
    }
    std::vector<std::string> opened;
    std::set<std::string> missing;
    int lookups = 0;
    int missingLookups = 0;
};

// Members are built in the order declared and destroyed in reverse. plugin comes last because its
// constructor takes loop, and it goes first, while loop, messenger and loader still exist. SetUp
// runs after all of them are built, so the plugin has to find the messenger and the loader when it
// is used, not when it is constructed.
class KestovanGlPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformMessenger(messenger);
        KestovanGlPlatform::setInstance(nullptr);
        NativeLibraryLoader::setInstance(loader);
        MakeCurrentLog::calls.clear();
        MakeCurrentLog::result = 1;
        MakeCurrentLog::clock = clock.get();
        // Plays the native side. It reads answers at delivery time, so a test may set or erase an
        // entry up to the moment the loop runs.
        native.setMethodCallHandler([this](const MethodCall& call) -> std::optional<Value> {
            calls.push_back(call);
            auto it = answers.find(call.method);
            // Without an entry the handler declines the method, which the caller sees as a
            // ChannelError.
            if (it == answers.end()) {
                return std::nullopt;
            }
            // The string "fail" is a marker for a refusal, so it can't serve as an ordinary
            // answer.
            if (it->second.isString() && it->second.asString() == "fail") {
                throw ChannelError("failed", call.method + " refused");
            }
            return it->second;
        });
    }
    void TearDown() override {
        // These settings are process-wide. Clearing them here, before the members are destroyed,
        // keeps this test's messenger and loader from staying installed after it.
        setPlatformMessenger(nullptr);
        KestovanGlPlatform::setInstance(nullptr);
        NativeLibraryLoader::setInstance(nullptr);
    }

    // Lets the loop deliver requests and answers; the clock does not move.
    template <class T>
    T settle(const kit::Future<T>& future) {
        // A failed future counts as ready too, and get then rethrows its error, which is why tests
        // can wrap settle in EXPECT_THROW. A future that waits for the clock isn't ready here, so
        // settle doesn't fit a successful prepareContext.
        loop.runUntilIdle();
        EXPECT_TRUE(future.isReady());
        return future.get();
    }

    // Brings plugin to its initialized state, with texture id 7 unless told otherwise. The log is
    // cleared at the end, so calls[0] is the first request that the test itself makes.
    void initialize(Value textureId = Value(7)) {
        answers["initialize"] = Value(Map{{"textureId", textureId}, {"extra", Value("kept")}});
        settle(plugin.initialize(options));
        calls.clear();
    }

    kit::ConsoleCapture quiet;
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    std::shared_ptr<InProcessMessenger> messenger = std::make_shared<InProcessMessenger>(loop);
    MethodChannel native{"kestovan_gl", *messenger};
    std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
    std::map<std::string, Value> answers;
    std::vector<MethodCall> calls;
    const Map options{{"antialias", Value(true)},
                      {"alpha", Value(false)},
                      {"width", Value(1440)},
                      {"height", Value(900)},
                      {"dpr", Value(1.25)}};
    KestovanGlPlugin plugin{loop};
};

TEST_F(KestovanGlPluginTest, InitializeSendsTheOptionsAndKeepsTheTextureId) {
    // Until an answer has arrived there is no texture id, and the three getters throw instead of
    // returning empty values.
    EXPECT_FALSE(plugin.textureId());
    EXPECT_THROW(plugin.openGL(), kit::StateError);
    EXPECT_THROW(plugin.element(), kit::StateError);
    EXPECT_THROW(plugin.egls(), kit::StateError);

    answers["initialize"] = Value(Map{{"textureId", Value(7)}, {"extra", Value("kept")}});
    const Map answer = settle(plugin.initialize(options));

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "initialize");
    EXPECT_EQ(calls[0].arguments,
              Value(Map{{"options", Value(options)}, {"renderToVideo", Value(false)}}));
    EXPECT_EQ(calls[0].arguments.asMap().size(), 2u);
    // The answer map is passed on whole, with the extra key as well as the texture id.
    EXPECT_EQ(Value(answer), Value(Map{{"textureId", Value(7)}, {"extra", Value("kept")}}));
    EXPECT_EQ(plugin.textureId(), 7);
    // The plugin library by the build's absolute path, then the system GL library.
    EXPECT_EQ(loader->opened,
              (std::vector<std::string>{OpenGLES::pluginLibraryPath(), kGlLibraryName}));
    EXPECT_EQ(OpenGLES::pluginLibraryPath().front(), '/');
    // Opening the libraries looks up no symbol. makeCurrent is looked up later, by prepareContext.
    EXPECT_EQ(loader->lookups, 0);
    EXPECT_NO_THROW(plugin.openGL());
    // After initialize the getter gives a null value instead of throwing, and reading it twice
    // makes no difference.
    EXPECT_TRUE(plugin.element().isNull());
    EXPECT_TRUE(plugin.element().isNull());
}

TEST_F(KestovanGlPluginTest, PrepareContextMakesElementFiveCurrentOneSecondAfterTheAnswer) {
    initialize();
    answers["getEgl"] =
            Value(List{Value(10), Value(11), Value(12), Value(13), Value(14), Value(15)});
    // Made after initialize, so it holds just the lines printed from here on.
    kit::ConsoleCapture console;
    // Starting at 250 ms tells a wait of one second from a wait until the clock shows 1000. The
    // answer comes at 250, so makeCurrent is due at 250 + 1000 = 1250.
    clock->advance(250);
    kit::Future<void> prepared = plugin.prepareContext();
    loop.runUntilIdle();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "getEgl");
    EXPECT_EQ(calls[0].arguments, Value(Map{{"textureId", Value(7)}}));
    // The handles are kept as soon as the answer arrives, before the wait is over.
    EXPECT_EQ(plugin.egls(), (std::vector<std::int64_t>{10, 11, 12, 13, 14, 15}));
    // This reaches 1249 ms, one short of the due time.
    clock->advance(999);
    EXPECT_TRUE(MakeCurrentLog::calls.empty());
    EXPECT_FALSE(prepared.isReady());

    clock->advance(1);
    ASSERT_TRUE(prepared.isReady());
    EXPECT_NO_THROW(prepared.get());
    // The value passed is 15, the handle at index 5, and the call falls exactly on the due time.
    EXPECT_EQ(MakeCurrentLog::calls,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{15, 1250}}));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"egl bindings makecurrenct15"}));
}

TEST_F(KestovanGlPluginTest, NothingIsSentWhileTheTextureIdIsNull) {
    kit::Future<void> prepared = plugin.prepareContext();
    kit::Future<Value> updated = plugin.updateTexture(3);
    kit::Future<void> disposed = plugin.dispose();
    loop.runUntilIdle();
    // answers is empty here, so a request that was sent would come back as a ChannelError. A
    // StateError shows that the plugin refused by itself.
    EXPECT_THROW(prepared.get(), kit::StateError);
    EXPECT_THROW(updated.get(), kit::StateError);
    EXPECT_THROW(disposed.get(), kit::StateError);

    // An answer without a texture id leaves it null too.
    initialize(Value());
    EXPECT_FALSE(plugin.textureId());
    EXPECT_THROW(settle(plugin.updateTexture(3)), kit::StateError);
    EXPECT_TRUE(calls.empty());
}

TEST_F(KestovanGlPluginTest, FewerThanSixHandlesFailBeforeMakeCurrent) {
    initialize();
    answers["getEgl"] = Value(List{Value(1), Value(2), Value(3), Value(4), Value(5)});
    kit::ConsoleCapture console;
    kit::Future<void> prepared = plugin.prepareContext();
    loop.runUntilIdle();
    // A list of five is accepted as an answer, and the missing index 5 is noticed after the wait.
    EXPECT_FALSE(prepared.isReady());
    clock->advance(1000);
    ASSERT_TRUE(prepared.isReady());
    EXPECT_THROW(prepared.get(), kit::RangeError);
    EXPECT_TRUE(MakeCurrentLog::calls.empty());
    // The range check comes before the console line and before the symbol lookup, so neither has
    // left a trace.
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(loader->lookups, 0);
}

TEST_F(KestovanGlPluginTest, BadGetEglAnswersFailAndKeepNothing) {
    initialize();
    // The answers are wrong in different ways: not a list, a list with a real number, a list with
    // a string, and null. In the second one the good first element doesn't save the list, and egls
    // still throws, so no partial list is kept.
    const Value cases[] = {Value(Map{}), Value(List{Value(1), Value(2.5)}), Value(List{Value("1")}),
                           Value()};
    for (const Value& answer : cases) {
        SCOPED_TRACE(answer.typeName());
        answers["getEgl"] = answer;
        kit::Future<void> prepared = plugin.prepareContext();
        loop.runUntilIdle();
        ASSERT_TRUE(prepared.isReady());
        EXPECT_THROW(prepared.get(), kit::TypeError);
        EXPECT_THROW(plugin.egls(), kit::StateError);
    }
    answers["getEgl"] = Value("fail");
    EXPECT_THROW(settle(plugin.prepareContext()), ChannelError);
    // With the entry gone the handler declines instead of throwing, which is another path to the
    // same error type.
    answers.erase("getEgl");
    EXPECT_THROW(settle(plugin.prepareContext()), ChannelError);
    // Two seconds are longer than the wait, so this would trigger a makeCurrent that a failed
    // request had left behind.
    clock->advance(2000);
    EXPECT_TRUE(MakeCurrentLog::calls.empty());
}

TEST_F(KestovanGlPluginTest, BadInitializeAnswersChangeNothing) {
    // The real number 7.0 is refused though it equals 7, because the texture id has to be an
    // integer.
    const Value cases[] = {Value(List{Value(7)}), Value(Map{{"textureId", Value("7")}}),
                           Value(Map{{"textureId", Value(7.0)}}), Value("fail")};
    for (const Value& answer : cases) {
        SCOPED_TRACE(answer.typeName());
        answers["initialize"] = answer;
        kit::Future<Map> initialized = plugin.initialize(options);
        loop.runUntilIdle();
        ASSERT_TRUE(initialized.isReady());
        EXPECT_TRUE(initialized.hasError());
        (void)initialized.error();
        EXPECT_FALSE(plugin.textureId());
        EXPECT_THROW(plugin.openGL(), kit::StateError);
    }
    // Libraries are opened after the answer has passed its checks, so four bad answers led to no
    // attempt.
    EXPECT_TRUE(loader->opened.empty());
    answers.erase("initialize");
    EXPECT_THROW(settle(plugin.initialize(options)), ChannelError);
}

TEST_F(KestovanGlPluginTest, ALibraryThatCannotBeOpenedFailsInitializeAfterTheTextureIdIsSet) {
    struct Case {
        std::string missing;
        std::string error;
    } cases[] = {
            {OpenGLES::pluginLibraryPath(), "cannot open " + OpenGLES::pluginLibraryPath()},
            {kGlLibraryName, std::string("failed to load OpenGL library ") + kGlLibraryName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // Assigning replaces the whole set, so one library is missing in each round and the other
        // opens.
        loader->missing = {c.missing};
        // A new plugin starts without a texture id, so the 3 checked below comes from this
        // attempt.
        KestovanGlPlugin fresh(loop);
        answers["initialize"] = Value(Map{{"textureId", Value(3)}});
        kit::Future<Map> initialized = fresh.initialize(options);
        loop.runUntilIdle();
        try {
            initialized.get();
            // Without this line a get that doesn't throw would let the test pass.
            ADD_FAILURE() << "initialize succeeded";
        } catch (const LibraryError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        // The texture id stays although initialize failed, so a caller can't take a set texture id
        // as proof of success. openGL is the getter that tells the two apart.
        EXPECT_EQ(fresh.textureId(), 3);
        EXPECT_THROW(fresh.openGL(), kit::StateError);
    }
}

TEST_F(KestovanGlPluginTest, AMissingMakeCurrentFailsAndIsLookedUpAgain) {
    initialize();
    answers["getEgl"] = Value(List{Value(0), Value(0), Value(0), Value(0), Value(0), Value(42)});
    loader->missingLookups = 1;
    kit::Future<void> first = plugin.prepareContext();
    loop.runUntilIdle();
    clock->advance(1000);
    try {
        first.get();
        ADD_FAILURE() << "prepareContext succeeded";
    } catch (const LibraryError& e) {
        EXPECT_EQ(e.what(),
                  "failed to look up makeCurrent in library " + OpenGLES::pluginLibraryPath());
    }
    // A failed lookup isn't remembered, so the second bring-up tries again and the total goes from
    // 1 to 2.
    EXPECT_EQ(loader->lookups, 1);

    kit::Future<void> second = plugin.prepareContext();
    loop.runUntilIdle();
    clock->advance(1000);
    EXPECT_NO_THROW(second.get());
    EXPECT_EQ(loader->lookups, 2);
    EXPECT_EQ(MakeCurrentLog::calls.size(), 1u);

    // Bound now: a third bring-up looks nothing up.
    kit::Future<void> third = plugin.prepareContext();
    loop.runUntilIdle();
    clock->advance(1000);
    EXPECT_NO_THROW(third.get());
    EXPECT_EQ(loader->lookups, 2);
}

TEST_F(KestovanGlPluginTest, AFailedMakeCurrentFailsPrepareContext) {
    initialize();
    answers["getEgl"] = Value(List{Value(0), Value(0), Value(0), Value(0), Value(0), Value(9)});
    // A return value of 0 counts as failure, where SetUp's default is 1. The 9 in the message
    // below is the handle at index 5.
    MakeCurrentLog::result = 0;
    kit::Future<void> prepared = plugin.prepareContext();
    loop.runUntilIdle();
    clock->advance(1000);
    try {
        prepared.get();
        ADD_FAILURE() << "prepareContext succeeded";
    } catch (const kit::StateError& e) {
        EXPECT_STREQ(e.what(), "the GL plugin's makeCurrent(9) failed: no GL context is current");
    }
    EXPECT_EQ(MakeCurrentLog::calls.size(), 1u);
}

TEST_F(KestovanGlPluginTest, UpdateTextureAndDisposeSendTheTextureIdInCallOrder) {
    initialize();
    answers["updateTexture"] = Value(Map{{"shown", Value(true)}});
    answers["dispose"] = Value();
    // The three requests are queued without running the loop in between, so they are pending
    // together. Sources 5 and 6 tell the two updates apart.
    kit::Future<Value> a = plugin.updateTexture(5);
    kit::Future<Value> b = plugin.updateTexture(6);
    kit::Future<void> d = plugin.dispose();
    loop.runUntilIdle();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "updateTexture");
    EXPECT_EQ(calls[0].arguments, Value(Map{{"textureId", Value(7)}, {"sourceTexture", Value(5)}}));
    EXPECT_EQ(calls[1].arguments, Value(Map{{"textureId", Value(7)}, {"sourceTexture", Value(6)}}));
    EXPECT_EQ(calls[2].method, "dispose");
    EXPECT_EQ(calls[2].arguments, Value(Map{{"textureId", Value(7)}}));
    EXPECT_EQ(a.get(), Value(Map{{"shown", Value(true)}}));
    EXPECT_EQ(b.get(), Value(Map{{"shown", Value(true)}}));
    EXPECT_NO_THROW(d.get());
    // Nothing of the facade goes with dispose.
    EXPECT_EQ(plugin.textureId(), 7);
    EXPECT_NO_THROW(plugin.openGL());
}

TEST_F(KestovanGlPluginTest, AHandleThatGoesWhileWaitingFailsItsRequests) {
    answers["initialize"] = Value(Map{{"textureId", Value(7)}});
    answers["getEgl"] = Value(List{Value(0), Value(0), Value(0), Value(0), Value(0), Value(1)});
    // Declared outside the block so that they outlive the plugin whose requests they belong to.
    kit::Future<void> prepared;
    kit::Future<Map> initialized;
    {
        KestovanGlPlugin shortLived(loop);
        settle(shortLived.initialize(options));
        prepared = shortLived.prepareContext();
        // Delivers the getEgl answer but lets no time pass, so prepared is left inside its
        // one-second wait. The initialize below is queued and not delivered, so the plugin goes
        // away with one request in each state.
        loop.runUntilIdle();
        initialized = shortLived.initialize(options);
    }
    loop.runUntilIdle();
    // The due time passes when the plugin is already gone. The wait has to end without touching
    // it, and both futures fail instead of staying unready for good.
    clock->advance(1000);
    EXPECT_THROW(prepared.get(), kit::StateError);
    EXPECT_THROW(initialized.get(), kit::StateError);
    EXPECT_TRUE(MakeCurrentLog::calls.empty());
}

TEST_F(KestovanGlPluginTest, WithoutAMessengerRequestsFail) {
    setPlatformMessenger(nullptr);
    // The loop isn't run here, so the future has to hold its error by the time initialize returns.
    EXPECT_THROW(plugin.initialize(options).get(), kit::StateError);
}

TEST_F(KestovanGlPluginTest, OpenGLDisposeReleasesNothingAndSaysSo) {
    kit::ConsoleCapture console;
    OpenGL holder;
    holder.dispose();
    // Before init there is nothing to dispose of, so no line is printed. Later holder.dispose
    // passes the call on to the object, which is why it and made->dispose print the same line.
    EXPECT_TRUE(console.lines().empty());
    const std::shared_ptr<OpenGLES> made = holder.init();
    EXPECT_EQ(holder.init(), made);
    holder.dispose();
    made->dispose();
    EXPECT_EQ(console.lines(), (std::vector<std::string>{" OpenGLES dispose .... TODO ",
                                                         " OpenGLES dispose .... TODO "}));
    EXPECT_EQ(holder.init(), made);
    // The count is 2 for the plugin library and the GL library, so three calls of init opened them
    // once.
    EXPECT_EQ(loader->opened.size(), 2u);
}

} // namespace
} // namespace zgl
