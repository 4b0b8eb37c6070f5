#pragma once
// FileLoader: reads one resource by URL (path + url) as text, bytes or, for data URIs, parsed
// JSON, from a data URI, an HTTP server, the asset bundle or a local file. Requests for a URL whose
// read is running join that read (the process-wide `loading` map); every finished read ends one
// item of the manager.
//
// Every request completes: a failed read (a missing asset or file, a failed connection, an HTTP
// status other than 200, malformed UTF-8 or JSON) leaves `loading`, hands its error text to each
// waiting request's onError (an HTTP error its body text) and fails their pending results, in
// arrival order, and ends one item. The error names the URL and the fault.
#include "kit/Future.h"
#include "lib3d/loaders/Loader.h"
#include "platform/Bytes.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace lib3d::loaders {

// What a read delivers: nothing, text, bytes or a JSON value. Copies share the data.
class LoadedData {
public:
    LoadedData() = default;
    static LoadedData fromText(std::string text);
    static LoadedData fromBytes(platform::SharedBytes bytes);
    static LoadedData fromJson(kit::Value json);

    bool isNone() const { return v_.index() == 0; }
    bool isText() const { return v_.index() == 1; }
    bool isBytes() const { return v_.index() == 2; }
    bool isJson() const { return v_.index() == 3; }

    // Each throws kit::TypeError when the data is of another kind.
    const std::string& text() const;
    const platform::Bytes& bytes() const;
    platform::SharedBytes sharedBytes() const;
    const kit::Value& json() const;

private:
    std::variant<std::monostate, std::shared_ptr<const std::string>, platform::SharedBytes,
                 std::shared_ptr<const kit::Value>>
            v_;
};

class FileLoader : public LoaderOf<FileLoader> {
public:
    using OnLoad = std::function<void(const LoadedData&)>;
    using OnError = std::function<void(const std::string&)>;

    explicit FileLoader(std::shared_ptr<LoadingManager> manager = nullptr)
        : LoaderOf(std::move(manager)) {}

    FileLoader& setResponseType(std::string type) {
        responseType = std::move(type);
        return *this;
    }

    // Completes with the result after onLoad ran; with nothing when the request joined a running
    // read or is a data URI (onLoad then runs on a later turn).
    kit::Future<LoadedData> load(const std::string& url, OnLoad onLoad, OnError onError = nullptr);
    // Completes with what load hands to onLoad, or fails with the read's error.
    kit::Future<LoadedData> loadAsync(const std::string& url);

    // The process-wide `loading` map, read-only: whether a full URL's read is running, and how
    // many are.
    static bool isLoading(const std::string& fullUrl);
    static size_t loadingCount();

    struct Waiter {
        OnLoad onLoad;
        OnError onError;
        // The failure hook of a request whose own result is not load's (loadAsync).
        std::function<void(std::exception_ptr)> fail;
    };

private:
    kit::Future<LoadedData> start(const std::string& url, Waiter waiter);
};

} // namespace lib3d::loaders
