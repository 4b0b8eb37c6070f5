// The way out of the game page against the loopback game server: offline nothing is sent;
// connected, the disconnect request goes before the page is left; a server that never answers
// holds the exit for the session's 10 s of the game's time, and no longer.
#include "PageFixture.h"
#include "TestFiles.h"
#include "engine/System.h"
#include "engine/World.h"
#include "engine/You.h"
#include "kit/Json.h"
#include "kit/Value.h"
#include "support/GameServer.h"
#include "support/LoopWait.h"

namespace app::test {
namespace {

class ExitTest : public PageTest {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::GameServer>(
                zarvane::test::sourcePath("support/game_server.py"));
        if (!server->ok()) {
            GTEST_SKIP() << "the loopback game server did not start";
        }
        PageOptions o = smallView();
        o.serverUrl = server->url();
        o.caBundle = server->caFile();
        start(o);
    }
    void TearDown() override {
        PageTest::TearDown();
        server.reset();
    }

    // The "position" fields the server has seen.
    std::vector<std::string> positions() const {
        std::vector<std::string> out;
        for (const kit::Value& entry : server->log()) {
            const kit::Value* position = entry.asMap().find("position");
            out.push_back(position == nullptr || position->isNull() ? ""
                                                                    : kit::toJsonText(*position));
        }
        return out;
    }

    // Leaves the page, waiting in real time for the reply, until the splash page is back.
    void leave(ZarvanePage* p) {
        p->exit();
        EXPECT_TRUE(stepUntil([this] { return page() == nullptr; }, 120000, 20, 20))
                << "the page was never left";
    }

    std::unique_ptr<testsupport::GameServer> server;
};

// "Exit game" on the toolbar runs inside the page's own build: leaving must wait for the build's
// end, whether the exit ends at once (offline, connecting) or after the disconnect (connected).
enum class Online { offline, connecting, connected };

class ToolbarExitTest : public ExitTest, public ::testing::WithParamInterface<Online> {};

TEST_P(ToolbarExitTest, ExitThroughTheToolbar) {
    // A saved place: no first-run tips over the toolbar.
    PageTest::TearDown();
    PageOptions o = options;
    o.preferences = R"({"posx": 8.59, "posy": 1.31, "turn": -90})";
    start(o);
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->state().hud.guidance.showing());
    if (GetParam() == Online::connecting) {
        ASSERT_TRUE(server->set(R"({"stall": true})"));
        p->state().online.getName();
        frame();
        frame();
        const ui::InventoryItem* ok = find(ui::InventoryItem::Kind::button, "Ok");
        ASSERT_NE(ok, nullptr);
        clickItem(ui::InventoryItem(*ok));
        ASSERT_TRUE(stepUntil([] { return engine::You::state().onlinestate == 2; }, 2000));
    } else if (GetParam() == Online::connected) {
        engine::You::state().name = "Ada";
        engine::You::state().onlinestate = 3;
    }
    step(100);
    clickTool("Exit game");
    ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 120000, 20, 20));
    step(100);
    EXPECT_NE(find(ui::InventoryItem::Kind::button, "Begin"), nullptr);
    EXPECT_FALSE(engine::System::running());
    ASSERT_TRUE(server->set(R"({"stall": false})"));
}

std::string onlineName(const ::testing::TestParamInfo<Online>& info) {
    static const char* const names[] = {"Offline", "Connecting", "Connected"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Online, ToolbarExitTest,
                         ::testing::Values(Online::offline, Online::connecting, Online::connected),
                         onlineName);

TEST_F(ExitTest, OfflineTheExitSendsNothingMutesAndShowsTheSplash) {
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    step(1500);
    console->clear();
    leave(p);
    EXPECT_TRUE(printed("close"));
    EXPECT_TRUE(positions().empty());
    EXPECT_FALSE(engine::System::running());
    step(50);
    EXPECT_NE(find(ui::InventoryItem::Kind::button, "Begin"), nullptr);
}

TEST_F(ExitTest, ConnectedTheDisconnectGoesFirstThenThePageIsLeft) {
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    engine::You::state().name = "Ada";
    engine::You::state().onlinestate = 3;
    // Leaving waits for the reply: the page is still up while the request is on its way.
    p->exit();
    EXPECT_NE(page(), nullptr);
    ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 120000, 20, 20));
    const std::vector<std::string> sent = positions();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), R"({"name":"Ada","commands":["disconnect"]})");
    EXPECT_EQ(engine::You::state().onlinestate, 0);
}

// A terminate signal while connected quits as closing the window does, and the application's
// end leaves no request of the left page unanswered.
TEST_F(ExitTest, ATerminateSignalWhileConnectedEndsCleanly) {
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    engine::You::state().name = "Ada";
    engine::You::state().onlinestate = 3;
    step(1500);
    console->clear();
    App::requestQuitFromSignal();
    app->turn(0);
    ASSERT_TRUE(stepUntil([this] { return app->finished(); }, 120000, 20, 20));
    engine::World::current().reset();
    app.reset();
    EXPECT_TRUE(printed("change state:detached"));
    EXPECT_TRUE(linesStartingWith("Unhandled exception").empty());
    const std::vector<std::string> sent = positions();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), R"({"name":"Ada","commands":["disconnect"]})");
}

// The session's time-out runs on the game's clock: fake time alone, with no real wait, ends it.
TEST_F(ExitTest, AStalledServerHoldsTheExitForAtMostTheSessionsTimeOut) {
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(server->set(R"({"stall": true})"));
    engine::You::state().name = "Ada";
    engine::You::state().onlinestate = 3;
    const std::int64_t start = clock->nowMicros();
    p->exit();
    // The request is on its way on a real thread; the fake clock waits until the server holds it.
    ASSERT_TRUE(testsupport::waitUntil([this] {
        const std::vector<kit::Value> log = server->log();
        const kit::Value* reply = log.empty() ? nullptr : log.back().asMap().find("reply");
        return reply != nullptr && reply->isString() && reply->asString() == "stall";
    })) << "the server never got the disconnect request";
    EXPECT_EQ(positions().back(), R"({"name":"Ada","commands":["disconnect"]})");
    EXPECT_FALSE(stepUntil([this] { return page() == nullptr; }, 9900, 100));
    ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 1000, 100))
            << "the page was still up 11 s after the exit";
    EXPECT_GE(clock->nowMicros() - start, 10'000'000);
    EXPECT_FALSE(linesStartingWith("online: the disconnect request failed").empty());
}

} // namespace
} // namespace app::test
