/*
 * Forwards preferences to the wrapped store and counts its unfinished writes. set and clear both
 * go through track, whose completion callback reports the first failure and, when the count
 * reaches zero, completes the futures idle handed out. The callback holds the shared count, list
 * and failure record itself, so it can run after this object is gone.
 */
#include "app/platform/TrackedPreferences.h"

#include "kit/Console.h"

namespace app {

kit::Future<void> TrackedPreferences::set(const std::string& key, platform::PreferenceValue value) {
    return track(store_->set(key, std::move(value)));
}

kit::Future<void> TrackedPreferences::clear() {
    return track(store_->clear());
}

kit::Future<void> TrackedPreferences::track(kit::Future<void> write) {
    ++*pending_;
    write.onComplete([write, pending = pending_, waiting = waiting_, failure = failure_] {
        // Reading the error marks it seen: the writes nobody waits for print nothing of their own.
        if (const std::exception_ptr error = write.error(); error && !failure->told) {
            // Set before the hook runs, so a failure seen during the hook is not told again.
            failure->told = true;
            std::string why = "unknown error";
            std::string reason = why;
            try {
                std::rethrow_exception(error);
            } catch (const platform::PreferencesSaveError& e) {
                why = e.what();
                reason = e.reason();
            } catch (const std::exception& e) {
                why = e.what();
                reason = why;
            } catch (...) {
            }
            kit::console::log("Preferences cannot be saved (" + why +
                              "); the game goes on without saving them");
            if (failure->hook) {
                failure->hook(reason);
            }
        }
        if (--*pending == 0) {
            std::vector<kit::Completer<void>> done;
            // Emptied first: an idle call made while these complete joins a new list, not the one
            // being walked.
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
