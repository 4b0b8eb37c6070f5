/*
 * Reads files whole into memory and delivers the result through a future that a task posted to the
 * loop completes. The real file system does its blocking read inside the call and defers only the
 * delivery; the fake looks in a map instead. Both use the same delivery helper, so bytes and
 * errors arrive in the same way.
 */
#include "platform/LocalFiles.h"

#include "kit/Errors.h"
#include "kit/EventLoop.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor on every way out, including the exceptions thrown by fail().
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

[[noreturn]] void fail(const std::string& path, const std::string& fault) {
    throw kit::Error("Cannot read file \"" + path + "\": " + fault);
}

} // namespace

Bytes readWholeFile(const std::string& path, int64_t maxBytes) {
    if (path.empty()) {
        fail(path, "empty path");
    }
    // c_str() ends at the first NUL for open(), so "a\0b" would quietly open "a".
    if (path.find('\0') != std::string::npos) {
        fail(path, "the path holds a NUL character");
    }
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting before the type check
    // below can refuse it.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        fail(path, std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        fail(path, std::strerror(errno));
    }
    // Only regular files: a FIFO or a device could block or never end.
    if (!S_ISREG(st.st_mode)) {
        fail(path, S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file");
    }
    if (st.st_size > maxBytes) {
        fail(path, "larger than the limit of " + std::to_string(maxBytes) + " bytes");
    }
    Bytes bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // read() may return fewer bytes than asked, so done moves on until the size seen by fstat is
    // reached; bytes appended later are not read.
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, std::strerror(errno));
        }
        if (n == 0) {
            break; // the file shrank while we read it
        }
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

kit::Future<SharedBytes> detail::deliverLater(kit::EventLoop& loop, SharedBytes bytes,
                                              std::exception_ptr error) {
    kit::Completer<SharedBytes> completer;
    auto future = completer.future();
    loop.post([completer, bytes = std::move(bytes), error]() mutable {
        if (error) {
            completer.completeError(error);
        } else {
            completer.complete(std::move(bytes));
        }
    });
    return future;
}

kit::Future<SharedBytes> LocalFileSystem::readAsBytes(const std::string& path) {
    // A throw becomes a failed future, so callers handle errors in one place.
    try {
        return detail::deliverLater(loop_, shareBytes(readWholeFile(path)), nullptr);
    } catch (...) {
        return detail::deliverLater(loop_, nullptr, std::current_exception());
    }
}

kit::Future<SharedBytes> FakeFileSystem::readAsBytes(const std::string& path) {
    // Counted before the lookup, so reads of absent paths count too.
    ++reads_[path];
    auto it = files_.find(path);
    if (it == files_.end()) {
        return detail::deliverLater(
                loop_, nullptr,
                std::make_exception_ptr(kit::Error("Cannot read file \"" + path +
                                                   "\": No such file or directory")));
    }
    return detail::deliverLater(loop_, it->second, nullptr);
}

int FakeFileSystem::reads(const std::string& path) const {
    auto it = reads_.find(path);
    return it == reads_.end() ? 0 : it->second;
}

} // namespace platform
