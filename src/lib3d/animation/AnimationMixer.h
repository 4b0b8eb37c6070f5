#pragma once
// AnimationMixer: plays the clips of one model. It hands out one action per clip, binds every track
// of a clip to a property under its root through a property mixer shared by every track of that
// name, and once a frame advances the active actions and applies the active property mixers. It is
// also the event dispatcher on which its actions signal "finished" and "loop" (the event's `action`
// holds the action).
//
// Actions and property mixers sit in two lists each sorted into an active front part and an
// inactive rest; play and stop move an element across the border by one swap, and update walks the
// active parts only.
//
// Ownership: made with std::make_shared. The mixer owns its actions and property mixers for its
// whole life and releases none. It refers to its root without owning it: a model keeps its mixer in
// its root's `extra`, and a strong reference back would keep both alive forever.
#include "lib3d/core/EventDispatcher.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lib3d {

class AnimationAction;
class AnimationClip;
class Object3D;
class PropertyMixer;

class AnimationMixer : public EventDispatcher {
public:
    explicit AnimationMixer(const std::shared_ptr<Object3D>& root);
    ~AnimationMixer() override;

    // Per clip: its actions, and its action under each root.
    struct ClipActions {
        std::vector<std::shared_ptr<AnimationAction>> knownActions;
        std::unordered_map<std::string, std::shared_ptr<AnimationAction>> actionByRoot;
    };

    double time = 0;
    double timeScale = 1;
    int _accuIndex = 0;
    std::vector<std::shared_ptr<AnimationAction>> _actions;
    size_t _nActiveActions = 0;
    std::unordered_map<std::string, ClipActions> _actionsByClip;
    std::vector<std::unique_ptr<PropertyMixer>> _bindings;
    size_t _nActiveBindings = 0;
    std::unordered_map<std::string, std::unordered_map<std::string, PropertyMixer*>>
            _bindingsByRootAndName;

    // The root (null once it is gone).
    std::shared_ptr<Object3D> getRoot() const { return _root.lock(); }

    // The mixer's action for the clip, made, bound and registered inactive at the first request;
    // null for no clip. A track name that does not parse throws (FormatError), a track whose
    // values no longer fill its keys throws its checkValues error, before anything is bound.
    std::shared_ptr<AnimationAction> clipAction(const std::shared_ptr<AnimationClip>& clip);
    // Advances every active action by delta × timeScale seconds, then applies every active
    // property mixer. Allocates nothing but the records of the events it sends.
    AnimationMixer& update(double delta);
    // Stops and resets every active action: the animated properties get their saved values back.
    AnimationMixer& stopAllAction();

    // Called by the action's play and stop.
    void _activateAction(AnimationAction& action);
    void _deactivateAction(AnimationAction& action);
    bool _isActiveAction(const AnimationAction& action) const;

private:
    void _initMemoryManager();
    void _bindAction(AnimationAction& action, const std::shared_ptr<Object3D>& root);
    void _addInactiveAction(const std::shared_ptr<AnimationAction>& action,
                            const std::string& clipUuid, const std::string& rootUuid);
    void _addInactiveBinding(std::unique_ptr<PropertyMixer> binding, const std::string& rootUuid,
                             const std::string& trackName);
    void _lendAction(AnimationAction& action);
    void _takeBackAction(AnimationAction& action);
    void _lendBinding(PropertyMixer& binding);
    void _takeBackBinding(PropertyMixer& binding);

    std::weak_ptr<Object3D> _root;
    std::string rootUuid_;
};

} // namespace lib3d
