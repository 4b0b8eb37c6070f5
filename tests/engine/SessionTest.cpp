// The game-server session against loopback servers: the form body, the cookie rule, the
// transport's limits and HTTPS with a test CA.
#include "engine/Session.h"

#include "TestFiles.h"
#include "engine/World.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "platform/Platform.h"
#include "support/HttpsServer.h"
#include "support/LoopWait.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testsupport::LoopbackServer;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings settings;
        settings.serverUrl = server.url("/game");
        World::current().start(loop, settings);
        platform::Services s;
        s.loop = loop.get();
        s.http = std::make_shared<platform::CurlHttpClient>(*loop);
        services = std::make_unique<platform::ScopedServices>(s);
    }
    void TearDown() override {
        services.reset();
        World::current().reset();
    }

    // The reply, or fails the test.
    platform::HttpResponse reply(kit::Future<platform::HttpResponse> f) {
        EXPECT_TRUE(testsupport::pumpUntilReady(*loop, f));
        return f.get();
    }
    // The error's text, or "" when the post succeeded.
    std::string errorOf(kit::Future<platform::HttpResponse> f) {
        EXPECT_TRUE(testsupport::pumpUntilReady(*loop, f));
        try {
            f.get();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    static FormFields position() { return FormFields{{"position", "{}"}}; }

    LoopbackServer server;
    // Timers (the session's time-out) on a fake clock; replies arrive in real time.
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>(clock);
    std::unique_ptr<platform::ScopedServices> services;
};

TEST_F(SessionTest, PostsTheFormInOrderWithItsContentType) {
    server.route("/game", {200, "OK", {}, "ok"});
    Session session;
    EXPECT_EQ(session.url, server.url("/game"));
    EXPECT_TRUE(session.headers.empty());
    const auto r = reply(session.post(FormFields{{"b&c", "x=y z"}, {"name", "한글"}, {"a", ""}}));
    EXPECT_EQ(r.status, 200);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].line, "POST /game HTTP/1.1");
    EXPECT_EQ(received[0].body, "b%26c=x%3Dy+z&name=%ED%95%9C%EA%B8%80&a=");
    EXPECT_EQ(received[0].header("content-type"),
              "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(received[0].header("cookie"), "");
    EXPECT_EQ(Session::encodeForm(FormFields{{"*-._~!", "+/"}}), "*-._%7E%21=%2B%2F");
}

