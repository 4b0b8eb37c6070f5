#include "app/platform/TrackedPreferences.h"

namespace app {

kit::Future<void> TrackedPreferences::set(const std::string& key, platform::PreferenceValue value) {
    return track(store_->set(key, std::move(value)));
}

kit::Future<void> TrackedPreferences::clear() {
    return track(store_->clear());
}

kit::Future<void> TrackedPreferences::track(kit::Future<void> write) {
    ++*pending_;
    write.onComplete([pending = pending_, waiting = waiting_] {
        if (--*pending == 0) {
            std::vector<kit::Completer<void>> done;
            done.swap(*waiting);
            for (auto& c : done) {
                c.complete();
            }
        }
    });
    return write;
}

kit::Future<void> TrackedPreferences::idle() {
    if (*pending_ == 0) {
        return kit::readyFuture();
    }
    waiting_->emplace_back();
    return waiting_->back().future();
}

} // namespace app
