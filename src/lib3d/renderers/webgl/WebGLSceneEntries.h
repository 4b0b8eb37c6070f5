#pragma once
// What the renderer keeps per scene and render-call depth (render lists, render states): held
// beside the scene without keeping it alive, and dropped once the scene has gone, so that a scene
// rendered once does not keep its lists (and the objects their items hold) for the renderer's life.
#include "kit/Errors.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/core/WeakMap.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace lib3d {

template <class T>
class WebGLSceneEntries {
public:
    // The entry of `scene` for this depth: the first request for a scene makes its entry at
    // position 0 whatever the depth; a later depth beyond the stored ones appends one more.
    // The entries of scenes that have gone are dropped first. kit::ArgumentError for a scene
    // not held by a shared pointer (it could not be told when it goes).
    template <class Make>
    T& get(const Object3D& scene, size_t renderCallDepth, Make make) {
        const std::shared_ptr<const EventDispatcher> key = scene.weak_from_this().lock();
        if (!key) {
            throw kit::ArgumentError("WebGLRenderer: the scene must be held by a shared pointer");
        }
        // Cheap unless some library object ended since the last call; then one pass over the
        // few scenes kept.
        entries_.purge();
        auto* found = entries_.get(key);
        if (!found) {
            entries_.set(key, {});
            found = entries_.get(key);
        }
        std::vector<std::unique_ptr<T>>& list = *found;
        if (list.empty() || renderCallDepth >= list.size()) {
            list.push_back(make());
            return *list.back();
        }
        return *list[renderCallDepth];
    }

    void clear() { entries_.clear(); }
    // The scenes with entries (gone ones are dropped first).
    size_t size() { return entries_.size(); }

private:
    WeakMap<std::vector<std::unique_ptr<T>>> entries_;
};

} // namespace lib3d
