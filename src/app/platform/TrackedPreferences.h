#pragma once
// A preferences store that counts the writes still on their way to the store it wraps, so that the
// quit path can wait for them before the process ends. A store that cannot save (a read-only
// folder, a full disk) fails every write the game starts each second: the first failure is told
// once (one console line and the hook), and the failed writes count as seen, so nothing more is
// printed for them; the game goes on with the values in memory.
#include "platform/Preferences.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

class TrackedPreferences : public platform::PreferencesStore {
public:
    explicit TrackedPreferences(std::shared_ptr<platform::PreferencesStore> store)
        : store_(std::move(store)) {}

    std::optional<platform::PreferenceValue> get(const std::string& key) const override {
        return store_->get(key);
    }
    kit::Future<void> set(const std::string& key, platform::PreferenceValue value) override;
    kit::Future<void> clear() override;
    std::vector<std::string> keys() const override { return store_->keys(); }

    // Runs once, at the first write that fails, with the fault in a few words ("Read-only file
    // system").
    void onFirstFailure(std::function<void(const std::string& reason)> hook) {
        failure_->hook = std::move(hook);
    }

    int pending() const { return *pending_; }
    // Completes when no write is pending (at once when none is); a failed write counts as done.
    kit::Future<void> idle();

private:
    kit::Future<void> track(kit::Future<void> write);

    std::shared_ptr<platform::PreferencesStore> store_;
    struct Failure {
        bool told = false;
        std::function<void(const std::string&)> hook;
    };

    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
    std::shared_ptr<Failure> failure_ = std::make_shared<Failure>();
    std::shared_ptr<std::vector<kit::Completer<void>>> waiting_ =
            std::make_shared<std::vector<kit::Completer<void>>>();
};

} // namespace app
