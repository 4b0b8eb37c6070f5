#pragma once
// The HTTP client. A request is a method, a URL, headers and a body, so the game's session can post
// forms and carry its cookie (a "Cookie" request header, the "Set-Cookie" reply headers) through
// the same client that the loaders use for GET.
//
// Rules every request obeys: only "http://" and "https://" URLs; HTTPS with certificate and host
// verification; plain HTTP only to a loopback host; redirects followed only to HTTPS, at most
// `maxRedirects`; connect and total time-outs; replies longer than `maxBodyBytes` are refused.
// A request has its own connection, closed after it, unless its settings keep connections: then
// it reuses an idle kept connection to the same server with the same certificate settings, or
// opens one and keeps it, and a kept connection that has broken is replaced by a new one. The
// client keeps no cookies.
// A reply of any status is a result (the caller decides what a 404 means); a refused URL, a failed
// connection, a time-out or an over-long body fails the future with kit::Error naming the URL.
#include "kit/Future.h"
#include "platform/Bytes.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {
class EventLoop;
}

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpSettings {
    int64_t connectTimeoutMs = 10'000;
    int64_t totalTimeoutMs = 60'000;
    int64_t maxBodyBytes = kMaxReadBytes;
    // 0: a redirect is returned as the reply, never followed.
    int maxRedirects = 5;
    // The CA file that verifies servers; the system bundle when empty.
    std::string caBundle;
    // A reply body that is not UTF-8 fails the request.
    bool requireUtf8Body = false;
    // The connection stays open after the reply for the next request that keeps connections (a
    // poll once a second would otherwise pay a TCP and TLS handshake each time).
    bool keepConnection = false;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // This request's limits instead of the client's.
    std::optional<HttpSettings> settings;
    // Set by a caller that no longer waits for the reply (its own time-out on the game's clock):
    // the transfer then ends within about a second and frees its thread for the next request.
    std::shared_ptr<const std::atomic<bool>> abandoned;
};

struct HttpResponse {
    int status = 0;
    // Reply headers in arrival order (names as sent), from the last reply of a redirect chain.
    HttpHeaders headers;
    SharedBytes body;

    // The value of the first header of that name (any letter case), or "".
    std::string header(const std::string& name) const;
    // The "charset" parameter of Content-Type, lower-cased, or "" when none is declared.
    std::string charset() const;
};

// The URL as errors show it: without user information, query or fragment.
std::string redactUrl(const std::string& url);

// True for "http://" or "https://" in any letter case: the scheme test of every fetch ("httpx.png"
// is a file name).
bool isHttpUrl(const std::string& url);

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual kit::Future<HttpResponse> send(HttpRequest request) = 0;
    kit::Future<HttpResponse> get(const std::string& url) {
        HttpRequest request;
        request.url = url;
        return send(std::move(request));
    }
};

// The real client (libcurl). Each request runs on a thread of the client's own small pool and
// completes on the loop. Dropping the client aborts running transfers and waits for them.
class CurlHttpClient : public HttpClient {
public:
    // Transfers run on this many threads of the client's own; more wait for one.
    static constexpr int kThreads = 4;

    explicit CurlHttpClient(kit::EventLoop& loop, HttpSettings settings = {});
    ~CurlHttpClient() override;
    kit::Future<HttpResponse> send(HttpRequest request) override;

    const HttpSettings& settings() const { return settings_; }

private:
    struct Impl;
    HttpSettings settings_;
    std::unique_ptr<Impl> impl_;
};

// The fake: replies by URL from a table, on a later turn; unknown URLs fail like a refused
// connection. Records the requests it was sent.
class FakeHttpClient : public HttpClient {
public:
    explicit FakeHttpClient(kit::EventLoop& loop) : loop_(loop) {}
    kit::Future<HttpResponse> send(HttpRequest request) override;

    void reply(const std::string& url, int status, const std::string& body,
               const std::string& contentType = "");
    const std::vector<HttpRequest>& requests() const { return requests_; }

private:
    kit::EventLoop& loop_;
    std::map<std::string, HttpResponse> replies_;
    std::vector<HttpRequest> requests_;
};

} // namespace platform
