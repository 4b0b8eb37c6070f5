// The one-second tick: the first heartbeat saves the position; standing still saves the turn, the
// hour and the weather every second but not the position; while inactive nothing is saved and no
// "pos:" line is printed.
#include "PageFixture.h"
#include "engine/Persistence.h"

namespace app::test {
namespace {

class TickTest : public StartedPageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }
    std::optional<double> stored(const char* key) const {
        const auto value = app->preferences().get(key);
        if (!value || !std::holds_alternative<double>(*value)) {
            return std::nullopt;
        }
        return std::get<double>(*value);
    }
    // Marks a key so that a later write shows.
    void mark(const char* key) {
        app->preferences().set(key, -12345.0);
        app->loop().runUntilIdle();
    }
};

TEST_F(TickTest, StandingStillSavesEverythingButThePositionEverySecond) {
    step(1100);
    // The first heartbeat always saves the position.
    ASSERT_TRUE(stored("posx"));
    EXPECT_NEAR(*stored("posx"), 8.59, 1e-6);
    EXPECT_NEAR(*stored("posy"), 1.31, 1e-6);
    EXPECT_TRUE(p->state().moved);
    for (const char* key : {"posx", "posy", "turn", "time", "rain", "wind", "cloud", "fog"}) {
        mark(key);
    }
    step(1000);
    EXPECT_EQ(stored("posx"), -12345.0);
    EXPECT_EQ(stored("posy"), -12345.0);
    EXPECT_FALSE(p->state().moved);
    for (const char* key : {"turn", "time", "rain", "wind", "cloud", "fog"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(stored(key), -12345.0);
    }
    EXPECT_EQ(stored("turn"), -90);
    EXPECT_FALSE(linesStartingWith("pos: ").empty());
}

TEST_F(TickTest, WhileInactiveNothingIsSaved) {
    step(1100);
    focus(false);
    for (const char* key : {"posx", "turn", "time", "fog"}) {
        mark(key);
    }
    console->clear();
    step(2100);
    for (const char* key : {"posx", "turn", "time", "fog"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(stored(key), -12345.0);
    }
    EXPECT_TRUE(linesStartingWith("pos: ").empty());
}

} // namespace
} // namespace app::test
