// The loopback game server itself, through two game sessions: sessions by cookie, other players
// and their waves once per recipient, message rows once per session, "who", "disconnect", the
// expiry of a silent session, the log of every request and the connections it came on.
#include "support/GameServer.h"

#include "TestFiles.h"
#include "app/page/OnlineProtocol.h"
#include "engine/Session.h"
#include "engine/World.h"
#include "kit/EventLoop.h"
#include "kit/Json.h"
#include "platform/Platform.h"
#include "support/LoopWait.h"

#include <gtest/gtest.h>
#include <thread>

namespace app::online {
namespace {

class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testsupport::GameServer>(
                zarvane::test::sourcePath("support/game_server.py"));
        ASSERT_TRUE(server->ok()) << "openssl or python3 could not start the game server";
        engine::Settings settings;
        settings.serverUrl = server->url();
        settings.caBundle = server->caFile();
        engine::World::current().start(loop, settings);
        platform::Services s;
        s.loop = loop.get();
        s.http = std::make_shared<platform::CurlHttpClient>(*loop);
        services = std::make_unique<platform::ScopedServices>(s);
    }
    void TearDown() override {
        services.reset();
        engine::World::current().reset();
        server.reset();
    }

    // One poll of `session` as `name`: the decoded reply ({} for an empty body).
    kit::Value poll(engine::Session& session, const std::string& name,
                    std::vector<std::string> commands = {}, std::vector<std::string> msg = {},
                    const std::string& action = "") {
        Request r;
        r.name = name;
        r.x = 8.5;
        r.y = 1.25;
        r.turn = -90;
        r.action = action;
        r.msg = std::move(msg);
        r.commands = std::move(commands);
        return send(session, requestText(r));
    }
    kit::Value send(engine::Session& session, const std::string& position) {
        auto f = session.post(engine::FormFields{{"position", position}});
        EXPECT_TRUE(testsupport::pumpUntilReady(*loop, f));
        const platform::HttpResponse reply = f.get();
        const std::string body(reply.body->begin(), reply.body->end());
        return body.empty() ? kit::Value(kit::Map{}) : kit::parseJson(body);
    }
    static const kit::List& list(const kit::Value& reply, const char* key) {
        static const kit::List none;
        const kit::Value* v = reply.asMap().find(key);
        return v == nullptr ? none : v->asList();
    }

    std::unique_ptr<testsupport::GameServer> server;
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>();
    std::unique_ptr<platform::ScopedServices> services;
};

TEST_F(GameServerTest, TwoPlayersSeeEachOtherChatAndLeave) {
    engine::Session ann;
    engine::Session ben;
    const kit::Value first = poll(ann, "Ann", {"connecting"});
    EXPECT_TRUE(list(first, "users").empty());
    ASSERT_EQ(list(first, "msg").size(), 1u);
    EXPECT_EQ(kit::toJsonText(list(first, "msg")[0]), R"(["-1","Ann joined"])");
    ASSERT_EQ(ann.headers.count("cookie"), 1u);

    poll(ben, "Ben", {"connecting"}, {}, "wave");
    // Ben as Ann sees him: coordinates as texts, his wave once.
    kit::Value seen = poll(ann, "Ann", {"who"}, {"shalom"});
    ASSERT_EQ(list(seen, "users").size(), 1u);
    const kit::List& row = list(seen, "users")[0].asList();
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[1].asString(), "Ben");
    EXPECT_EQ(row[2].asString(), "8.5");
    EXPECT_EQ(row[3].asString(), "1.25");
    EXPECT_EQ(row[5].asString(), "-90.0");
    EXPECT_EQ(row[6].asString(), "wave");
    EXPECT_EQ(list(seen, "who").size(), 2u);
    EXPECT_EQ(seen.asMap().find("num_players")->asInt(), 2);
    // Ann's own line comes back to her, after Ben's arrival.
    ASSERT_EQ(list(seen, "msg").size(), 2u);
    EXPECT_EQ(list(seen, "msg")[0].asList()[1].asString(), "Ben joined");
    EXPECT_EQ(list(seen, "msg")[1].asList()[1].asString(), "shalom");
    seen = poll(ann, "Ann");
    EXPECT_EQ(list(seen, "users")[0].asList()[6].asString(), "");
    EXPECT_TRUE(list(seen, "msg").empty());
    EXPECT_EQ(seen.asMap().find("who"), nullptr);
    // Ben gets Ann's line once too.
    const kit::Value benSees = poll(ben, "Ben");
    ASSERT_EQ(list(benSees, "msg").size(), 1u);
    EXPECT_EQ(list(benSees, "msg")[0].asList()[1].asString(), "shalom");

    // Ben leaves: an empty reply, and Ann no longer sees him.
    EXPECT_TRUE(send(ben, disconnectText("Ben")).asMap().empty());
    EXPECT_TRUE(list(poll(ann, "Ann"), "users").empty());

    const auto log = server->log();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[1].asMap().find("cookie")->asString(), "none");
    EXPECT_EQ(log[0].asMap().find("cookie")->asString(), "none");
    for (std::size_t i = 2; i < log.size(); ++i) {
        EXPECT_EQ(log[i].asMap().find("cookie")->asString(), "ok") << i;
    }
}

