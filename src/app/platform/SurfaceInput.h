#pragma once
// Hands the input records of a turn to the input surface after the UI frame that saw them, so a
// button acts before the surface's "pointerup". Pointer records reach the surface except while a
// modal dialog is open. Keys reach it while it has the keyboard (no dialog, no active text field,
// skipFocus clear); a key-up of a key the surface saw go down always reaches it, and when the
// surface loses the keyboard it gets a key-up for every key it holds. A key pressed while the
// surface did not have the keyboard stays the UI's until its release: the surface gets neither.
#include "app/platform/InputMapper.h"

#include <cstdint>
#include <set>
#include <vector>

namespace engine {
class DomLikeListenableState;
}

namespace app {

class SurfaceInput {
public:
    void queue(InputRecord record) { queued_.push_back(std::move(record)); }
    void queue(const std::vector<InputRecord>& records);

    // Delivers the queued records to `surface` (may be null: they are dropped) and forgets them.
    // `dialogOpen` and `textFieldActive` describe the UI frame just drawn.
    void deliver(engine::DomLikeListenableState* surface, bool dialogOpen, bool textFieldActive);
    // A key-up for every key the surface holds (focus lost).
    void releaseKeys(engine::DomLikeListenableState* surface);

    const std::set<std::int64_t>& keysHeld() const { return held_; }

private:
    std::vector<InputRecord> queued_;
    std::set<std::int64_t> held_;
    // Keys that went down while the surface did not have the keyboard.
    std::set<std::int64_t> elsewhere_;
};

} // namespace app
