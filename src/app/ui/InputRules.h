#pragma once
// Where the player's input goes at a dialog's edges: one table, read by the UI's frame (take a
// given event now, or let it wait for the next frame) and by the hand-over of the frame's input to
// the page (the page's, or the dialog's alone).
//
// The frame decides by the state of the dialog's text field as the frame begins; the hand-over by
// the state of the dialog over the frame just drawn (whether one showed before it and after it).
// Beyond the table, a frame stops at the first event it could not tell apart from what it already
// took, and after an event that may show or answer a dialog (a button's press or release; Enter
// or Escape while one shows); what follows waits for the next frame (Ui::beginFrame). So the input
// of the frame a dialog appears in came before it showed, and is the page's; the input of the
// frame it closes in came before its answer, and is the dialog's.
namespace app::ui::input {

enum class Kind {
    fieldKey,   // a press of a key a text field acts on (Enter, Escape, the editing keys)
    otherKey,   // a press of any other key (letters, Shift, Space: their characters come as text)
    keyRelease, // a key's release
    text,       // typed characters
    press,      // a pointer button's press
    move,       // the pointer's move, held or not
    release,    // a pointer button's release
    wheel,
};
inline constexpr int kKinds = 8;

enum class Field {
    none,
    focusing, // asked for the keyboard in the last frame: the library makes it active in this one
              // and reads neither its keys nor its characters before
    active,
};
inline constexpr int kFields = 3;

enum class Dialog {
    none,      // no dialog before the frame nor after it
    appearing, // none before the frame, one after it (shown by what the frame did)
    open,      // one before and after (also one answered and the next one shown)
    closing,   // one before, none after (answered in the frame)
};
inline constexpr int kDialogs = 4;

// What the frame does with an event.
enum class Frame {
    take, // taken in this frame
    wait, // waits for the next frame, with everything given after it
};

// Where a taken event goes.
enum class To {
    page,   // to the page (as well as to the UI's widgets drawn on it); a dialog that then shows
            // ends the page's gestures (a cancel) and its held keys (key-ups)
    dialog, // the dialog's alone: the page gets nothing
    owner,  // where its press went: a gesture, press to release, and a key, press to release,
            // belong to whoever took the press. A gesture or a key the page took and the dialog
            // now has ends for the page (a cancel, a key-up); one it did not take gets nothing.
            // A hover, and a key's release with no press seen, go as a press would.
};

struct Rule {
    Frame frame[kFields];
    To to[kDialogs];
};

// clang-format off
inline constexpr Rule kRules[kKinds] = {
    //                field: none     focusing     active         dialog: none  appearing  open        closing
    /* fieldKey   */ {{Frame::take, Frame::wait, Frame::take}, {To::page,  To::page,  To::dialog, To::dialog}},
    /* otherKey   */ {{Frame::take, Frame::take, Frame::take}, {To::page,  To::page,  To::dialog, To::dialog}},
    /* keyRelease */ {{Frame::take, Frame::take, Frame::take}, {To::owner, To::owner, To::owner,  To::owner}},
    /* text       */ {{Frame::take, Frame::wait, Frame::take}, {To::page,  To::page,  To::dialog, To::dialog}},
    /* press      */ {{Frame::take, Frame::take, Frame::take}, {To::page,  To::page,  To::dialog, To::dialog}},
    /* move       */ {{Frame::take, Frame::take, Frame::take}, {To::owner, To::owner, To::owner,  To::owner}},
    /* release    */ {{Frame::take, Frame::take, Frame::take}, {To::owner, To::owner, To::owner,  To::owner}},
    /* wheel      */ {{Frame::take, Frame::take, Frame::take}, {To::page,  To::page,  To::dialog, To::dialog}},
};
// clang-format on

constexpr Frame frameOf(Kind kind, Field field) {
    return kRules[static_cast<int>(kind)].frame[static_cast<int>(field)];
}

constexpr To toOf(Kind kind, Dialog dialog) {
    return kRules[static_cast<int>(kind)].to[static_cast<int>(dialog)];
}

constexpr Dialog dialogOver(bool before, bool after) {
    return before ? (after ? Dialog::open : Dialog::closing)
                  : (after ? Dialog::appearing : Dialog::none);
}

// The page tells no key a field reads from another: both go the same way to it.
static_assert([] {
    for (int d = 0; d < kDialogs; ++d) {
        if (toOf(Kind::fieldKey, Dialog(d)) != toOf(Kind::otherKey, Dialog(d))) {
            return false;
        }
    }
    return true;
}());

} // namespace app::ui::input
