#pragma once
// LoadingManager: counts the items that loaders start and end, and can name a loader for a file
// by pattern. DefaultLoadingManager is the one process-wide manager that loaders made without one
// share; it is created on first use (resetDefault() replaces it, for tests).
//
// Ownership: managers are shared (shared_ptr) by the loaders that report to them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::loaders {

class Loader;

class LoadingManager {
public:
    struct HandlerPair {
        std::string pattern; // an ECMAScript regular expression, searched in the file name
        std::shared_ptr<Loader> loader;
    };

    bool busy = false;
    int64_t itemsStarted = 0;
    int64_t itemsEnded = 0;
    std::vector<HandlerPair> handlerPairs;

    void itemStart();
    void itemEnd();
    // The loader of the first pair whose pattern matches the file, or null.
    std::shared_ptr<Loader> getHandler(const std::string& file) const;
};

// The process-wide default manager, created at first use.
std::shared_ptr<LoadingManager> DefaultLoadingManager();

namespace detail {
// The reset hook for tests: the next DefaultLoadingManager() is a new manager.
void resetDefaultLoadingManager();
} // namespace detail

} // namespace lib3d::loaders
