#include "app/platform/SurfaceInput.h"

#include "engine/Input.h"

namespace app {

using ui::input::Record;
using ui::input::To;
using ui::input::toOf;

namespace {

// The table's cell for a record, an owner's resolved by whether the page took its press.
To resolve(Record record, ui::input::Dialog dialog, bool pageTookItsPress) {
    const To to = toOf(record, dialog);
    if (to != To::owner) {
        return to;
    }
    return pageTookItsPress ? To::page : To::dialog;
}

Record recordOf(engine::PointerPhase phase) {
    switch (phase) {
        case engine::PointerPhase::Down:
            return Record::press;
        case engine::PointerPhase::Move:
            return Record::move;
        case engine::PointerPhase::Up:
            return Record::release;
        case engine::PointerPhase::Hover:
            return Record::hover;
        case engine::PointerPhase::Cancel:
            return Record::cancel;
        case engine::PointerPhase::Scroll:
            break;
    }
    return Record::wheel;
}

} // namespace

void SurfaceInput::queue(const std::vector<InputRecord>& records) {
    queued_.insert(queued_.end(), records.begin(), records.end());
}

void SurfaceInput::deliverPointer(engine::DomLikeListenableState& surface,
                                  const engine::PointerRecord& p, ui::input::Dialog dialog) {
    using engine::PointerPhase;
    const Record record = recordOf(p.phase);
    if (resolve(record, dialog, pressed_.count(p.pointerId) != 0) != To::page) {
        return;
    }
    switch (record) {
        case Record::press:
            pressed_.insert(p.pointerId);
            break;
        case Record::move:
        case Record::release:
        case Record::cancel:
            if (resolve(Record::press, dialog, false) != To::page && record != Record::cancel) {
                // The page's gesture, now under a dialog, ends there for the page.
                engine::PointerRecord cancel = p;
                cancel.phase = PointerPhase::Cancel;
                cancel.buttons = 0;
                pressed_.erase(p.pointerId);
                surface.onPointer(cancel);
                return;
            }
            if (record != Record::move) {
                pressed_.erase(p.pointerId);
            }
            break;
        default:
            break;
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
        suspended_.clear();
        return;
    }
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
        const bool hasKeyboard = !textFieldActive && !surface->skipFocus;
        if (key.down) {
            if (!hasKeyboard || resolve(Record::keyPress, dialog, false) != To::page) {
                elsewhere_.insert(key.keyId);
            } else if (held_.insert(key.keyId).second) {
                elsewhere_.erase(key.keyId);
                surface->onKey(key);
            }
            continue;
        }
        suspended_.erase(key.keyId);
        const bool pageHeld = held_.count(key.keyId) != 0;
        // A release with no press seen goes as a press would.
        const bool unseen = !pageHeld && elsewhere_.count(key.keyId) == 0;
        const To to = unseen ? resolve(Record::keyPress, dialog, false)
                             : resolve(Record::keyRelease, dialog, pageHeld);
        held_.erase(key.keyId);
        elsewhere_.erase(key.keyId);
        if (to == To::page && (pageHeld || hasKeyboard)) {
            surface->onKey(key);
        }
    }
    // The keyboard from here on: a dialog shown now has it whatever it does next, and so does a
    // field or skipFocus; the keys the page holds end for it. When it has the keyboard again, the
    // keys it held that are still down are held again.
    const bool after = dialog == ui::input::Dialog::appearing || dialog == ui::input::Dialog::open;
    const bool keysToPage =
            toOf(Record::keyPress, ui::input::dialogOver(after, after)) == To::page &&
            toOf(Record::keyPress, ui::input::dialogOver(after, !after)) == To::page;
    // A field as the frame began, gone with its dialog.
    const bool field = textFieldActive && dialog == ui::input::Dialog::none;
    if (!keysToPage || field || surface->skipFocus) {
        suspended_.insert(held_.begin(), held_.end());
        releaseKeys(surface, false);
    } else {
        for (std::int64_t id : suspended_) {
            if (held_.insert(id).second) {
                surface->onKey(engine::KeyRecord{id, true});
            }
        }
        suspended_.clear();
    }
}

void SurfaceInput::releaseKeys(engine::DomLikeListenableState* surface, bool forget) {
    std::set<std::int64_t> held;
    held.swap(held_);
    if (forget) {
        suspended_.clear();
    }
    if (surface == nullptr) {
        return;
    }
    for (std::int64_t id : held) {
        surface->onKey(engine::KeyRecord{id, false});
    }
}

} // namespace app
