#include "app/platform/SurfaceInput.h"

#include "engine/Input.h"

namespace app {

using ui::input::Kind;
using ui::input::To;
using ui::input::toOf;

void SurfaceInput::queue(const std::vector<InputRecord>& records) {
    queued_.insert(queued_.end(), records.begin(), records.end());
}

void SurfaceInput::deliverPointer(engine::DomLikeListenableState& surface,
                                  const engine::PointerRecord& p, ui::input::Dialog dialog) {
    using engine::PointerPhase;
    const std::int64_t id = p.pointerId;
    const bool pageTakesPresses = toOf(Kind::press, dialog) == To::page;
    if (p.phase == PointerPhase::Down) {
        (pageTakesPresses ? pressed_ : pressedElsewhere_).insert(id);
        if (pageTakesPresses) {
            surface.onPointer(p);
        }
        return;
    }
    if (p.phase == PointerPhase::Scroll) {
        if (toOf(Kind::wheel, dialog) == To::page) {
            surface.onPointer(p);
        }
        return;
    }
    // A move (held or hovering), a release or a cancel.
    const bool pageOwns = pressed_.count(id) != 0;
    To to = toOf(p.phase == PointerPhase::Up ? Kind::release : Kind::move, dialog);
    if (to == To::owner) {
        to = pageOwns                           ? To::page
             : pressedElsewhere_.count(id) != 0 ? To::dialog
             : p.phase == PointerPhase::Cancel  ? To::dialog // ends nothing the page saw
                                                : toOf(Kind::press, dialog);
    }
    const bool ends = p.phase == PointerPhase::Up || p.phase == PointerPhase::Cancel;
    if (ends) {
        pressed_.erase(id);
        pressedElsewhere_.erase(id);
    }
    if (to != To::page) {
        return;
    }
    if (pageOwns && !pageTakesPresses && p.phase != PointerPhase::Cancel) {
        // The page's gesture, now under a dialog, ends for the page; the rest is the dialog's.
        engine::PointerRecord cancel = p;
        cancel.phase = PointerPhase::Cancel;
        cancel.buttons = 0;
        surface.onPointer(cancel);
        pressed_.erase(id);
        if (!ends) {
            pressedElsewhere_.insert(id);
        }
        return;
    }
    surface.onPointer(p);
}

void SurfaceInput::deliver(engine::DomLikeListenableState* surface, ui::input::Dialog dialog,
                           bool textFieldActive) {
    std::vector<InputRecord> records;
    records.swap(queued_);
    std::vector<size_t> focusLosses;
    focusLosses.swap(focusLossAt_);
    if (surface == nullptr) {
        held_.clear();
        elsewhere_.clear();
        pressed_.clear();
        pressedElsewhere_.clear();
        return;
    }
    const bool pageHasKeys = toOf(Kind::otherKey, dialog) == To::page && !textFieldActive;
    auto focusLoss = focusLosses.begin();
    for (size_t i = 0; i <= records.size(); ++i) {
        for (; focusLoss != focusLosses.end() && *focusLoss == i; ++focusLoss) {
            releaseKeys(surface);
        }
        if (i == records.size()) {
            break;
        }
        const InputRecord& record = records[i];
        if (const auto* pointer = std::get_if<engine::PointerRecord>(&record)) {
            deliverPointer(*surface, *pointer, dialog);
            continue;
        }
        const auto& key = std::get<engine::KeyRecord>(record);
        // Read per record: a listener may set skipFocus on the way.
        const bool hasKeyboard = pageHasKeys && !surface->skipFocus;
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
    // A dialog showing now has the keyboard from here on.
    const bool dialogShows =
            dialog == ui::input::Dialog::appearing || dialog == ui::input::Dialog::open;
    if ((dialogShows || !pageHasKeys || surface->skipFocus) && !held_.empty()) {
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
