#pragma once
// AnimationAction: the playback state of one clip on one animation mixer: local time, speed, loop
// mode and repetitions, paused and enabled flags, whether it holds its last pose when it finishes,
// and for every track an interpolant feeding the property mixer of that track.
//
// Ownership: the mixer makes at most one action per clip (clipAction) and owns it for its whole
// life (callers share it by shared_ptr); an action owns its interpolants and refers to its clip and
// to the property mixers, which the mixer owns. When the mixer goes first, play and stop no longer
// reach it (play does nothing, stop only resets).
#include "kit/Value.h"
#include "lib3d/animation/AnimationConstants.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lib3d {

class AnimationClip;
class AnimationMixer;
class Interpolant;
class PropertyMixer;

class AnimationAction : public kit::Object, public std::enable_shared_from_this<AnimationAction> {
public:
    // Makes one interpolant per track of the clip, in track order, without result buffers; the
    // mixer's binding step gives each its property mixer's buffer.
    AnimationAction(AnimationMixer& mixer, std::shared_ptr<AnimationClip> clip);
    ~AnimationAction() override;
    AnimationAction(const AnimationAction&) = delete;
    AnimationAction& operator=(const AnimationAction&) = delete;

    double time = 0;
    double timeScale = 1;
    AnimationMixer* _mixer;
    std::shared_ptr<AnimationClip> _clip;
    int blendMode = blendModeNormal;
    // One per track; null for a track whose factory yields no interpolant.
    std::vector<std::unique_ptr<Interpolant>> _interpolants;
    // One per track, filled by the mixer's binding step.
    std::vector<PropertyMixer*> _propertyBindings;
    std::optional<size_t> _cacheIndex;
    int loop = loopRepeat;
    int64_t _loopCount = -1;
    std::optional<double> _startTime;
    double weight = 1;
    double repetitions = std::numeric_limits<double>::infinity();
    bool paused = false;
    bool enabled = true;
    bool clampWhenFinished = false;
    bool backwards = false;

    // Joins the mixer's active actions (its property mixers save the properties' values when it is
    // their first active user). Does not reset: a finished action stays finished.
    AnimationAction& play();
    // Leaves the active actions (properties that no other action drives get their saved values
    // back), then resets.
    AnimationAction& stop();
    // Running again from the start: not paused, enabled, time 0, no loop counted.
    AnimationAction& reset();
    // The loop mode; repetitions become 0.
    AnimationAction& setLoop(int mode);
    // One cycle lasts `duration` seconds: timeScale = clip duration ÷ duration. A duration that is
    // not positive and finite prints "LIB3D.AnimationAction: setDuration needs a positive duration,
    // got <duration>" and leaves timeScale.
    AnimationAction& setDuration(double duration);

    // The mixer's update: advance, wrap or clamp, signal, then sample and accumulate every track.
    void _update(int accuIndex, double deltaTime);
    double _updateWeight() const { return enabled ? weight : 0; }
    double _updateTimeScale() const { return paused ? 0 : timeScale; }
    // The new clip time for a scaled delta; dispatches "loop" and "finished" on the mixer.
    double _updateTime(double deltaTime);

private:
    // Sends {"type": type, "action": this action} to the mixer's listeners.
    void dispatch(const char* type);
};

} // namespace lib3d
