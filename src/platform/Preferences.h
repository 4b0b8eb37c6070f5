#pragma once
// The preferences store: the game's settings and saved state, keyed by text, each value a double,
// a bool or a text. The real store is one JSON object in a file under the user's configuration
// folder. Reads answer from memory; every change is written as a whole new file (a temporary file
// in the same folder, flushed, then renamed over the old one), one write at a time in call order,
// changes made while a write runs merged into the next. A file that cannot be read is kept as
// "<name>.bad" and the store starts empty.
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

// The file operations the store uses, replaceable by tests.
struct PreferenceFileOps {
    // Writes and flushes the whole file; kit::Error on failure.
    std::function<void(const std::string& path, const std::string& text)> writeFile;
    // Renames over the target; kit::Error on failure.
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
