/*
 * Sends HTTP requests through libcurl on a pool of threads and returns the replies as futures,
 * with an in-memory fake beside it. send moves the request into a pool job, where perform checks
 * the URL, sets up a handle and blocks until the transfer ends, while the callbacks fill or stop a
 * Transfer. The outcome is an HttpResponse or a thrown kit::Error; an HTTP error status such as
 * 404 is a normal reply. Jobs share the connection cache and stopping flag in Impl, which must
 * outlive them. URLs are put into error texts through redactUrl.
 */
#include "platform/HttpClient.h"

#include "kit/Errors.h"
#include "kit/EventLoop.h"
#include "kit/Utf8.h"
#include "platform/Worker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <curl/curl.h>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// The bytes pass through unsigned char because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The prefix has to be given in lower case, as only s is folded.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

std::string trim(const std::string& s) {
    size_t a = 0;
    size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) {
        ++a;
    }
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) {
        --b;
    }
    return s.substr(a, b - a);
}

bool isLoopbackHost(const std::string& host) {
    const std::string h = lower(host);
    return h == "localhost" || h == "::1" || h == "[::1]" || h.rfind("127.", 0) == 0;
}

} // namespace

std::string redactUrl(const std::string& url) {
    std::string out = url;
    // The query and fragment are cut first, so that a "/" or "@" inside them cannot be taken for
    // the end of the host or of the user information.
    const size_t cut = out.find_first_of("?#");
    if (cut != std::string::npos) {
        out.resize(cut);
    }
    const size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const size_t hostStart = scheme + 3;
        const size_t pathStart = out.find('/', hostStart);
        const size_t at = out.rfind('@', pathStart == std::string::npos ? out.size() : pathStart);
        if (at != std::string::npos && at >= hostStart) {
            out.erase(hostStart, at + 1 - hostStart);
        }
    }
    return out;
}

bool isHttpUrl(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// The first match wins when a header is repeated, and an absent header reads the same as an empty
// one.
std::string HttpResponse::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [k, v] : headers) {
        if (lower(k) == wanted) {
            return v;
        }
    }
    return "";
}

// Steps from one ";" to the next, which skips the media type before the first. For a value of
// text/html; Charset="UTF-8" the parameter's name is matched without regard to case, the quotes
// are dropped and the result is utf-8. Without a charset it is empty.
std::string HttpResponse::charset() const {
    const std::string type = header("Content-Type");
    size_t pos = 0;
    while ((pos = type.find(';', pos)) != std::string::npos) {
        ++pos;
        const size_t end = type.find(';', pos);
        const std::string param =
                trim(type.substr(pos, end == std::string::npos ? end : end - pos));
        const size_t eq = param.find('=');
        if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "charset") {
            std::string value = trim(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return lower(value);
        }
    }
    return "";
}

// --- libcurl ---------------------------------------------------------------------------------

namespace {

// call_once lets the constructor of KeptConnections and every pool thread call this, with the
// global set-up done a single time.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The cache of kept connections, shared by the transfers of every pool thread. libcurl checks
// that a cached connection matches the request's server and certificate settings before reusing
// it, and that it is still alive (a connection the server closed is dropped and a new one made).
class KeptConnections {
public:
    KeptConnections() {
        initCurlOnce();
        share_ = curl_share_init();
        if (share_ != nullptr) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        }
    }
    ~KeptConnections() {
        if (share_ != nullptr) {
            curl_share_cleanup(share_); // closes the kept connections
        }
    }
    // The share keeps this object's address for its lock callbacks, so the object must stay where
    // it was built. Deleting the copies also rules out moves.
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

    // Null when libcurl could not make one: requests then use connections of their own.
    CURLSH* share() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<KeptConnections*>(user)->mutexes_[slot(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<KeptConnections*>(user)->mutexes_[slot(data)].unlock();
    }
    // Each kind of shared data has a mutex of its own, so holding the lock of one kind does not
    // block a request for another. A kind numbered beyond those known when this was compiled falls
    // into the last mutex instead of outside the array.
    static std::size_t slot(curl_lock_data data) {
        return std::min<std::size_t>(static_cast<std::size_t>(data), kSlots - 1);
    }

    static constexpr std::size_t kSlots = CURL_LOCK_DATA_LAST + 1;
    std::array<std::mutex, kSlots> mutexes_;
    CURLSH* share_ = nullptr;
};

} // namespace

