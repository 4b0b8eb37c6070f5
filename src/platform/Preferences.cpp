#include "platform/Preferences.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/EventLoop.h"
#include "kit/Json.h"
#include "platform/LocalFiles.h"
#include "platform/Worker.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::string defaultPreferencesPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : ".") + "/.config";
    }
    return base + "/zarvane/preferences.json";
}

namespace {

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

} // namespace

PreferenceFileOps PreferenceFileOps::real() {
    PreferenceFileOps ops;
    ops.writeFile = [](const std::string& path, const std::string& text) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw PreferencesSaveError("cannot create " + quoted(path), std::strerror(errno));
        }
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write that takes nothing without an error: the disk is full.
                const int error = n < 0 ? errno : ENOSPC;
                ::close(fd);
                throw PreferencesSaveError("cannot write " + quoted(path), std::strerror(error));
            }
            done += size_t(n);
        }
        // The file is closed whatever the flush gives; the first fault is the one told.
        const int flushed = ::fsync(fd) == 0 ? 0 : errno;
        const int closed = ::close(fd) == 0 ? 0 : errno;
        if (flushed != 0 || closed != 0) {
            throw PreferencesSaveError("cannot flush " + quoted(path),
                                       std::strerror(flushed != 0 ? flushed : closed));
        }
    };
    ops.rename = [](const std::string& from, const std::string& to) {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            throw PreferencesSaveError("cannot rename " + quoted(from) + " to " + quoted(to),
                                       std::strerror(errno));
        }
    };
    return ops;
}

