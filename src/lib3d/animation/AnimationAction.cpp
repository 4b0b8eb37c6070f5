/*
 * Turns the mixer's frame delta into a local clip time and passes the tracks' values at that time,
 * with the action's weight, to the property mixers. Interpolants and property bindings are
 * parallel to the clip's tracks, so one index serves all three. Finishing only sets paused or
 * enabled; the action stays among the mixer's active ones until it is stopped.
 */
#include "lib3d/animation/AnimationAction.h"

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/NumberText.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/animation/KeyframeTrack.h"
#include "lib3d/animation/PropertyMixer.h"

#include <cmath>

namespace lib3d {

AnimationAction::AnimationAction(AnimationMixer& mixer, std::shared_ptr<AnimationClip> clip)
    : _mixer(&mixer), _clip(std::move(clip)) {
    const size_t n = _clip->tracks.size();
    _interpolants.reserve(n);
    for (const auto& track : _clip->tracks) {
        // A null track still takes a slot, which keeps the indexes in step with the clip's tracks.
        _interpolants.push_back(track ? track->createInterpolant() : nullptr);
    }
    _propertyBindings.assign(n, nullptr);
}

AnimationAction::~AnimationAction() = default;

AnimationAction& AnimationAction::play() {
    if (_mixer) {
        _mixer->_activateAction(*this);
    }
    return *this;
}

AnimationAction& AnimationAction::stop() {
    if (_mixer) {
        _mixer->_deactivateAction(*this);
    }
    return reset();
}

AnimationAction& AnimationAction::reset() {
    // Loop mode, repetitions, weight and timeScale keep their values.
    paused = false;
    enabled = true;
    time = 0;
    _loopCount = -1;
    _startTime.reset();
    return *this;
}

AnimationAction& AnimationAction::setLoop(int mode) {
    loop = mode;
    // With 0 repetitions a repeating action finishes at its first wrap, so a caller that wants
    // more cycles sets repetitions after this call.
    repetitions = 0;
    return *this;
}

AnimationAction& AnimationAction::setDuration(double duration) {
    // Written as a negation so that NaN is refused too.
    if (!(duration > 0) || !std::isfinite(duration)) {
        kit::console::log("LIB3D.AnimationAction: setDuration needs a positive duration, got " +
                          kit::numberText(duration));
        return *this;
    }
    // A clip of 3 seconds asked to last 1.5 gets timeScale 2.
    timeScale = _clip->duration / duration;
    return *this;
}

void AnimationAction::_update(int accuIndex, double deltaTime) {
    if (!enabled) {
        _updateWeight();
        return;
    }
    const double scale = _updateTimeScale();
    const double clipTime = _updateTime(deltaTime * scale);
    // Read after _updateTime, which may disable the action: one that finishes without
    // clampWhenFinished has weight 0 already in this frame and adds no last pose.
    const double w = _updateWeight();
    if (w <= 0) {
        return;
    }
    const size_t n = _interpolants.size();
    for (size_t j = 0; j != n; ++j) {
        Interpolant* interpolant = _interpolants[j].get();
        PropertyMixer* mixer = _propertyBindings[j];
        // The tracks' objects are spread over the heap: ask for them ahead, the objects two
        // tracks ahead and the buffer (whose address is in the property mixer) one ahead.
        if (j + 2 < n) {
            const char* next = reinterpret_cast<const char*>(_interpolants[j + 2].get());
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(_propertyBindings[j + 2]);
        }
        if (j + 1 < n && _propertyBindings[j + 1]) {
            _propertyBindings[j + 1]->prefetchBuffer();
        }
        if (!interpolant || !mixer) {
            continue;
        }
        // The result lands in the property mixer's buffer, which tracks of the same name share, so
        // it must be accumulated before the next track is evaluated.
        interpolant->evaluate(clipTime);
        if (blendMode == blendModeAdditive) {
            mixer->accumulateAdditive(w);
        } else {
            mixer->accumulate(accuIndex, w);
        }
    }
}

void AnimationAction::dispatch(const char* type) {
    if (!_mixer) {
        return;
    }
    // The record carries the type and the action; the mixer is its target while it runs.
    Event event(type, kit::Value(shared_from_this()));
    _mixer->dispatchEvent(event);
}

double AnimationAction::_updateTime(double deltaTime) {
    const double duration = _clip->duration;
    const int64_t loopCount = _loopCount;
    const bool pingPong = loop == loopPingPong;
    double t = time + deltaTime;
    // Odd cycles of a ping-pong run backwards: with duration 2 and count 1, clip time 0.5 is
    // sampled at 1.5. The field time keeps the value before mirroring.
    const auto mirrored = [&](double clipTime, int64_t count) {
        return pingPong && (count & 1) == 1 ? duration - clipTime : clipTime;
    };

    // A paused action comes through here each frame: it keeps its pose and sends no events.
    if (deltaTime == 0) {
        return loopCount == -1 ? t : mirrored(t, loopCount);
    }

    if (loop == loopOnce) {
        if (loopCount == -1) {
            _loopCount = 0;
        }
        if (t >= duration) {
            t = duration;
        } else if (t < 0) {
            t = 0;
        } else {
            time = t;
            return t;
        }
        if (clampWhenFinished) {
            paused = true;
        } else {
            enabled = false;
        }
        // State is stored before the event goes out, so a listener that calls reset has the last
        // word on time and flags. This frame still samples the returned time.
        time = t;
        dispatch("finished");
        return t;
    }

    // A clip of no length (or of no usable length) has no cycle to wrap by: hold its start.
    if (!(duration > 0) || !std::isfinite(duration)) {
        time = 0;
        return 0;
    }

    int64_t count = loopCount;
    // A first step backwards leaves -1, so that wrapping from the start to the end brings the
    // count to 0 and is not taken for a completed loop.
    if (count == -1 && deltaTime >= 0) {
        count = 0;
    }
    if (t >= duration || t < 0) {
        // With duration 2, t = 4.5 gives 2 cycles and t = 0.5, while t = -0.5 gives -1 cycle and t
        // = 1.5. However many cycles one delta spans, a single event is sent.
        const double cycles = std::floor(t / duration);
        t -= duration * cycles;
        // Whole cycles through the checked conversion: a huge delta saturates the count.
        const int64_t loopDelta = std::isnan(cycles)  ? 0
                                  : cycles >= 9.2e18  ? INT64_MAX
                                  : cycles <= -9.2e18 ? INT64_MIN
                                                      : kit::toInt(cycles);
        // The absolute value of INT64_MIN does not fit in int64_t, so it is replaced by the
        // maximum.
        const int64_t magnitude = loopDelta == INT64_MIN ? INT64_MAX : std::abs(loopDelta);
        count = kit::saturatingAdd(count, magnitude);
        // With 3 repetitions from the start, the first two wraps leave 2 and 1 pending and the
        // third finishes the action. Infinite repetitions never run out.
        const double pending = repetitions - static_cast<double>(count);
        if (pending <= 0) {
            if (clampWhenFinished) {
                paused = true;
            } else {
                enabled = false;
            }
            // Holds the end towards which the action was moving.
            t = deltaTime > 0 ? duration : 0;
            time = t;
            dispatch("finished");
        } else {
            _loopCount = count;
            time = t;
            dispatch("loop");
        }
    } else {
        time = t;
    }
    return mirrored(t, count);
}

} // namespace lib3d