struct CurlHttpClient::Impl {
    explicit Impl(kit::EventLoop& loop) : pool(loop, kThreads) {}
    // Declared first so that they are destroyed last: running transfers see `stopping` and end
    // before the pool joins their threads, and only then are the kept connections closed.
    std::atomic<bool> stopping{false};
    KeptConnections kept;
    ThreadPoolWorker pool;
};

namespace {

// The state of one request, living on perform's stack and passed to the callbacks as their user
// pointer. The callbacks run inside curl_easy_perform on the same thread, so body and headers need
// no lock. The pointers are not owned, and abandoned may be null.
struct Transfer {
    const HttpSettings* settings;
    const std::atomic<bool>* stopping;
    const std::atomic<bool>* abandoned;
    Bytes body;
    HttpHeaders headers;
    bool overCap = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before the bytes are added, so the body stays within the limit; a reply of exactly
    // maxBodyBytes is accepted. overCap tells perform why the transfer was aborted, as libcurl
    // itself reports only a failed write.
    if (int64_t(t->body.size()) + int64_t(n) > t->settings->maxBodyBytes) {
        t->overCap = true;
        return 0; // aborts the transfer
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        t->headers.clear(); // a new reply of a redirect chain (or an interim one) starts
    } else {
        // libcurl passes one header line per call, line ending included, which trim removes.
        // Splitting at the first colon leaves later colons in the value, and the blank line that
        // closes the headers has none and is dropped.
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
    }
    return n;
}

// A non-zero result makes libcurl abort. It also asks while no data moves, so a stalled transfer
// notices a raised flag without waiting for its timeout. The flags are atomic because other
// threads may raise them.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->stopping->load() || (t->abandoned != nullptr && t->abandoned->load()) ? 1 : 0;
}

// The URL's scheme and host, checked against the client's rules before anything is sent.
void checkUrl(const std::string& url) {
    const std::string shown = redactUrl(url);
    CURLU* u = curl_url();
    if (!u) {
        throw std::bad_alloc();
    }
    char* scheme = nullptr;
    char* host = nullptr;
    const bool parsed = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const std::string s = scheme ? lower(scheme) : "";
    const std::string h = host ? host : "";
    // Both strings have been copied, so libcurl's memory is released before either throw below. A
    // failed parse leaves null pointers, which curl_free accepts.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    // Parsing alone is not enough, because libcurl also accepts URLs of other schemes, such as
    // ftp.
    if (!parsed || !isHttpUrl(url)) {
        throw kit::Error("HTTP request refused for \"" + shown + "\": not an http or https URL");
    }
    if (s == "http" && !isLoopbackHost(h)) {
        throw kit::Error("HTTP request refused for \"" + shown +
                         "\": plain HTTP is allowed to loopback hosts only");
    }
}

