#pragma once
// The preferences store: the game's settings and saved state, keyed by text, each value a double,
// a bool or a text. The real store is one JSON object in a file under the user's configuration
// folder. Reads answer from memory; every change is written as a whole new file (a temporary file
// in the same folder, flushed, then renamed over the old one), one write at a time in call order,
// changes made while a write runs merged into the next. A file that cannot be read is kept as
// "<name>.bad" and the store starts empty.
//
// One store at a time writes a file: each holds an advisory lock on "<name>.lock" beside it for
// its life. A store that finds the lock held (a second game running) reads the file, keeps its own
// changes in memory and never writes, so it cannot overwrite the other's saved state. The system
// drops the lock with its process, so a game that crashed leaves none behind.
#include "kit/Errors.h"
#include "kit/Future.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Worker;

using PreferenceValue = std::variant<double, bool, std::string>;

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<PreferenceValue> get(const std::string& key) const = 0;
    // Complete when the store holds the change (for the file store: when it is on disk). A key or
    // text that is not UTF-8 is refused: the future fails with the error, the store is unchanged.
    virtual kit::Future<void> set(const std::string& key, PreferenceValue value) = 0;
    virtual kit::Future<void> clear() = 0;
    virtual std::vector<std::string> keys() const = 0;
};

// "$XDG_CONFIG_HOME/zarvane/preferences.json", or under "~/.config" when that is unset.
std::string defaultPreferencesPath();

// A write that failed: what() names the step and its file, reason() is the system's own word for
// the fault ("Read-only file system").
class PreferencesSaveError : public kit::Error {
public:
    PreferencesSaveError(const std::string& step, const std::string& reason)
        : kit::Error(step + ": " + reason), reason_(reason) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The file operations the store uses, replaceable by tests.
struct PreferenceFileOps {
    // Creates (or truncates), writes and flushes the whole file; PreferencesSaveError on failure.
    std::function<void(const std::string& path, const std::string& text)> writeFile;
    // Renames over the target; PreferencesSaveError on failure.
    std::function<void(const std::string& from, const std::string& to)> rename;
    static PreferenceFileOps real();
};

class JsonFilePreferences : public PreferencesStore {
public:
    // Reads the file now (a missing file is an empty store); writes run on the worker.
    JsonFilePreferences(std::string path, Worker& worker,
                        PreferenceFileOps ops = PreferenceFileOps::real());
    ~JsonFilePreferences() override;

    std::optional<PreferenceValue> get(const std::string& key) const override;
    kit::Future<void> set(const std::string& key, PreferenceValue value) override;
    kit::Future<void> clear() override;
    std::vector<std::string> keys() const override;

    const std::string& path() const;
    // False when another store held the file's lock when this one started: it writes nothing.
    bool saving() const;

    // The file's text for a set of values (doubles always read back as doubles).
    static std::string serialise(const std::map<std::string, PreferenceValue>& values);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

// The fake: a map in memory; changes complete on a later turn.
class FakePreferences : public PreferencesStore {
public:
    explicit FakePreferences(kit::EventLoop& loop) : loop_(loop) {}
    std::optional<PreferenceValue> get(const std::string& key) const override;
    kit::Future<void> set(const std::string& key, PreferenceValue value) override;
    kit::Future<void> clear() override;
    std::vector<std::string> keys() const override;

    std::map<std::string, PreferenceValue> values;

private:
    kit::Future<void> later(std::exception_ptr error = nullptr);
    kit::EventLoop& loop_;
};

} // namespace platform
