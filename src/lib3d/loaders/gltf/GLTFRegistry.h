#pragma once
// GLTFRegistry: the parser's cache of loaded objects by text key ("accessor:7", "scene",
// "InterleavedBuffer:..."). Holds each object by value (a shared reference for library objects).
// The definitions' keys ("<kind>:<index>" for the kinds the parser loads by index) live in a list
// per kind, so the lookup on every reference builds no key and hashes nothing; the text API reads
// such a key the same way, so both ways see one cache.
#include "kit/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lib3d::loaders {

class GLTFRegistry {
public:
    // The object under key, or the absent value.
    kit::Value get(const std::string& key) const;
    void add(const std::string& key, kit::Value object);
    void remove(const std::string& key);
    void removeAll();

    // The same for definition `index` of a kind ("accessor", 7).
    kit::Value get(std::string_view kind, int64_t index) const;
    void add(std::string_view kind, int64_t index, kit::Value object);

    // The place of a kind the parser loads by index ("scene", "node", "mesh", "accessor",
    // "bufferView", "buffer", "material", "texture", "skin", "animation", "camera"); nothing for
    // any other text.
    static std::optional<size_t> kindSlot(std::string_view kind);

    // Every other key.
    std::unordered_map<std::string, kit::Value> entries;

private:
    // The kinds held by index, and the bound of the indices held so (a larger one is an ordinary
    // key).
    static constexpr size_t kKindCount = 11;
    static constexpr int64_t kMaxSlot = int64_t{1} << 20;
    struct Slot {
        size_t kind;
        size_t index;
    };
    // The slot of a key "<kind>:<index>" written as getDependency writes it, if it is one.
    static std::optional<Slot> slotOf(std::string_view key);
    static std::optional<Slot> slotOf(std::string_view kind, int64_t index);
    kit::Value slotValue(Slot slot) const;
    // The slot's entry, made (absent) when the list is shorter.
    kit::Value& slotEntry(Slot slot);
    static std::string keyOf(std::string_view kind, int64_t index);

    std::array<std::vector<kit::Value>, kKindCount> slots_;
};

} // namespace lib3d::loaders
