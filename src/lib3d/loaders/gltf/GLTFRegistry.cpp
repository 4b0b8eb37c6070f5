/*
 * Stores loaded objects in two places behind one interface: a list per kind for small indices, and
 * a hash map for the other keys. Both the text calls and the kind-and-index calls first ask slotOf
 * for a place in the lists and turn to the map when there is none. Since both forms settle on the
 * same place, an object added through one is found through the other.
 */
#include "lib3d/loaders/gltf/GLTFRegistry.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace lib3d::loaders {

namespace {

// The position in this table is the position in slots_, so the two must stay the same length;
// kindSlot checks that at compile time.
constexpr std::string_view kKinds[] = {"scene",      "node",      "mesh",     "accessor",
                                       "bufferView", "buffer",    "material", "texture",
                                       "skin",       "animation", "camera"};

} // namespace

std::optional<size_t> GLTFRegistry::kindSlot(std::string_view kind) {
    static_assert(std::size(kKinds) == kKindCount);
    const auto found = std::find(std::begin(kKinds), std::end(kKinds), kind);
    if (found == std::end(kKinds)) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - std::begin(kKinds));
}

// Splits at the first colon: "accessor:7" gives the accessor list and index 7, while "scene" has
// no colon and is an ordinary key.
std::optional<GLTFRegistry::Slot> GLTFRegistry::slotOf(std::string_view key) {
    const size_t colon = key.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(colon + 1);
    // Only the decimal form that std::to_string gives: "07", "+7" or "-0" is another key.
    if (digits.empty() || digits[0] < '0' || digits[0] > '9' ||
        (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    int64_t index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Trailing characters or a number too large for int64_t make the key an ordinary one.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return slotOf(key.substr(0, colon), index);
}

std::string GLTFRegistry::keyOf(std::string_view kind, int64_t index) {
    const std::string number = std::to_string(index);
    std::string key;
    key.reserve(kind.size() + 1 + number.size());
    key.append(kind).append(1, ':').append(number);
    return key;
}

kit::Value GLTFRegistry::slotValue(Slot slot) const {
    const auto& list = slots_[slot.kind];
    return slot.index < list.size() ? list[slot.index] : kit::Value();
}

kit::Value& GLTFRegistry::slotEntry(Slot slot) {
    auto& list = slots_[slot.kind];
    // Grows the list to fit, filling the gap with absent values. Growth can move the entries, so
    // the returned reference must be used before the next add.
    if (slot.index >= list.size()) {
        list.resize(slot.index + 1);
    }
    return list[slot.index];
}

std::optional<GLTFRegistry::Slot> GLTFRegistry::slotOf(std::string_view kind, int64_t index) {
    const auto slot = kindSlot(kind);
    // The upper bound keeps one huge index from allocating a huge list: index 1048576 goes to the
    // map.
    if (!slot || index < 0 || index >= kMaxSlot) {
        return std::nullopt;
    }
    return Slot{*slot, static_cast<size_t>(index)};
}

kit::Value GLTFRegistry::get(const std::string& key) const {
    if (const auto slot = slotOf(key)) {
        return slotValue(*slot);
    }
    const auto it = entries.find(key);
    return it == entries.end() ? kit::Value() : it->second;
}

void GLTFRegistry::add(const std::string& key, kit::Value object) {
    if (const auto slot = slotOf(key)) {
        slotEntry(*slot) = std::move(object);
        return;
    }
    entries[key] = std::move(object);
}

void GLTFRegistry::remove(const std::string& key) {
    if (const auto slot = slotOf(key)) {
        // Removing an index beyond the list must not grow it.
        if (slot->index < slots_[slot->kind].size()) {
            slotEntry(*slot) = kit::Value();
        }
        return;
    }
    entries.erase(key);
}

void GLTFRegistry::removeAll() {
    entries = {};
    slots_ = {};
}

kit::Value GLTFRegistry::get(std::string_view kind, int64_t index) const {
    if (const auto slot = slotOf(kind, index)) {
        return slotValue(*slot);
    }
    // The text form refuses the same indices and kinds, so this ends in the map and does not loop
    // back.
    return get(keyOf(kind, index));
}

void GLTFRegistry::add(std::string_view kind, int64_t index, kit::Value object) {
    if (const auto slot = slotOf(kind, index)) {
        slotEntry(*slot) = std::move(object);
        return;
    }
    add(keyOf(kind, index), std::move(object));
}

} // namespace lib3d::loaders