HttpResponse perform(const HttpRequest& request, const HttpSettings& settings,
                     const std::atomic<bool>& stopping, CURLSH* kept) {
    checkUrl(request.url);
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        throw kit::Error("HTTP request failed for \"" + redactUrl(request.url) +
                         "\": cannot start libcurl");
    }
    Transfer t{&settings, &stopping, request.abandoned.get(), {}, {}, false};
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers) {
        headers = curl_slist_append(headers, (k + ": " + v).c_str());
    }
    // Starts as an empty string, so that error[0] later tells whether libcurl wrote a message of
    // its own.
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which act on the whole process and do not
    // suit transfers on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // checkUrl sees only the first URL, so redirects are limited here. Even a plain HTTP request
    // to a loopback host can be redirected to HTTPS only.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // With a limit of 0 the redirect reply itself is returned to the caller. Following with a
    // limit of 0 would make it an error instead.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, settings.maxRedirects > 0 ? 1L : 0L);
    if (settings.keepConnection && kept != nullptr) {
        curl_easy_setopt(curl, CURLOPT_SHARE, kept);
    } else {
        // The two options cover both ends: no earlier connection is used for this request, and its
        // own is closed afterwards.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    }
    // An empty path leaves libcurl's default certificates in use.
    if (!settings.caBundle.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caBundle.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(settings.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.totalTimeoutMs));
    // Ends a transfer early when the reply announces too great a length; onBody catches replies
    // that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // Progress calls are off by default. Without this line onProgress would not run, and neither
    // stopping nor abandoned could end a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        // The size must come before the body: COPYPOSTFIELDS copies that many bytes, and without a
        // size it would stop at the first NUL.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else {
        // This replaces the verb alone. Setting post fields below makes libcurl send a body as it
        // does for POST, under the given method's name.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        }
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // The status has to be read before the cleanup destroys the handle. The result code is looked
    // at only after both releases, so the error paths leak neither the handle nor the list.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl keeps just a pointer to the header list, so it is freed once the handle is gone.
    curl_slist_free_all(headers);

    if (code != CURLE_OK) {
        std::string fault;
        // The cap comes first, because an abort by onBody would otherwise show up as a write
        // error. An abort by onProgress reaches the last branch and carries libcurl's own text.
        if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
            fault = "the reply is longer than the limit of " +
                    std::to_string(settings.maxBodyBytes) + " bytes";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            fault = std::string("timed out (") + (error[0] ? error : curl_easy_strerror(code)) +
                    ")";
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            fault = std::string("redirect or URL refused: only HTTPS may follow (") +
                    (error[0] ? error : curl_easy_strerror(code)) + ")";
        } else {
            fault = error[0] ? error : curl_easy_strerror(code);
        }
        throw kit::Error("HTTP " + request.method + " \"" + redactUrl(request.url) +
                         "\" failed: " + fault);
    }
    // Checked on the whole body, since one character's bytes may be split between two calls of
    // onBody.
    if (settings.requireUtf8Body && kit::firstInvalidUtf8(t.body)) {
        throw kit::Error("HTTP " + request.method + " \"" + redactUrl(request.url) +
                         "\" failed: the reply body is not UTF-8");
    }
    HttpResponse response;
    response.status = static_cast<int>(status);
    response.headers = std::move(t.headers);
    response.body = shareBytes(std::move(t.body));
    return response;
}

} // namespace

CurlHttpClient::CurlHttpClient(kit::EventLoop& loop, HttpSettings settings)
    : settings_(settings), impl_(std::make_unique<Impl>(loop)) {}

CurlHttpClient::~CurlHttpClient() {
    // Raised before impl_ is destroyed, so that joining the pool does not have to wait out the
    // timeout of each running transfer.
    impl_->stopping = true;
}

kit::Future<HttpResponse> CurlHttpClient::send(HttpRequest request) {
    // A request's own settings replace the client's as a whole; the two are not merged. They are
    // copied here, before the request is moved into the job.
    const HttpSettings settings = request.settings ? *request.settings : settings_;
    const std::atomic<bool>* stopping = &impl_->stopping;
    CURLSH* kept = impl_->kept.share();
    // The job captures pointers into *impl_, which stay valid because the pool is the first of
    // Impl's members to be destroyed.
    return impl_->pool.run<HttpResponse>([request = std::move(request), settings, stopping, kept] {
        return perform(request, settings, *stopping, kept);
    });
}

// --- fake ------------------------------------------------------------------------------------

void FakeHttpClient::reply(const std::string& url, int status, const std::string& body,
                           const std::string& contentType) {
    HttpResponse r;
    r.status = status;
    if (!contentType.empty()) {
        r.headers.emplace_back("Content-Type", contentType);
    }
    r.body = shareBytes(Bytes(body.begin(), body.end()));
    // A second reply for the same URL replaces the first. The key is the exact URL text, with no
    // normalising.
    replies_[url] = std::move(r);
}

kit::Future<HttpResponse> FakeHttpClient::send(HttpRequest request) {
    // Recorded before the lookup, so requests without a prepared reply are kept as well.
    requests_.push_back(request);
    kit::Completer<HttpResponse> completer;
    auto future = completer.future();
    auto it = replies_.find(request.url);
    std::optional<HttpResponse> found;
    if (it != replies_.end()) {
        found = it->second;
    }
    // The reply was copied at the call, so a later change to replies_ does not affect it. The task
    // captures nothing of the client and can run after the client is gone.
    loop_.post([completer, found, url = request.url]() mutable {
        if (found) {
            completer.complete(*found);
        } else {
            completer.completeError(kit::Error("HTTP GET \"" + redactUrl(url) +
                                               "\" failed: Could not connect to server"));
        }
    });
    return future;
}

} // namespace platform