namespace {

// A few dozen keys in practice; far more than any the game writes.
constexpr int64_t kMaxPreferencesBytes = int64_t(16) << 20;

std::map<std::string, PreferenceValue> parsePreferences(const std::string& path,
                                                        const std::string& text) {
    const kit::Value json = kit::parseJson(text); // FormatError on malformed text
    if (!json.isMap()) {
        throw kit::FormatError("the top level is not a JSON object");
    }
    std::map<std::string, PreferenceValue> values;
    for (const auto& [key, value] : json.asMap()) {
        if (value.isBool()) {
            values[key] = value.asBool();
        } else if (value.isNumber()) {
            values[key] = value.asDouble();
        } else if (value.isString()) {
            values[key] = value.asString();
        } else {
            kit::console::log("Preferences \"" + path + "\": the value of \"" + key +
                              "\" is not a number, bool or text; ignored");
        }
    }
    return values;
}

// Takes the lock beside the file: the descriptor that holds it, or -1. `heldElsewhere` tells a
// lock that another store holds from one that could not be taken at all (no lock file can be made
// where no preferences file can be written either: the first write tells why).
int lockPreferences(const std::string& path, bool& heldElsewhere) {
    heldElsewhere = false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::string lockPath = path + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct JsonFilePreferences::Core : std::enable_shared_from_this<Core> {
    Core(std::string path, Worker& worker, PreferenceFileOps ops)
        : path(std::move(path)), worker(worker), ops(std::move(ops)) {
        bool heldElsewhere = false;
        lockFd = lockPreferences(this->path, heldElsewhere);
        saving = !heldElsewhere;
    }
    // The lock goes with the last write in flight, which holds the core.
    ~Core() {
        if (lockFd >= 0) {
            ::close(lockFd);
        }
    }

    void load() {
        std::error_code missing;
        if (!std::filesystem::exists(path, missing)) {
            return; // no file yet: an empty store
        }
        try {
            // Only a regular file of a sane size: a FIFO or a device there must not hold up
            // start-up.
            const Bytes bytes = readWholeFile(path, kMaxPreferencesBytes);
            values = parsePreferences(path, std::string(bytes.begin(), bytes.end()));
        } catch (const std::exception& e) {
            const std::string bad = path + ".bad";
            std::string kept = "kept as \"" + bad + "\"";
            if (!saving) {
                // The file is the other game's to keep aside.
                kept = "left in place";
            } else {
                try {
                    ops.rename(path, bad);
                } catch (const std::exception& renameError) {
                    kept = std::string("not kept: ") + renameError.what();
                }
            }
            kit::console::log("Preferences \"" + path + "\" cannot be read (" + e.what() + "); " +
                              kept + ", starting empty");
            values.clear();
        }
    }

    kit::Future<void> requestWrite() {
        if (!saving) {
            return kit::readyFuture();
        }
        kit::Completer<void> completer;
        waiting.push_back(completer);
        if (!writing) {
            startWrite();
        }
        return completer.future();
    }

    void startWrite() {
        std::vector<kit::Completer<void>> batch = std::move(waiting);
        waiting.clear();
        std::string text;
        try {
            text = serialise(values);
        } catch (...) {
            // Values are checked as they are set, so this should not happen; if it does, the
            // batch fails and the store stays able to write.
            for (auto& c : batch) {
                c.completeError(std::current_exception());
            }
            return;
        }
        writing = true;
        auto self = shared_from_this();
        const std::string target = path;
        const PreferenceFileOps fileOps = ops;
        auto done = worker.run<bool>([target, text, fileOps] {
            const std::string temporary = target + ".tmp";
            // A folder that cannot be made is the fault to tell: the file's own step would only
            // find it missing.
            const std::filesystem::path folder = std::filesystem::path(target).parent_path();
            std::error_code made;
            if (!folder.empty()) {
                std::filesystem::create_directories(folder, made);
            }
            if (made) {
                throw PreferencesSaveError("cannot create the folder " + quoted(folder.string()),
                                           made.message());
            }
            std::error_code ignored;
            try {
                fileOps.writeFile(temporary, text);
                fileOps.rename(temporary, target);
            } catch (...) {
                std::filesystem::remove(temporary, ignored);
                throw;
            }
            return true;
        });
        done.onComplete([self, done, batch]() mutable {
            const std::exception_ptr error = done.error();
            for (auto& c : batch) {
                if (error) {
                    c.completeError(error);
                } else {
                    c.complete();
                }
            }
            self->writing = false;
            if (!self->waiting.empty()) {
                self->startWrite();
            }
        });
    }

    std::string path;
    Worker& worker;
    PreferenceFileOps ops;
    std::map<std::string, PreferenceValue> values;
    bool writing = false;
    std::vector<kit::Completer<void>> waiting;
    int lockFd = -1;
    bool saving = true;
};

JsonFilePreferences::JsonFilePreferences(std::string path, Worker& worker, PreferenceFileOps ops)
    : core_(std::make_shared<Core>(std::move(path), worker, std::move(ops))) {
    core_->load();
}

JsonFilePreferences::~JsonFilePreferences() = default;

std::optional<PreferenceValue> JsonFilePreferences::get(const std::string& key) const {
    auto it = core_->values.find(key);
    if (it == core_->values.end()) {
        return std::nullopt;
    }
    return it->second;
}

namespace {

// A key or text that the file cannot hold (not UTF-8) is refused before the store changes: the
// caller's future fails with the serialiser's own error, and later writes go on as before.
std::exception_ptr unstorable(const std::string& key, const PreferenceValue& value) {
    try {
        JsonFilePreferences::serialise({{key, value}});
    } catch (const kit::Error&) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

kit::Future<void> JsonFilePreferences::set(const std::string& key, PreferenceValue value) {
    if (std::exception_ptr error = unstorable(key, value)) {
        return kit::failedFuture(error);
    }
    core_->values[key] = std::move(value);
    return core_->requestWrite();
}

kit::Future<void> JsonFilePreferences::clear() {
    core_->values.clear();
    return core_->requestWrite();
}

std::vector<std::string> JsonFilePreferences::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : core_->values) {
        out.push_back(k);
    }
    return out;
}

const std::string& JsonFilePreferences::path() const {
    return core_->path;
}

bool JsonFilePreferences::saving() const {
    return core_->saving;
}

std::string JsonFilePreferences::serialise(const std::map<std::string, PreferenceValue>& values) {
    kit::Map json;
    for (const auto& [key, value] : values) {
        if (const double* d = std::get_if<double>(&value)) {
            // A non-finite number has no JSON form: it is left out, as it would read back as
            // absent anyway. Finite doubles print with a fraction ("90.0") and read back as
            // doubles.
            if (std::isfinite(*d)) {
                json.set(key, *d);
            }
        } else if (const bool* b = std::get_if<bool>(&value)) {
            json.set(key, *b);
        } else {
            json.set(key, std::get<std::string>(value));
        }
    }
    return kit::toJsonText(kit::Value(std::move(json)), 2) + "\n";
}

// --- fake ---

std::optional<PreferenceValue> FakePreferences::get(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

kit::Future<void> FakePreferences::later(std::exception_ptr error) {
    kit::Completer<void> completer;
    loop_.post([completer, error]() mutable {
        if (error) {
            completer.completeError(error);
        } else {
            completer.complete();
        }
    });
    return completer.future();
}

kit::Future<void> FakePreferences::set(const std::string& key, PreferenceValue value) {
    // Refused as the file store refuses it, on a later turn like every change here.
    if (std::exception_ptr error = unstorable(key, value)) {
        return later(error);
    }
    values[key] = std::move(value);
    return later();
}

kit::Future<void> FakePreferences::clear() {
    values.clear();
    return later();
}

std::vector<std::string> FakePreferences::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : values) {
        out.push_back(k);
    }
    return out;
}

} // namespace platform
