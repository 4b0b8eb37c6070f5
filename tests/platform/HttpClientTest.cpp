/*
 * Runs CurlHttpClient against a loopback server and checks what reaches the caller: a reply, even
 * for a 404, or an error for a time-out or a refused request. The fixture's tests register their
 * routes first, send a request, then pump the event loop until the future is ready, since the
 * result arrives through that loop. The server's log of request lines shows what was really asked
 * of it. The URL scheme check at the end needs neither server nor loop.
 */
#include "platform/HttpClient.h"

#include "kit/EventLoop.h"
#include "support/LoopWait.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using platform::CurlHttpClient;
using platform::HttpSettings;
using testsupport::LoopbackServer;

class HttpFixture : public ::testing::Test {
protected:
    // A small body limit keeps the over-long row small. The time-outs stay the client's own: a
    // busy machine may take longer than any short one to serve a request, and that must not read as
    // a time-out. Only the stalled server's request has a short one.
    static HttpSettings settings() {
        HttpSettings s;
        s.maxBodyBytes = 1000;
        return s;
    }

    // The reply, or the error's text.
    template <class F>
    std::string errorOf(F future) {
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(testsupport::pumpUntilReady(loop, future));
        try {
            future.get();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // The client is built from the loop, so the loop comes first; destruction runs in reverse, and
    // the client goes before the server and the loop.
    kit::EventLoop loop;
    LoopbackServer server;
    CurlHttpClient client{loop, settings()};
};

TEST_F(HttpFixture, ReadsABodyAndItsHeaders) {
    server.route("/ok", {200, "OK", {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "hello"});
    auto f = client.get(server.url("/ok"));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, f));
    const auto reply = f.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(std::string(reply.body->begin(), reply.body->end()), "hello");
    EXPECT_EQ(reply.header("content-type"), "text/plain; charset=ISO-8859-1");
    EXPECT_EQ(reply.charset(), "iso-8859-1");
}

TEST_F(HttpFixture, AnErrorStatusIsAReplyWithItsBody) {
    server.route("/missing", {404, "Not Found", {}, "no such page"});
    auto f = client.get(server.url("/missing"));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, f));
    const auto reply = f.get();
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(std::string(reply.body->begin(), reply.body->end()), "no such page");
}

TEST_F(HttpFixture, PostsCarryTheirHeadersAndBody) {
    server.route("/form", {200, "OK", {{"Set-Cookie", "s=1"}}, "done"});
    platform::HttpRequest request;
    request.method = "POST";
    request.url = server.url("/form");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", "s=1"}};
    request.body = "position=%7B%7D";
    auto f = client.send(request);
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, f));
    EXPECT_EQ(f.get().header("Set-Cookie"), "s=1");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "POST /form HTTP/1.1");
}

TEST_F(HttpFixture, AStalledServerTimesOut) {
    LoopbackServer::Reply stall;
    stall.stall = true;
    server.route("/stall", stall);
    platform::HttpRequest request;
    request.url = server.url("/stall");
    // Settings on a request stand in for the client's, so this starts from the fixture's and
    // changes only the total time-out.
    request.settings = HttpFixture::settings();
    request.settings->totalTimeoutMs = 400;
    const std::string error = errorOf(client.send(request));
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    EXPECT_NE(error.find(server.url("/stall")), std::string::npos) << error;
}

TEST_F(HttpFixture, RefusesWhatTheRulesForbid) {
    server.route("/big", {200, "OK", {}, std::string(5000, 'x')});
    server.route("/redirect", {302, "Found", {{"Location", server.url("/ok")}}, ""});
    server.route("/ok", {200, "OK", {}, "fine"});
    // Each row breaks one rule: 5000 bytes against a limit of 1000, a redirect to the server's own
    // plain HTTP URL, a host that is not loopback, and two foreign schemes. The ftp row names a
    // loopback host, so only its scheme can be at fault.
    const std::pair<std::string, const char*> rows[] = {
            {server.url("/big"), "longer than the limit of 1000 bytes"},
            {server.url("/redirect"), "only HTTPS may follow"},
            {"http://192.0.2.1/x", "plain HTTP is allowed to loopback hosts only"},
            {"ftp://127.0.0.1/x", "not an http or https URL"},
            {"file:///etc/passwd", "not an http or https URL"},
    };
    for (const auto& [url, fault] : rows) {
        SCOPED_TRACE(url);
        const std::string error = errorOf(client.get(url));
        EXPECT_NE(error.find(fault), std::string::npos) << error;
        EXPECT_NE(error.find(url), std::string::npos) << error;
    }
    // The redirect's target was never fetched.
    for (const auto& line : server.requests()) {
        // The space after /ok ends the request target, so only that exact path matches.
        EXPECT_EQ(line.find("GET /ok "), std::string::npos);
    }
}

// A name that merely starts with http, such as a relative file, is not a URL: the colon and both
// slashes are needed.
TEST(HttpUrl, SchemeTestIsHttpOrHttpsInAnyCase) {
    EXPECT_TRUE(platform::isHttpUrl("http://a"));
    EXPECT_TRUE(platform::isHttpUrl("HTTPS://a"));
    EXPECT_FALSE(platform::isHttpUrl("httpx.png"));
    EXPECT_FALSE(platform::isHttpUrl("http:/a"));
    EXPECT_FALSE(platform::isHttpUrl("https"));
}

} // namespace
