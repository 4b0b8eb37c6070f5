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
    const bool pageTakesPresses = toOf(Kind::press, dialog) == To::page;
    switch (p.phase) {
        case PointerPhase::Down:
            if (pageTakesPresses) {
                pressed_.insert(p.pointerId);
                surface.onPointer(p);
            }
            return;
        case PointerPhase::Scroll:
            if (toOf(Kind::wheel, dialog) == To::page) {
                surface.onPointer(p);
            }
            return;
        case PointerPhase::Hover:
            // No press: it goes as one would.
            if (pageTakesPresses) {
                surface.onPointer(p);
            }
            return;
        default:
            break;
    }
    // A held move, a release or a cancel. One whose press the surface did not get (taken by a
    // dialog, or ended by a cancel) gets nothing more to it.
    To to = toOf(p.phase == PointerPhase::Up ? Kind::release : Kind::move, dialog);
    if (to == To::owner) {
        to = pressed_.count(p.pointerId) != 0 ? To::page : To::dialog;
    }
    if (to != To::page) {
        return;
    }
    if (!pageTakesPresses && p.phase != PointerPhase::Cancel) {
        // The page's gesture, now under a dialog, ends there for the page.
        engine::PointerRecord cancel = p;
        cancel.phase = PointerPhase::Cancel;
        cancel.buttons = 0;
        pressed_.erase(p.pointerId);
        surface.onPointer(cancel);
        return;
    }
    if (p.phase != PointerPhase::Move) {
        pressed_.erase(p.pointerId);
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
