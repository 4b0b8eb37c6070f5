#include "app/platform/SurfaceInput.h"

#include "engine/Input.h"

namespace app {

void SurfaceInput::queue(const std::vector<InputRecord>& records) {
    queued_.insert(queued_.end(), records.begin(), records.end());
}

void SurfaceInput::deliver(engine::DomLikeListenableState* surface, bool dialogOpen,
                           bool textFieldActive) {
    std::vector<InputRecord> records;
    records.swap(queued_);
    if (surface == nullptr) {
        held_.clear();
        elsewhere_.clear();
        return;
    }
    for (const InputRecord& record : records) {
        if (const auto* pointer = std::get_if<engine::PointerRecord>(&record)) {
            // A cancel always passes: it ends a press the surface saw start.
            if (!dialogOpen || pointer->phase == engine::PointerPhase::Cancel) {
                surface->onPointer(*pointer);
            }
            continue;
        }
        const auto& key = std::get<engine::KeyRecord>(record);
        // Read per record: a listener may set skipFocus on the way.
        const bool hasKeyboard = !dialogOpen && !textFieldActive && !surface->skipFocus;
        if (key.down) {
            if (!hasKeyboard) {
                elsewhere_.insert(key.keyId);
            } else if (held_.insert(key.keyId).second) {
                elsewhere_.erase(key.keyId);
                surface->onKey(key);
            }
        } else if (held_.erase(key.keyId) > 0) {
            surface->onKey(key);
        } else if (elsewhere_.erase(key.keyId) == 0 && hasKeyboard) {
            surface->onKey(key);
        }
    }
    if ((dialogOpen || textFieldActive || surface->skipFocus) && !held_.empty()) {
        releaseKeys(surface);
    }
}

void SurfaceInput::releaseKeys(engine::DomLikeListenableState* surface) {
    std::set<std::int64_t> held;
    held.swap(held_);
    if (surface == nullptr) {
        return;
    }
    for (std::int64_t id : held) {
        surface->onKey(engine::KeyRecord{id, false});
    }
}

} // namespace app
