#pragma once
// Hands the input records of a turn to the input surface after the UI frame that saw them, so a
// button acts before the surface's "pointerup". Where each record goes is the hand-over's table
// (app/ui/InputRules.h), by the dialog's state over the frame: a gesture, press to release, and a
// key, press to release, belong to whoever took the press. Keys also need the surface to have the
// keyboard (no active text field, skipFocus clear). When the surface loses the keyboard it gets a
// key-up for every key it holds; when a dialog takes over a gesture the page took, the page gets
// a cancel. Keys the page held as a dialog took the keyboard, still down when it goes, are held
// again for the page (a key-down each), so their release is the page's one key-up.
#include "app/platform/InputMapper.h"
#include "app/ui/InputRules.h"

#include <cstddef>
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
    // The window lost the input focus after the records queued so far: the keys the surface holds
    // are released there.
    void queueFocusLoss() { focusLossAt_.push_back(queued_.size()); }

    // Delivers the queued records to `surface` (may be null: they are dropped) and forgets them.
    // `dialog` is the dialog's state over the UI frame just drawn; `textFieldActive` whether a
    // text field had the keyboard as it began.
    void deliver(engine::DomLikeListenableState* surface, ui::input::Dialog dialog,
                 bool textFieldActive);
    // A key-up for every key the surface holds (focus lost); `forget`: none is held again later.
    void releaseKeys(engine::DomLikeListenableState* surface, bool forget = true);

    const std::set<std::int64_t>& keysHeld() const { return held_; }

private:
    void deliverPointer(engine::DomLikeListenableState& surface, const engine::PointerRecord& p,
                        ui::input::Dialog dialog);

    std::vector<InputRecord> queued_;
    std::vector<size_t> focusLossAt_;
    std::set<std::int64_t> held_;
    // Keys that went down while the surface did not have the keyboard.
    std::set<std::int64_t> elsewhere_;
    // Keys the page held when a dialog took the keyboard, still down.
    std::set<std::int64_t> suspended_;
    // Pointers pressed on the surface, until they end.
    std::set<std::int64_t> pressed_;
};

} // namespace app
