/*
 * Counts started and ended items to keep a busy flag, finds a loader by file name pattern, and
 * holds the shared default manager in a function-local static.
 */
#include "lib3d/loaders/LoadingManager.h"

#include <regex>

namespace lib3d::loaders {

namespace {
std::shared_ptr<LoadingManager>& defaultSlot() {
    static std::shared_ptr<LoadingManager> manager;
    return manager;
}
} // namespace

void LoadingManager::itemStart() {
    ++itemsStarted;
    busy = true;
}

void LoadingManager::itemEnd() {
    ++itemsEnded;
    // Overlapping items keep busy set: with two started, the first end leaves 1 against 2 and the
    // second clears it.
    if (itemsEnded == itemsStarted) {
        busy = false;
    }
}

std::shared_ptr<Loader> LoadingManager::getHandler(const std::string& file) const {
    for (const auto& pair : handlerPairs) {
        if (std::regex_search(file, std::regex(pair.pattern))) {
            return pair.loader;
        }
    }
    return nullptr;
}

std::shared_ptr<LoadingManager> DefaultLoadingManager() {
    auto& slot = defaultSlot();
    if (!slot) {
        slot = std::make_shared<LoadingManager>();
    }
    return slot;
}

void detail::resetDefaultLoadingManager() {
    defaultSlot().reset();
}

} // namespace lib3d::loaders
