#include "engine/Session.h"

#include "engine/World.h"
#include "kit/Console.h"
#include "platform/Platform.h"

#include <algorithm>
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

} // namespace

Session::Session() : url(World::current().settings().serverUrl) {
    limits.connectTimeoutMs = 5'000;
    limits.totalTimeoutMs = 10'000;
    limits.maxBodyBytes = int64_t(1) << 20;
    limits.maxRedirects = 0;
    limits.caBundle = World::current().settings().caBundle;
    limits.requireUtf8Body = true;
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
    const kit::Lifetime::Watch alive = alive_.watch();
    platform::HttpResponse reply =
            co_await platform::services().requireHttp().send(std::move(request));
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
