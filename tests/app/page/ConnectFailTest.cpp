// A connection that fails: the server down, a certificate the client does not trust, a server
// that never answers and an error page in place of the game's reply each end the connecting with
// a status line that says so; the player is offline again and may try once more or leave.
#include "PageFixture.h"
#include "TestFiles.h"
#include "engine/You.h"
#include "support/GameServer.h"

namespace app::test {
namespace {

using ui::InventoryItem;

constexpr const char* kFailed = "Could not connect to the game";

class ConnectFailTest : public PageTest {
protected:
    void SetUp() override {
        // Long enough for several world starts on a busy machine.
        server = std::make_unique<testsupport::GameServer>(
                zarvane::test::sourcePath("support/game_server.py"), 1200);
        if (!server->ok()) {
            GTEST_SKIP() << "the loopback game server did not start";
        }
    }
    void TearDown() override {
        PageTest::TearDown();
        server.reset();
    }
    ZarvanePage* up(const std::string& url, const std::string& ca) {
        PageOptions o = smallView();
        o.serverUrl = url;
        o.caBundle = ca;
        // A saved place: no first-run tips over the toolbar.
        o.preferences = R"({"posx": 8.59, "posy": 1.31, "turn": -90})";
        start(o);
        return IsSkipped() || HasFatalFailure() ? nullptr : startUp();
    }
    // "Connect to a game" and Ok with the default name: connecting.
    void connect(ZarvanePage* p) {
        clickTool("Connect to a game");
        frame();
        frame();
        const InventoryItem* ok = find(InventoryItem::Kind::button, "Ok");
        ASSERT_NE(ok, nullptr);
        clickItem(InventoryItem(*ok));
        ASSERT_TRUE(stepUntil([] { return engine::You::state().onlinestate == 2; }, 2000));
        EXPECT_EQ(p->state().online.status, "Connecting...");
    }
    bool hasTool(const std::string& tooltip) {
        frame();
        for (const auto& item : app->ui().inventory()) {
            if (item.kind == InventoryItem::Kind::button && item.tooltip == tooltip) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<testsupport::GameServer> server;
};

TEST_F(ConnectFailTest, AFailedConnectionIsShownAndThePlayerCanTryAgainOrLeave) {
    struct Row {
        const char* name;
        bool trusted;
        bool down;
        const char* switches;
        const char* line; // the console line's start
    };
    const Row rows[] = {
            {"server down", true, true, nullptr, "online: the poll failed: "},
            {"untrusted certificate", false, false, nullptr, "online: the poll failed: "},
            {"hung server", true, false, R"({"stall": true})", "online: the poll failed: "},
            {"error page", true, false,
             R"({"raw_always": "<html><body><h1>502 Bad Gateway</h1></body></html>"})",
             "online: the reply is not usable: the body is not JSON"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageTest::TearDown();
        // Nothing listens on the discard port of the loopback address.
        const std::string url = row.down ? "https://127.0.0.1:9/zarvane" : server->url();
        ZarvanePage* p = up(url, row.trusted ? server->caFile() : "");
        ASSERT_NE(p, nullptr);
        if (row.switches != nullptr) {
            ASSERT_TRUE(server->set(row.switches));
        }
        connect(p);
        // A hung server is given up after the session's 10 s.
        ASSERT_TRUE(
                stepUntil([] { return engine::You::state().onlinestate != 2; }, 240000, 100, 20));
        EXPECT_EQ(engine::You::state().onlinestate, 0);
        EXPECT_FALSE(linesStartingWith(row.line).empty());
        EXPECT_EQ(p->state().online.status, kFailed);
        frame();
        EXPECT_NE(find(InventoryItem::Kind::text, kFailed), nullptr);
        EXPECT_EQ(find(InventoryItem::Kind::text, "Connected"), nullptr);
        EXPECT_TRUE(hasTool("Connect to a game"));
        EXPECT_TRUE(hasTool("Exit game"));
        ASSERT_TRUE(server->set(R"({"stall": false, "raw_always": null})"));
    }
    // Once the server answers as the game's, trying again connects.
    ZarvanePage* p = page();
    ASSERT_NE(p, nullptr);
    connect(p);
    EXPECT_EQ(p->state().online.status, "Connecting...");
    ASSERT_TRUE(stepUntil([] { return engine::You::state().onlinestate == 3; }, 10000, 100, 20));
    EXPECT_EQ(p->state().online.status, "Connected");
    // And "Exit game" leaves.
    clickTool("Exit game");
    ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 120000, 20, 20));
}

} // namespace
} // namespace app::test
