#pragma once
// AnimationClip: a named set of keyframe tracks that play together, with a duration in seconds and
// an identifier. Clips are shared (shared_ptr) by the model that carries them, its mixers and their
// actions; a clip shares its tracks with whoever built them.
#include "kit/Value.h"
#include "lib3d/animation/AnimationConstants.h"
#include "lib3d/core/IdText.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {

class KeyframeTrack;

class AnimationClip : public kit::Object {
public:
    using TrackList = std::vector<std::shared_ptr<KeyframeTrack>>;
    using Ptr = std::shared_ptr<AnimationClip>;

    // A negative duration asks for the duration of the tracks (resetDuration); 0 or more is kept
    // whatever the tracks say.
    AnimationClip(std::string name, double duration = -1, TrackList tracks = {});

    std::string name;
    IdText uuid;
    double duration;
    int blendMode = blendModeNormal;
    TrackList tracks;

    // The largest last key time of the tracks (0 without tracks, NaN when a last time is NaN).
    AnimationClip& resetDuration();
    // A new clip (new uuid) with the same name and duration and clones of the tracks.
    Ptr clone() const;
    // {"name", "duration", "tracks", "uuid", "blendMode"} in that order.
    kit::Map toJSON() const;

    // The first clip whose name equals `name` exactly, or null.
    static Ptr findByName(const std::vector<Ptr>& clips, std::string_view name);
    // The same over a dynamic list of clips (entries that are no clip are passed over). A value
    // that is no list prints "AnimationClip.findByName todo  " and finds nothing.
    static Ptr findByName(const kit::Value& clips, std::string_view name);
};

} // namespace lib3d