TEST_F(SessionTest, TheCookieFollowsTheLastSetCookieAndIsNeverPrinted) {
    struct Step {
        std::vector<std::pair<std::string, std::string>> replyHeaders;
        const char* cookieSent; // with the request of this step
        const char* cookieKept; // after its reply
    };
    const Step steps[] = {
            {{{"Set-Cookie", "sid=abc; Path=/; HttpOnly"}}, "", "sid=abc"},
            {{}, "sid=abc", "sid=abc"},
            {{{"Set-Cookie", "sid=def"}}, "sid=abc", "sid=def"},
            {{{"Set-Cookie", "a=1; Secure"}, {"set-cookie", "b=2"}}, "sid=def", "b=2"},
            {{{"Set-Cookie", "c=\x01x"}}, "b=2", "b=2"},
    };
    Session session;
    kit::ConsoleCapture console;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        server.route("/game", {200, "OK", steps[i].replyHeaders, "ok"});
        reply(session.post(position()));
        EXPECT_EQ(server.received().back().header("cookie"), steps[i].cookieSent);
        EXPECT_EQ(session.headers["cookie"], steps[i].cookieKept);
    }
    // A value holding CR LF is refused as well.
    platform::HttpResponse crlf;
    crlf.headers = {{"Set-Cookie", "evil=1\r\nX-Injected: 1"}};
    session.updateCookie(crlf);
    EXPECT_EQ(session.headers["cookie"], "b=2");
    const std::string refused = "Session: a cookie holding a control character was refused";
    EXPECT_EQ(console.lines(), (std::vector<std::string>{refused, refused}));
    for (const auto& line : console.lines()) {
        for (const char* secret : {"sid=", "b=2", "a=1", "evil", "position"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // This server closes each connection after its reply: every post went through on a new one.
    EXPECT_EQ(server.connections(), int(std::size(steps)));
}

TEST_F(SessionTest, TheTransportKeepsItsLimits) {
    Session session;
    EXPECT_EQ(session.limits.connectTimeoutMs, 5000);
    EXPECT_EQ(session.limits.totalTimeoutMs, 10000);
    EXPECT_EQ(session.limits.maxBodyBytes, 1 << 20);
    EXPECT_EQ(session.limits.maxRedirects, 0);
    EXPECT_TRUE(session.limits.requireUtf8Body);

    server.route("/big", {200, "OK", {}, std::string(2 << 20, 'x')});
    server.route("/latin1", {200, "OK", {}, "caf\xe9"});
    server.route("/error", {500, "Internal Server Error", {{"Set-Cookie", "e=1"}}, "down"});
    server.route("/moved", {302, "Found", {{"Location", server.url("/target")}}, ""});
    server.route("/target", {200, "OK", {}, "never"});

    session.url = server.url("/big");
    EXPECT_NE(errorOf(session.post(position())).find("longer than the limit of 1048576 bytes"),
              std::string::npos);
    session.url = server.url("/latin1");
    EXPECT_NE(errorOf(session.post(position())).find("the reply body is not UTF-8"),
              std::string::npos);
    // Any status is a reply, and its cookie counts.
    session.url = server.url("/error");
    const auto failed = reply(session.post(position()));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(std::string(failed.body->begin(), failed.body->end()), "down");
    EXPECT_EQ(session.headers["cookie"], "e=1");
    // A redirect is handed over, not followed.
    session.url = server.url("/moved");
    EXPECT_EQ(reply(session.post(position())).status, 302);
    for (const auto& line : server.requests()) {
        EXPECT_EQ(line.find("/target"), std::string::npos);
    }
}

TEST_F(SessionTest, RefusedAndFailedPostsNameTheUrlWithoutSecretsAndKeepTheCookie) {
    Session session;
    session.headers["cookie"] = "sid=keep";
    const int before = server.connections();
    session.url = "http://user:secret@192.0.2.1/game?token=abc";
    const std::string refused = errorOf(session.post(position()));
    EXPECT_NE(refused.find("plain HTTP is allowed to loopback hosts only"), std::string::npos)
            << refused;
    EXPECT_NE(refused.find("\"http://192.0.2.1/game\""), std::string::npos) << refused;
    EXPECT_EQ(refused.find("secret"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("token"), std::string::npos) << refused;
    // Nothing to connect to on a loopback port whose server has gone.
    {
        LoopbackServer gone;
        session.url = gone.url("/nothing");
    }
    const std::string failed = errorOf(session.post(position()));
    EXPECT_NE(failed.find("HTTP POST \"" + session.url + "\" failed"), std::string::npos) << failed;
    EXPECT_EQ(session.headers["cookie"], "sid=keep");
    EXPECT_EQ(server.connections(), before);
}

// The time-out counts on the loop's clock: fake time alone ends the wait, to the millisecond.
TEST_F(SessionTest, AStalledReplyFailsAfterTheTotalTimeOut) {
    LoopbackServer::Reply stall;
    stall.stall = true;
    server.route("/game", stall);
    Session session;
    auto post = session.post(position());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.received().size() == 1; }))
            << "the server never received the request";
    clock->advance(9'999);
    EXPECT_FALSE(post.isReady());
    clock->advance(1);
    ASSERT_TRUE(post.isReady());
    const std::string error = errorOf(post);
    EXPECT_NE(error.find("timed out (no reply within 10000 ms)"), std::string::npos) << error;
    EXPECT_NE(error.find("HTTP POST \"" + session.url + "\" failed"), std::string::npos) << error;
}

// A post that timed out is given up: with every thread of the client held by a server that never
// replies, the next post still gets its reply once those have timed out, not after the transport's
// backstop of two minutes.
TEST_F(SessionTest, TimedOutPostsFreeTheClientsThreads) {
    LoopbackServer::Reply stall;
    stall.stall = true;
    server.route("/game", stall);
    Session session;
    std::vector<kit::Future<platform::HttpResponse>> stalled;
    for (int i = 0; i < platform::CurlHttpClient::kThreads; ++i) {
        stalled.push_back(session.post(position()));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return server.received().size() == platform::CurlHttpClient::kThreads;
    })) << "the server never received the requests";
    clock->advance(10'000);
    for (kit::Future<platform::HttpResponse>& post : stalled) {
        EXPECT_NE(errorOf(post).find("timed out"), std::string::npos);
    }
    // Given up, each transfer closes its connection: held to the backstop, it would still be open
    // when the server gives up on its own after 10 s.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return server.closedByClient() == platform::CurlHttpClient::kThreads;
    })) << "the stalled posts still hold the client's threads";
    server.route("/game", {200, "OK", {}, "here"});
    EXPECT_EQ(reply(session.post(position())).status, 200);
}

TEST_F(SessionTest, HttpsPassesWithTheTestCaAndFailsWithoutIt) {
    testsupport::HttpsServer https(zarvane::test::sourcePath("support/https_server.py"));
    ASSERT_TRUE(https.ok()) << "openssl or python3 could not start the HTTPS test server";
    // The CA file is a setting of the engine.
    Settings settings;
    settings.serverUrl = https.url("/game");
    settings.caBundle = https.caFile();
    World::current().start(loop, settings);
    Session session;
    EXPECT_EQ(session.url, https.url("/game"));
    EXPECT_EQ(session.limits.caBundle, https.caFile());
    const auto r = reply(session.post(position()));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(std::string(r.body->begin(), r.body->end()), "secure");

    session.limits.caBundle = "";
    const std::string error = errorOf(session.post(position()));
    EXPECT_NE(error.find("HTTP POST \"" + https.url("/game") + "\" failed"), std::string::npos)
            << error;
    EXPECT_TRUE(error.find("SSL") != std::string::npos ||
                error.find("certificate") != std::string::npos)
            << error;
}

} // namespace
} // namespace engine
