/*
 * Turns a URL into a LoadedData and hands it to the requests waiting for it. load and loadAsync
 * each build a Waiter and go through start, which joins a running read of the same full URL,
 * decodes a data URI on the spot, or enters the URL in a process-wide map and launches runRead.
 * runRead fetches, takes the waiters out of the map, delivers the result or the error in arrival
 * order, ends one manager item and then settles the future of the request that started the read.
 * The map has no lock, so calls belong on the event loop's thread.
 */
#include "lib3d/loaders/FileLoader.h"

#include "kit/EventLoop.h"
#include "kit/Json.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/detail/ErrorText.h"
#include "lib3d/loaders/detail/Fetch.h"
#include "lib3d/loaders/detail/TextCodec.h"
#include "platform/Platform.h"

#include <algorithm>
#include <map>
#include <vector>

namespace lib3d::loaders {

// --- LoadedData ------------------------------------------------------------------------------

LoadedData LoadedData::fromText(std::string text) {
    LoadedData d;
    d.v_ = std::make_shared<const std::string>(std::move(text));
    return d;
}

LoadedData LoadedData::fromBytes(platform::SharedBytes bytes) {
    LoadedData d;
    // A null pointer becomes an empty byte block, so bytes() can dereference whatever is stored
    // here.
    d.v_ = bytes ? std::move(bytes) : platform::shareBytes({});
    return d;
}

LoadedData LoadedData::fromJson(kit::Value json) {
    LoadedData d;
    d.v_ = std::make_shared<const kit::Value>(std::move(json));
    return d;
}

namespace {
[[noreturn]] void wrongKind(const char* wanted) {
    throw kit::TypeError(std::string("LoadedData: not ") + wanted);
}
} // namespace

// The returned reference points into shared storage and lasts only while some LoadedData copy
// still holds it. The variant index picks the kind: 1 is text, 2 bytes, 3 JSON; a
// default-constructed value has index 0 and fails all three accessors.
const std::string& LoadedData::text() const {
    if (!isText()) {
        wrongKind("text");
    }
    return *std::get<1>(v_);
}

const platform::Bytes& LoadedData::bytes() const {
    if (!isBytes()) {
        wrongKind("bytes");
    }
    return *std::get<2>(v_);
}

platform::SharedBytes LoadedData::sharedBytes() const {
    if (!isBytes()) {
        wrongKind("bytes");
    }
    return std::get<2>(v_);
}

const kit::Value& LoadedData::json() const {
    if (!isJson()) {
        wrongKind("JSON");
    }
    return *std::get<3>(v_);
}

// --- FileLoader ------------------------------------------------------------------------------

using detail::errorText;

namespace {

using Waiter = FileLoader::Waiter;

// Keyed by full URL (path + url). A key is present exactly while its read runs, and its vector
// keeps the requests in arrival order, the one that started the read first.
std::map<std::string, std::vector<Waiter>>& loadingMap() {
    static std::map<std::string, std::vector<Waiter>> map;
    return map;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The error of a failed read, naming the URL; text faults stay FormatErrors.
std::exception_ptr namedError(const std::string& url, const std::exception_ptr& cause) {
    // The exception is rethrown just to learn its type. The new error keeps FormatError as a type
    // callers can catch; every other cause becomes a plain kit::Error carrying the same prefixed
    // text.
    try {
        std::rethrow_exception(cause);
    } catch (const kit::UnsupportedError&) {
        return cause; // the response-type refusals keep their exact texts
    } catch (...) {
    }
    const std::string text = "FileLoader: cannot load \"" + url + "\": " + errorText(cause);
    try {
        std::rethrow_exception(cause);
    } catch (const kit::FormatError&) {
        return std::make_exception_ptr(kit::FormatError(text));
    } catch (...) {
        return std::make_exception_ptr(kit::Error(text));
    }
}

// True when the request hears of a failure by itself, through onError or through loadAsync's fail
// hook; its future's error then needs no second report.
bool hasHandler(const Waiter& w) {
    return w.onError || w.fail;
}

// Hands a failure to one request: its error text, then its pending result.
void failWaiter(const Waiter& w, const std::string& text, const std::exception_ptr& error) {
    if (w.onError) {
        // A throwing onError is reported and swallowed here, so the fail hook below and the
        // remaining waiters still get their turn.
        try {
            w.onError(text);
        } catch (...) {
            kit::detail::reportUnhandledError(std::current_exception());
        }
    }
    if (w.fail) {
        w.fail(error);
    }
}

// The decoded result of a data URI by response type, or the error.
LoadedData decodeDataUri(const detail::DataUri& data, const std::string& responseType) {
    // Only the comparison uses the lowered name, so "ArrayBuffer" and "arraybuffer" decode alike.
    // A type matched by none of the branches ends up as text.
    const std::string type = lower(responseType);
    if (type == "blob") {
        throw kit::UnsupportedError(" FileLoader responseType: " + type + " need support .... ");
    }
    if (type == "document") {
        throw kit::UnsupportedError("FileLoader responseType: " + type + " is not support ....  ");
    }
    if (type == "arraybuffer") {
        if (data.base64) {
            return LoadedData::fromBytes(
                    platform::shareBytes(detail::decodeBase64Strict(data.payload)));
        }
        const std::string raw = detail::percentDecode(data.payload);
        return LoadedData::fromBytes(platform::shareBytes(platform::Bytes(raw.begin(), raw.end())));
    }
    const std::string text =
            data.base64 ? LoaderUtils::decodeText(detail::decodeBase64Strict(data.payload))
                        : data.payload;
    if (type == "json") {
        return LoadedData::fromJson(kit::parseJson(text));
    }
    return LoadedData::fromText(text);
}

// One read of a full URL, from its start to the delivery to every request that joined it.
kit::Future<void> runRead(std::string url, std::string responseType,
                          std::shared_ptr<LoadingManager> manager, kit::Completer<LoadedData> own) {
    LoadedData result;
    std::exception_ptr error;
    std::string errorMessage;
    try {
        const detail::Fetched fetched = co_await detail::fetch(url);
        if (const auto status = detail::replyError(fetched)) {
            // onError hears the reply's body, as the server wrote it.
            try {
                errorMessage = detail::decodeBody(fetched);
            } catch (const std::exception& e) {
                errorMessage = e.what();
            }
            error = namedError(url, status);
        } else if (responseType == "text") {
            // Both decoders may throw on malformed text; the catch below turns that into the
            // read's error like a failed fetch.
            result = LoadedData::fromText(fetched.http ? detail::decodeBody(fetched)
                                                       : LoaderUtils::decodeText(*fetched.bytes));
        } else {
            // Any response type but exactly "text" delivers the raw bytes, "json" included: JSON
            // is parsed for data URIs only.
            result = LoadedData::fromBytes(fetched.bytes);
        }
    } catch (...) {
        error = namedError(url, std::current_exception());
        errorMessage = errorText(error);
    }

    auto& map = loadingMap();
    // The entry leaves the map before any callback runs. A callback that loads the same URL again
    // therefore starts a new read instead of joining this finished one, and cannot change the
    // vector being walked.
    std::vector<Waiter> waiters;
    if (auto it = map.find(url); it != map.end()) {
        waiters = std::move(it->second);
        map.erase(it);
    }
    // The front waiter belongs to the request that started the read, the same one that holds the
    // future of `own`.
    const bool firstHandled = !waiters.empty() && hasHandler(waiters.front());

    if (error) {
        for (const auto& w : waiters) {
            failWaiter(w, errorMessage, error);
        }
        manager->itemEnd();
        own.completeError(error);
        if (firstHandled) {
            own.future().error(); // its caller heard of it through the request's own handler
        }
        co_return;
    }
    std::exception_ptr firstCallbackError;
    for (size_t i = 0; i < waiters.size(); ++i) {
        if (!waiters[i].onLoad) {
            continue;
        }
        try {
            waiters[i].onLoad(result);
        } catch (...) {
            // The starter's callback error travels through its own future. Joined requests were
            // given an already completed future, so theirs can only be reported. Either way the
            // loop goes on to the next waiter.
            if (i == 0) {
                firstCallbackError = std::current_exception();
            } else {
                kit::detail::reportUnhandledError(std::current_exception());
            }
        }
    }
    manager->itemEnd();
    if (firstCallbackError) {
        own.completeError(firstCallbackError);
    } else {
        own.complete(result);
    }
}

} // namespace

kit::Future<LoadedData> FileLoader::load(const std::string& url, OnLoad onLoad, OnError onError) {
    return start(url, Waiter{std::move(onLoad), std::move(onError), nullptr});
}

kit::Future<LoadedData> FileLoader::loadAsync(const std::string& url) {
    // The future from start is empty for joined requests and data URIs, so loadAsync keeps a
    // completer of its own, which the waiter's two hooks complete with the data or the error. The
    // isCompleted checks keep a second call from completing it twice.
    kit::Completer<LoadedData> completer;
    Waiter waiter{[completer](const LoadedData& data) mutable {
                      if (!completer.isCompleted()) {
                          completer.complete(data);
                      }
                  },
                  nullptr,
                  [completer](std::exception_ptr error) mutable {
                      if (!completer.isCompleted()) {
                          completer.completeError(error);
                      }
                  }};
    // The future returned by start is dropped. Its error does not go unheard, because the fail
    // hook makes hasHandler true for this waiter.
    start(url, std::move(waiter));
    return completer.future();
}

kit::Future<LoadedData> FileLoader::start(const std::string& url, Waiter waiter) {
    const std::string full = path + url;
    auto& map = loadingMap();

    // A joined request gets the data in the kind the first request asked for: its own responseType
    // is not consulted, and its manager is not told. Its future is ready at once with nothing in
    // it; the data comes through onLoad.
    if (auto it = map.find(full); it != map.end()) {
        it->second.push_back(std::move(waiter));
        return kit::readyFuture(LoadedData{});
    }

    if (const auto data = detail::parseDataUri(full)) {
        LoadedData result;
        // Decoding happens inside the call, so a bad data URI reaches onError before load returns,
        // whereas success is delivered on a later turn.
        try {
            result = decodeDataUri(*data, responseType);
        } catch (...) {
            const auto error = namedError(full, std::current_exception());
            failWaiter(waiter, errorText(error), error);
            auto failed = kit::failedFuture<LoadedData>(error);
            if (hasHandler(waiter)) {
                failed.error();
            }
            return failed;
        }
        // The job holds its own waiter, result and manager, so the loader may be gone by the time
        // it runs.
        platform::services().requireLoop().runAfter(
                0, [waiter = std::move(waiter), result, manager = manager] {
                    if (waiter.onLoad) {
                        try {
                            waiter.onLoad(result);
                        } catch (...) {
                            kit::detail::reportUnhandledError(std::current_exception());
                        }
                    }
                    manager->itemEnd();
                });
        return kit::readyFuture(LoadedData{});
    }

    // Checked before the URL enters `loading`, so a missing service cannot leave it there.
    platform::services().requireLoop();
    kit::Completer<LoadedData> own;
    // The future is taken before `own` is moved into runRead, and the waiter is registered before
    // the read starts, so that even a read finishing immediately would find it.
    auto future = own.future();
    map[full].push_back(std::move(waiter));
    runRead(full, responseType, manager, std::move(own));
    return future;
}

bool FileLoader::isLoading(const std::string& fullUrl) {
    return loadingMap().count(fullUrl) != 0;
}

// Counts distinct URLs, not requests: three requests joined on one URL count as 1. Data URIs never
// enter the map.
size_t FileLoader::loadingCount() {
    return loadingMap().size();
}

} // namespace lib3d::loaders
