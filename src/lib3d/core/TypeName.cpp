#include "lib3d/core/TypeName.h"

#include <mutex>
#include <unordered_set>

namespace lib3d {

const std::string* TypeName::intern(std::string_view text) {
    struct Table {
        std::mutex mutex;
        std::unordered_set<std::string> texts;
    };
    // Never freed: nodes held by other static objects may read their type at exit.
    static Table* const table = new Table;
    std::lock_guard<std::mutex> lock(table->mutex);
    return &*table->texts.emplace(text).first;
}

} // namespace lib3d
