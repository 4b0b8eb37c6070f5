/*
 * Builds, measures, copies, exports and looks up clips. A null track is tolerated throughout:
 * measuring passes over it, while copying and exporting keep its place in the list.
 */
#include "lib3d/animation/AnimationClip.h"

#include "kit/Console.h"
#include "lib3d/animation/KeyframeTrack.h"

#include <cmath>

namespace lib3d {

AnimationClip::AnimationClip(std::string clipName, double clipDuration, TrackList clipTracks)
    : name(std::move(clipName)), duration(clipDuration), tracks(std::move(clipTracks)) {
    // The mixer files its actions under this id, so a clone, which gets its own id here, also gets
    // its own action.
    uuid = IdText::generate();
    // Runs after the tracks have been moved in, since resetDuration reads them.
    if (duration < 0) {
        resetDuration();
    }
}

AnimationClip& AnimationClip::resetDuration() {
    double result = 0;
    for (const auto& track : tracks) {
        if (!track || track->times.empty()) {
            continue;
        }
        // The last key stands for the end of the track, which relies on ascending key times.
        // Tracks ending at 1.5 and 2 give a duration of 2.
        const double last = track->times.at(track->times.size() - 1);
        // The larger of the two, where a NaN on either side wins.
        if (!(last <= result) && !std::isnan(result)) {
            result = last;
        }
    }
    duration = result;
    return *this;
}

AnimationClip::Ptr AnimationClip::clone() const {
    TrackList copies;
    copies.reserve(tracks.size());
    for (const auto& track : tracks) {
        copies.push_back(track ? track->clone() : nullptr);
    }
    return std::make_shared<AnimationClip>(name, duration, std::move(copies));
}

kit::Map AnimationClip::toJSON() const {
    kit::List trackList;
    for (const auto& track : tracks) {
        // A null track becomes an empty value, so positions in the exported list match those in
        // tracks.
        trackList.emplace_back(track ? kit::Value(track->toJSON()) : kit::Value());
    }
    kit::Map json;
    json.set("name", name);
    json.set("duration", duration);
    json.set("tracks", std::move(trackList));
    json.set("uuid", uuid.str());
    json.set("blendMode", blendMode);
    return json;
}

AnimationClip::Ptr AnimationClip::findByName(const std::vector<Ptr>& clips, std::string_view name) {
    for (const auto& clip : clips) {
        if (clip && clip->name == name) {
            return clip;
        }
    }
    return nullptr;
}

AnimationClip::Ptr AnimationClip::findByName(const kit::Value& clips, std::string_view name) {
    if (!clips.isList()) {
        kit::console::log("AnimationClip.findByName todo  ");
        return nullptr;
    }
    for (const kit::Value& entry : clips.asList()) {
        // The pointer is tested first, because an entry that is no clip has no name to compare.
        if (auto clip = entry.get<AnimationClip>(); clip && clip->name == name) {
            return clip;
        }
    }
    return nullptr;
}

} // namespace lib3d
