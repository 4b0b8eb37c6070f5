/*
 * Sets up a node's morph weights and its name-to-index dictionary from the geometry, or copies
 * both from another node. Without morph attributes the set-up leaves the node's existing values
 * untouched.
 */
#include "lib3d/objects/detail/MorphTargets.h"

#include "kit/Json.h"
#include "lib3d/core/BufferGeometry.h"

#include <string>

namespace lib3d::morph {

void updateMorphTargets(Object3D& node) {
    if (!node.geometry) {
        return;
    }
    const auto& morphAttributes = node.geometry->morphAttributes;
    if (morphAttributes.empty()) {
        return;
    }
    // Only the first morphed attribute decides the number and names of the targets.
    const auto& targets = morphAttributes.begin()->second;
    auto influences = std::make_shared<std::vector<double>>();
    kit::Map dictionary;
    for (size_t m = 0; m < targets.size(); ++m) {
        const auto& target = targets[m];
        // An unnamed target is called by its position, so the third one gets the name "2".
        const std::string name = target && target->name ? *target->name : std::to_string(m);
        influences->push_back(0);
        dictionary.set(name, kit::Value(static_cast<int64_t>(m)));
    }
    // Replaces earlier weights, so running the set-up again returns each target to 0.
    node.morphTargetInfluences() = std::move(influences);
    node.morphTargetDictionary() = std::move(dictionary);
}

void copyMorphTargets(Object3D& node, const Object3D& source) {
    if (const auto& influences = source.morphTargetInfluences()) {
        // A new vector keeps later weight changes on one node from reaching the other.
        node.morphTargetInfluences() = std::make_shared<std::vector<double>>(*influences);
    }
    if (const auto& dictionary = source.morphTargetDictionary()) {
        node.morphTargetDictionary() = kit::jsonDeepCopy(kit::Value(*dictionary)).asMap();
    }
}

} // namespace lib3d::morph
