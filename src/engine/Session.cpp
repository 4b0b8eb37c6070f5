#include "engine/Session.h"

#include "engine/World.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace engine {

namespace {

bool hasControlCharacter(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

void encodeComponent(const std::string& text, std::string& out) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
}

// Hands the reply (or its failure) over unless the time-out came first; then the late reply is
// dropped and the timer stopped.
kit::Future<void> relay(kit::Future<platform::HttpResponse> reply,
                        kit::Completer<platform::HttpResponse> done, kit::TimerHandle timer) {
    try {
        platform::HttpResponse r = co_await reply;
        if (!done.isCompleted()) {
            done.complete(std::move(r));
        }
    } catch (...) {
        if (!done.isCompleted()) {
            done.completeError(std::current_exception());
        }
    }
    timer.cancel();
}

} // namespace

Session::Session() : url(World::current().settings().serverUrl) {
    limits.connectTimeoutMs = 5'000;
    limits.totalTimeoutMs = 10'000;
    limits.maxBodyBytes = int64_t(1) << 20;
    limits.maxRedirects = 0;
    limits.caBundle = World::current().settings().caBundle;
    limits.requireUtf8Body = true;
    // Polled once a second: one connection and one TLS handshake for the session, not per post.
    limits.keepConnection = true;
}

std::string Session::encodeForm(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        encodeComponent(name, body);
        body += '=';
        encodeComponent(value, body);
    }
    return body;
}

kit::Future<platform::HttpResponse> Session::post(FormFields fields) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = encodeForm(fields);
    request.headers.emplace_back("content-type",
                                 "application/x-www-form-urlencoded; charset=utf-8");
    for (const auto& [name, value] : headers) {
        request.headers.emplace_back(name, value);
    }
    request.settings = limits;
    // The total time-out runs on the loop's clock, the game's time, which a fake clock (tests) may
    // run slower than the wall clock: the transport's own limit is only a backstop that frees its
    // thread should the loop stop.
    request.settings->totalTimeoutMs = std::max<int64_t>(limits.totalTimeoutMs, 120'000);
    // A post that timed out is given up: its transfer ends and frees the client's thread, which
    // asset fetches share, rather than wait for the backstop with a server that never replies.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    request.abandoned = abandoned;
    const kit::Lifetime::Watch alive = alive_.watch();
    kit::Completer<platform::HttpResponse> done;
    const std::string failure = "HTTP POST \"" + platform::redactUrl(url) +
                                "\" failed: timed out (no reply within " +
                                std::to_string(limits.totalTimeoutMs) + " ms)";
    kit::TimerHandle timer = platform::services().requireLoop().runAfter(
            limits.totalTimeoutMs, [done, failure, abandoned]() mutable {
                if (!done.isCompleted()) {
                    abandoned->store(true);
                    done.completeError(kit::Error(failure));
                }
            });
    relay(platform::services().requireHttp().send(std::move(request)), done, timer);
    platform::HttpResponse reply = co_await done.future();
    if (!alive.expired()) {
        updateCookie(reply);
    }
    co_return reply;
}

void Session::updateCookie(const platform::HttpResponse& reply) {
    for (const auto& [name, value] : reply.headers) {
        if (name.size() != 10 ||
            !std::equal(name.begin(), name.end(), "set-cookie", [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            continue;
        }
        const std::string cookie = value.substr(0, value.find(';'));
        if (hasControlCharacter(cookie)) {
            kit::console::log("Session: a cookie holding a control character was refused");
            continue;
        }
        headers["cookie"] = cookie;
    }
}

} // namespace engine