TEST_F(GameServerTest, ASilentSessionExpiresAndAnUnknownCookieIsLogged) {
    engine::Session ann;
    engine::Session ben;
    poll(ann, "Ann", {"connecting"});
    poll(ben, "Ben", {"connecting"});
    EXPECT_EQ(list(poll(ann, "Ann"), "users").size(), 1u);
    // Shortened only now: on a busy machine the polls above may be longer apart than this.
    ASSERT_TRUE(server->set(R"({"expiry": 0.5})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    poll(ann, "Ann");
    // Ann was silent too long as well: her cookie is no longer known.
    EXPECT_EQ(server->log().back().asMap().find("cookie")->asString(), "wrong");
    EXPECT_TRUE(list(poll(ann, "Ann"), "users").empty());
}

// The server numbers the connections it accepted (each one TLS handshake): a session's posts share
// one; one the server closes is replaced at the next post, which goes through; after the server
// was down, the session connects again.
TEST_F(GameServerTest, ASessionKeepsOneConnectionAndReconnectsWhenItBreaks) {
    engine::Session ann;
    for (int i = 0; i < 3; ++i) {
        poll(ann, "Ann");
    }
    ASSERT_TRUE(server->set(R"({"drop": true})"));
    poll(ann, "Ann");
    poll(ann, "Ann");
    ASSERT_TRUE(server->set(R"({"down": true})"));
    auto failed = ann.post(engine::FormFields{{"position", "{}"}});
    ASSERT_TRUE(testsupport::pumpUntilReady(*loop, failed));
    EXPECT_THROW(failed.get(), std::exception);
    ASSERT_TRUE(server->set(R"({"down": false})"));
    poll(ann, "Ann");
    poll(ann, "Ann");

    std::vector<std::int64_t> connections;
    for (const kit::Value& entry : server->log()) {
        connections.push_back(entry.asMap().find("connection")->asInt());
    }
    EXPECT_EQ(connections, (std::vector<std::int64_t>{1, 1, 1, 2, 2, 3, 3}));
}

TEST_F(GameServerTest, BotsWalkWaveAndChat) {
    ASSERT_TRUE(server->set(R"({"bots": 3, "bot_speed": 20})"));
    engine::Session ann;
    poll(ann, "Ann", {"connecting"});
    bool waved = false;
    bool chatted = false;
    std::string firstX;
    bool moved = false;
    for (int i = 0; i < 40 && !(waved && chatted && moved); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const kit::Value reply = poll(ann, "Ann");
        ASSERT_EQ(list(reply, "users").size(), 3u);
        for (const kit::Value& row : list(reply, "users")) {
            const kit::List& items = row.asList();
            const double x = *parseNumber(items[2].asString());
            const double y = *parseNumber(items[3].asString());
            EXPECT_LE(std::abs(x - 8.59), 1.0 + 1e-9);
            EXPECT_LE(std::abs(y - 1.31), 1.0 + 1e-9);
            waved = waved || items[6].asString() == "wave";
        }
        const std::string x = list(reply, "users")[0].asList()[2].asString();
        moved = moved || (!firstX.empty() && x != firstX);
        firstX = firstX.empty() ? x : firstX;
        chatted = chatted || !list(reply, "msg").empty();
    }
    EXPECT_TRUE(waved);
    EXPECT_TRUE(chatted);
    EXPECT_TRUE(moved);
}

} // namespace
} // namespace app::online
