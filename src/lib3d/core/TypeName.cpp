#include "lib3d/core/TypeName.h"

#include <functional>
#include <mutex>
#include <unordered_set>

namespace lib3d {

const std::string* TypeName::intern(std::string_view text) {
    // Looked up by the viewed text itself: naming a node allocates nothing once its type is known.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Table {
        std::mutex mutex;
        std::unordered_set<std::string, Hash, std::equal_to<>> texts;
    };
    // Never freed: nodes held by other static objects may read their type at exit.
    static Table* const table = new Table;
    std::lock_guard<std::mutex> lock(table->mutex);
    auto found = table->texts.find(text);
    if (found == table->texts.end()) {
        found = table->texts.emplace(text).first;
    }
    return &*found;
}

} // namespace lib3d
