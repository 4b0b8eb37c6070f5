#pragma once
// GLTFRegistry: the parser's cache of loaded objects by text key ("accessor:7", "scene",
// "InterleavedBuffer:..."). Holds each object by value (a shared reference for library objects).
#include "kit/Value.h"

#include <string>
#include <unordered_map>

namespace lib3d::loaders {

class GLTFRegistry {
public:
    // The object under key, or the absent value.
    kit::Value get(const std::string& key) const {
        const auto it = entries.find(key);
        return it == entries.end() ? kit::Value() : it->second;
    }
    void add(const std::string& key, kit::Value object) { entries[key] = std::move(object); }
    void remove(const std::string& key) { entries.erase(key); }
    void removeAll() { entries = {}; }

    std::unordered_map<std::string, kit::Value> entries;
};

} // namespace lib3d::loaders
