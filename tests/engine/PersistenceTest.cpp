// Persistence over the preferences store: console lines, kinds, typed reads with defaults, reset.
#include "engine/Persistence.h"

#include "EngineFixture.h"
#include "kit/Console.h"
#include "platform/Platform.h"
#include "platform/Worker.h"
#include "support/ScratchDir.h"

#include <cmath>
#include <filesystem>

namespace engine::testing {
namespace {

class PersistenceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        worker = std::make_shared<platform::InlineWorker>(*loop);
        makeStore();
    }
    void TearDown() override {
        services.reset();
        store.reset();
        EngineTest::TearDown();
    }

    // A new run: the last one's store goes first, with its lock on the file.
    void makeStore() {
        services.reset();
        store.reset();
        store = std::make_shared<platform::JsonFilePreferences>(dir + "/preferences.json", *worker);
        platform::Services s;
        s.preferences = store;
        services = std::make_unique<platform::ScopedServices>(s);
    }

    template <class T>
    T value(const kit::Future<T>& f) {
        loop->runUntilIdle();
        EXPECT_TRUE(f.isReady());
        return f.get();
    }

    testsupport::ScratchDir scratch{"persist"};
    std::string dir = scratch.path;
    std::shared_ptr<platform::InlineWorker> worker;
    std::shared_ptr<platform::JsonFilePreferences> store;
    std::unique_ptr<platform::ScopedServices> services;
};

TEST_F(PersistenceTest, KindsSurviveARestartAndTypedReadsKeepTheirDefaults) {
    Persistence::set(prefs::kTurn, 90.0);
    Persistence::set("turnint", 90);
    Persistence::set(prefs::kMute, true);
    Persistence::set("label", "wave");
    loop->runUntilIdle();
    makeStore(); // a new run reads the file

    kit::ConsoleCapture console;
    EXPECT_EQ(value(Persistence::get(prefs::kTurn)), Preference(90.0));
    EXPECT_EQ(value(Persistence::get("turnint")), Preference(std::string("90")));
    EXPECT_EQ(value(Persistence::getDouble(prefs::kTurn, 0)), 90.0);
    // The integer came back as a text: a double read gives its default.
    EXPECT_EQ(value(Persistence::getDouble("turnint", -1)), -1);
    EXPECT_EQ(value(Persistence::getBool(prefs::kMute, false)), true);
    EXPECT_EQ(value(Persistence::getBool(prefs::kTurn, false)), false);
    EXPECT_EQ(value(Persistence::getText("label", "")), "wave");
    EXPECT_EQ(value(Persistence::get(prefs::kPosX)), std::nullopt);
    EXPECT_EQ(value(Persistence::get(prefs::kPosX, Preference(1.0))), Preference(1.0));
    EXPECT_EQ(value(Persistence::getDouble(prefs::kPosY)), std::nullopt);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"foundturn", "foundturnint", "foundturn", "foundturnint",
                                        "foundmute", "foundturn", "foundlabel", "not foundposx",
                                        "not foundposx", "not foundposy"}));
}

TEST_F(PersistenceTest, NonFiniteNumbersCountAsAbsent) {
    Persistence::set(prefs::kTime, std::nan(""));
    Persistence::set(prefs::kWind, INFINITY);
    kit::ConsoleCapture console;
    EXPECT_EQ(value(Persistence::getDouble(prefs::kTime, 6)), 6);
    EXPECT_EQ(value(Persistence::get(prefs::kWind, Preference(0.0))), Preference(0.0));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"foundtime", "foundwind"}));
}

TEST_F(PersistenceTest, ResetEmptiesTheStoreAndLaterSetsSurvive) {
    std::vector<kit::Future<void>> writes;
    for (const char* key : {prefs::kPosX, prefs::kPosY, prefs::kTurn, prefs::kTime, prefs::kRain,
                            prefs::kWind, prefs::kCloud, prefs::kFog}) {
        writes.push_back(Persistence::set(key, 0.5));
    }
    writes.push_back(Persistence::reset());
    writes.push_back(Persistence::set(prefs::kCanFly, true));
    writes.push_back(Persistence::set(prefs::kHasPrayer, false));
    loop->runUntilIdle();
    for (const auto& w : writes) {
        EXPECT_TRUE(w.isReady() && !w.hasError());
    }
    makeStore();
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"canfly", "hasprayer"}));
}

TEST_F(PersistenceTest, WithoutAStoreItIsAStateError) {
    services.reset();
    platform::ScopedServices none{platform::Services{}};
    EXPECT_THROW(Persistence::get(prefs::kTime), kit::StateError);
}

} // namespace
} // namespace engine::testing
