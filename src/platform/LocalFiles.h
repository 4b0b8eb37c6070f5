#pragma once
// Local files, read whole as bytes by path. The loaders decode text themselves (strict UTF-8), so
// one read serves both.
//
// Reads complete on a later turn of the loop, never inside the call, so a caller can always queue
// a second request for the same path before the first one ends.
#include "kit/Future.h"
#include "platform/Bytes.h"

#include <map>
#include <string>

namespace kit {
class EventLoop;
}

namespace platform {

// Reads the regular file at path whole. Refuses (kit::Error naming the path and the fault) a
// missing or unreadable file, a directory or device, and a file longer than maxBytes, before it
// allocates for the contents.
Bytes readWholeFile(const std::string& path, int64_t maxBytes = kMaxReadBytes);

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The file's bytes; fails with kit::Error naming the path and the fault.
    virtual kit::Future<SharedBytes> readAsBytes(const std::string& path) = 0;
};

class LocalFileSystem : public FileSystem {
public:
    explicit LocalFileSystem(kit::EventLoop& loop) : loop_(loop) {}
    kit::Future<SharedBytes> readAsBytes(const std::string& path) override;

private:
    kit::EventLoop& loop_;
};

// The fake: files held in memory, read on a later turn; counts reads per path.
class FakeFileSystem : public FileSystem {
public:
    explicit FakeFileSystem(kit::EventLoop& loop) : loop_(loop) {}
    kit::Future<SharedBytes> readAsBytes(const std::string& path) override;

    void put(const std::string& path, Bytes bytes) { files_[path] = shareBytes(std::move(bytes)); }
    void put(const std::string& path, const std::string& text) {
        put(path, Bytes(text.begin(), text.end()));
    }
    void remove(const std::string& path) { files_.erase(path); }
    int reads(const std::string& path) const;

private:
    kit::EventLoop& loop_;
    std::map<std::string, SharedBytes> files_;
    std::map<std::string, int> reads_;
};

namespace detail {
// Completes a future with bytes or an error on a later turn of the loop.
kit::Future<SharedBytes> deliverLater(kit::EventLoop& loop, SharedBytes bytes,
                                      std::exception_ptr error);
} // namespace detail

} // namespace platform
