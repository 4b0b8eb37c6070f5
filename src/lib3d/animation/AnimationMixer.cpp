/*
 * Binds clips to properties once and then plays them by moving actions and property mixers between
 * the active and inactive parts of their lists. An element's _cacheIndex must equal its position
 * in its list, and the active counts mark the borders; lending and taking back keep both right. A
 * property mixer's useCount tells how many tracks of active actions drive it, which decides when
 * the original value is saved and restored. In a frame the actions accumulate first and the
 * property mixers apply afterwards.
 */
#include "lib3d/animation/AnimationMixer.h"

#include "kit/Errors.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/KeyframeTrack.h"
#include "lib3d/animation/PropertyMixer.h"
#include "lib3d/core/Object3D.h"

#include <algorithm>

namespace lib3d {

// The root's uuid is copied because it remains the key of the lookup maps even after the root is
// gone.
AnimationMixer::AnimationMixer(const std::shared_ptr<Object3D>& root)
    : _root(root), rootUuid_(root ? root->uuid : std::string()) {
    _initMemoryManager();
}

AnimationMixer::~AnimationMixer() {
    // Actions that callers still hold must not reach a mixer, or property mixers, that are gone.
    for (const auto& action : _actions) {
        action->_mixer = nullptr;
        std::fill(action->_propertyBindings.begin(), action->_propertyBindings.end(), nullptr);
    }
}

void AnimationMixer::_initMemoryManager() {
    _actions.clear();
    _nActiveActions = 0;
    _actionsByClip.clear();
    _bindings.clear();
    _nActiveBindings = 0;
    // This map holds bare pointers to the elements of _bindings, so the two have to be emptied
    // together.
    _bindingsByRootAndName.clear();
}

std::shared_ptr<AnimationAction>
AnimationMixer::clipAction(const std::shared_ptr<AnimationClip>& clip) {
    if (!clip) {
        return nullptr;
    }
    const std::string& rootUuid = rootUuid_;
    // A clip seen before is answered without the root, so its action can still be had once the
    // root is gone.
    if (const auto found = _actionsByClip.find(clip->uuid); found != _actionsByClip.end()) {
        const auto byRoot = found->second.actionByRoot.find(rootUuid);
        if (byRoot != found->second.actionByRoot.end() &&
            byRoot->second->blendMode == blendModeNormal) {
            return byRoot->second;
        }
        return nullptr;
    }
    const std::shared_ptr<Object3D> root = _root.lock();
    if (!root) {
        throw kit::StateError("AnimationMixer: the root node is gone");
    }
    // Every track is checked before anything is bound, so a refused clip leaves no trace.
    for (const auto& track : clip->tracks) {
        if (track) {
            track->checkValues();
        }
    }
    auto action = std::make_shared<AnimationAction>(*this, clip);
    _bindAction(*action, root);
    // Registered only after binding, so an action whose binding throws is not found by a later
    // request.
    _addInactiveAction(action, clip->uuid, rootUuid);
    return action;
}

void AnimationMixer::_bindAction(AnimationAction& action, const std::shared_ptr<Object3D>& root) {
    const auto& tracks = action._clip->tracks;
    // The reference stays valid while _addInactiveBinding inserts into the same maps, since
    // unordered_map keeps references to its elements through a rehash.
    auto& bindingsByName = _bindingsByRootAndName[rootUuid_];
    for (size_t i = 0; i != tracks.size(); ++i) {
        const KeyframeTrack* track = tracks[i].get();
        if (!track) {
            continue;
        }
        PropertyMixer* binding = nullptr;
        // Tracks of the same name, from one clip or several, meet in one property mixer, where
        // their values can blend instead of overwriting each other. The first of them fixes its
        // value type and size.
        if (const auto found = bindingsByName.find(track->name); found != bindingsByName.end()) {
            binding = found->second;
            ++binding->referenceCount;
        } else if (action._propertyBindings[i]) {
            continue;
        } else {
            auto made = std::make_unique<PropertyMixer>(
                    std::make_unique<PropertyBinding>(root, track->name), track->ValueTypeName(),
                    track->getValueSize());
            ++made->referenceCount;
            binding = made.get();
            _addInactiveBinding(std::move(made), rootUuid_, track->name);
        }
        action._propertyBindings[i] = binding;
        if (Interpolant* interpolant = action._interpolants[i].get()) {
            // The interpolant writes straight into the property mixer's buffer, which saves a copy
            // per track and frame.
            interpolant->resultBuffer = binding->buffer;
        }
    }
}

void AnimationMixer::_addInactiveAction(const std::shared_ptr<AnimationAction>& action,
                                        const std::string& clipUuid, const std::string& rootUuid) {
    ClipActions& record = _actionsByClip[clipUuid];
    record.knownActions.push_back(action);
    // The index is taken before the push, when the size equals the new element's position. The end
    // of the list lies past the active part, so the action starts out inactive.
    action->_cacheIndex = _actions.size();
    _actions.push_back(action);
    record.actionByRoot[rootUuid] = action;
}

void AnimationMixer::_addInactiveBinding(std::unique_ptr<PropertyMixer> binding,
                                         const std::string& rootUuid,
                                         const std::string& trackName) {
    // The bare pointer has to be stored before the move below empties the unique_ptr.
    _bindingsByRootAndName[rootUuid][trackName] = binding.get();
    binding->_cacheIndex = _bindings.size();
    _bindings.push_back(std::move(binding));
}

bool AnimationMixer::_isActiveAction(const AnimationAction& action) const {
    // With 2 active actions, positions 0 and 1 are active and the others are not.
    return action._cacheIndex && *action._cacheIndex < _nActiveActions;
}

void AnimationMixer::_activateAction(AnimationAction& action) {
    // A repeated play must stop here: it would raise the use counts twice while stop lowers them
    // once, and the original values would never come back.
    if (action._mixer != this || !action._cacheIndex || _isActiveAction(action)) {
        return;
    }
    for (PropertyMixer* binding : action._propertyBindings) {
        // Only the first user saves the property's value; a later one would save a value that is
        // already animated.
        if (binding && binding->useCount++ == 0) {
            _lendBinding(*binding);
            binding->saveOriginalState();
        }
    }
    _lendAction(action);
}

void AnimationMixer::_deactivateAction(AnimationAction& action) {
    if (action._mixer != this || !_isActiveAction(action)) {
        return;
    }
    for (PropertyMixer* binding : action._propertyBindings) {
        // The last user to leave puts the saved value back. While another active action still
        // drives the property, it stays animated.
        if (binding && --binding->useCount == 0) {
            binding->restoreOriginalState();
            _takeBackBinding(*binding);
        }
    }
    _takeBackAction(action);
}

namespace {
// Exchanges the elements at a and b of a list of actions or property mixers and gives each its new
// position; the border of the active part moves by the caller.
template <class List>
void exchange(List& list, size_t a, size_t b) {
    // Both positions may be the same, in which case nothing moves.
    std::swap(list[a], list[b]);
    list[a]->_cacheIndex = a;
    list[b]->_cacheIndex = b;
}
} // namespace

void AnimationMixer::_lendAction(AnimationAction& action) {
    // Swaps with the first inactive element and moves the border past it: with 2 active in A B C
    // D, lending D gives A B D C and 3 active.
    exchange(_actions, *action._cacheIndex, _nActiveActions++);
}

void AnimationMixer::_takeBackAction(AnimationAction& action) {
    // The count drops first, so the swap is with the last active element: taking A back from A B D
    // C with 3 active gives D B A C and 2 active.
    exchange(_actions, *action._cacheIndex, --_nActiveActions);
}

void AnimationMixer::_lendBinding(PropertyMixer& binding) {
    exchange(_bindings, *binding._cacheIndex, _nActiveBindings++);
}

void AnimationMixer::_takeBackBinding(PropertyMixer& binding) {
    exchange(_bindings, *binding._cacheIndex, --_nActiveBindings);
}

AnimationMixer& AnimationMixer::update(double delta) {
    // A listener may drop the last reference to this mixer while it runs.
    const std::shared_ptr<EventDispatcher> keepAlive = weak_from_this().lock();
    delta *= timeScale;
    time += delta;
    // Alternates between 0 and 1. Actions and property mixers must get the same index within one
    // frame.
    _accuIndex ^= 1;
    const int accuIndex = _accuIndex;
    // The count is fixed before the loop: an action that a listener starts meanwhile, with none
    // stopped, joins behind this range and has its first update in the next frame.
    const size_t nActions = _nActiveActions;
    for (size_t i = 0; i != nActions; ++i) {
        _actions[i]->_update(accuIndex, delta);
    }
    // Read only after the actions have run, because their listeners may have started or stopped
    // actions and so moved this border.
    const size_t nBindings = _nActiveBindings;
    for (size_t i = 0; i != nBindings; ++i) {
        // Software pipeline over the scattered objects: the binding two ahead, its target one
        // ahead.
        if (i + 2 < nBindings) {
            __builtin_prefetch(_bindings[i + 2]->binding.get());
        }
        if (i + 1 < nBindings) {
            _bindings[i + 1]->binding->prefetchTarget();
        }
        _bindings[i]->apply(accuIndex);
    }
    return *this;
}

AnimationMixer& AnimationMixer::stopAllAction() {
    // Runs from the back, so that each action taken out is the last active one and the swap leaves
    // the positions still to be visited alone.
    for (size_t i = _nActiveActions; i-- > 0;) {
        // Held by a copy of the pointer rather than a reference to the slot, because deactivation
        // exchanges slots and reset must reach the same action.
        const std::shared_ptr<AnimationAction> action = _actions[i];
        _deactivateAction(*action);
        action->reset();
    }
    return *this;
}

} // namespace lib3d
