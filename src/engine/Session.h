#pragma once
// Session: the client side of the game server's transport. Posts form fields to the server's
// address over the shared HTTP client and carries the server's cookie from one reply to the next
// request. The cookie is the session's own: it goes only to `url` and is never printed.
#include "kit/Future.h"
#include "kit/Lifetime.h"
#include "kit/OrderedMap.h"
#include "platform/HttpClient.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

using FormFields = kit::OrderedMap<std::string, std::string>;

class Session {
public:
    // `url` from the engine's settings, `headers` empty.
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One POST of the fields, form-encoded, to `url` with `headers`, on the session's kept
    // connection (a new one when there is none or it broke); then updateCookie with the reply,
    // which is handed over whatever its status. Fails with the HTTP client's error naming the URL
    // (without user information or query), or with a time-out once `limits.totalTimeoutMs` have
    // passed on the loop's clock; `headers` then stays.
    kit::Future<platform::HttpResponse> post(FormFields fields);
    // For each "set-cookie" header of the reply in order: its text before the first ";" (the
    // whole text without one) becomes header "cookie". A value holding a control character is
    // refused with one console line and the kept cookie stays.
    void updateCookie(const platform::HttpResponse& reply);

    // application/x-www-form-urlencoded: fields in order, UTF-8 percent-encoding, space as "+".
    static std::string encodeForm(const FormFields& fields);

    std::string url;
    std::map<std::string, std::string> headers;
    // The transport's limits: HTTPS verified with the configured CA file, no redirects, connect
    // 5 s, total 10 s, a reply of at most 1 MiB that must be UTF-8; the connection is kept open
    // from one post to the next.
    platform::HttpSettings limits;

private:
    kit::Lifetime alive_;
};

} // namespace engine
