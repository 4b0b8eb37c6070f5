/*
 * Subscribes to a mixer's finished and loop events and keeps them in arrival order, so a test can
 * compare the whole sequence.
 */
#pragma once
// Records the events a mixer sends.
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationMixer.h"

#include <memory>
#include <string>
#include <vector>

namespace lib3d::testing {

struct EventLog {
    struct Entry {
        std::string type;
        std::shared_ptr<AnimationAction> action;
    };
    std::vector<Entry> entries;

    explicit EventLog(AnimationMixer& mixer) {
        for (const char* type : {"finished", "loop"}) {
            // The listener captures this and is not removed here, so the log must stay at its
            // address while the mixer can send events.
            mixer.addEventListener(type, [this](Event& e) {
                entries.push_back({e.type, e.action.get<AnimationAction>()});
            });
        }
    }
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& e : entries) {
            out.push_back(e.type);
        }
        return out;
    }
};

} // namespace lib3d::testing
