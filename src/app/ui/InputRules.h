#pragma once
// Where the player's input goes at a dialog's edges, in two tables made when compiling:
// - the frame's table: for each kind of event the UI is given and each state of the text field,
//   the facts, gathered by the frame from the events it already took, that make the event wait
//   for the next frame (Ui::beginFrame reads it and holds no rule of its own);
// - the hand-over's table: for each kind of record the page may get and each state of the dialog
//   over the frame just drawn, whether the record is the page's, the dialog's, or its owner's
//   (SurfaceInput reads it).
// Every cell is written out: a table missing a kind, a row or a column does not compile, nor does
// one whose rows are out of order or that breaks a rule below; the rule's name is in the
// compiler's message.
//
// A frame ends after an event that may show or answer a dialog (a button's press or release;
// Enter or Escape while one shows): every row waits on those facts. So the input of the frame a
// dialog appears in came before it showed, and is the page's; the input of the frame it closes in
// came before its answer, and is the dialog's.
#include <array>
#include <cstddef>
#include <cstdint>

namespace app::ui::input {

// Called only where a table breaks a rule: never defined, and not constexpr, so reaching one while
// a table is made stops the build.
void eachKindHasOneRowInItsPlace();
void aPressGoesToThePageOrTheDialogNotToAnOwner();

// What the frame has gathered when it comes to an event, from the events it already took.
enum class Fact {
    button,    // a pointer button went down or up: it may show or answer a dialog
    answerKey, // Enter or Escape went down while a dialog shows
    focusing,  // the field takes the keyboard in this frame (it asked in the last one) and reads
               // neither its keys nor its characters before
    sameKey,   // the event's own key already went down or up (one change of a key a frame)
    action,    // the field took a key it acts on: it acts on one a frame, after the frame's
               // characters, reading the pointer and the modifiers as the frame leaves them
    text,      // characters
    shortcutLetter,   // a shortcut letter went down and is still down: a modifier now would join it
    wheelElsewhere,   // the wheel turned where the event is not: it acts where the pointer ends
    dialogCameOrWent, // since the last frame was drawn: the library finds what a press is over
                      // among the last frame's windows
    count,
};

static_assert(static_cast<int>(Fact::count) <= 32, "a set of facts is a 32-bit mask");

// A set of facts, written out in a cell: the facts named, or `never` (no default: a cell left out
// does not compile).
class Facts {
public:
    struct Never {};
    consteval Facts(Never) {}
    template <class... More>
    consteval Facts(Fact first, More... more) : bits_(bit(first) | (0u | ... | bit(more))) {}

private:
    static constexpr std::uint32_t bit(Fact fact) { return 1u << static_cast<unsigned>(fact); }
    std::uint32_t bits_ = 0;
    friend class Gathered;
};
inline constexpr Facts::Never never;

// The facts a frame has gathered so far.
class Gathered {
public:
    constexpr void add(Fact fact) { bits_ |= Facts::bit(fact); }
    constexpr bool any(const Facts& facts) const { return (bits_ & facts.bits_) != 0; }

private:
    std::uint32_t bits_ = 0;
};

// --- the frame's table ---

// The kinds of event the UI is given, told apart by what the frame does with them.
enum class Kind {
    actionKey,        // a press of a key the field acts on: Enter, Escape, the editing keys, a
                      // shortcut letter under Ctrl or GUI
    actionKeyRelease, // its release
    modifier,         // Ctrl, Shift, Alt or GUI going down or up
    droppingModifier, // one that changes whether the frame's characters are dropped (a field
                      // drops those of a frame that ends with Ctrl down and Alt up)
    otherKey,         // any other key's press or release (its character comes as text), and a
                      // key's press or release that changes nothing held
    text,             // typed characters
    pressOnField,     // a pointer button's press on the dialog's text field
    press,            // one elsewhere
    releaseOnField,
    release,
    drag, // the pointer's move with the left button held
    move, // any other move
    wheel,
    count,
};
inline constexpr int kKinds = static_cast<int>(Kind::count);

enum class Field {
    none,   // no text field has the keyboard
    active, // one has it, or takes it in this frame
    count,
};
inline constexpr int kFields = static_cast<int>(Field::count);

// The facts that make an event wait, by the state of the field.
struct Waits {
    Facts none;
    Facts active;
    constexpr const Facts& operator[](Field field) const {
        return field == Field::none ? none : active;
    }
};
static_assert(sizeof(Waits) == kFields * sizeof(Facts), "every field state has its column");

struct WaitRow {
    Kind kind;
    Waits waits;
};

// Each row in the place of the kind it names, so each kind has one.
template <class Row, std::size_t N, class Key>
consteval void inOrder(const std::array<Row, N>& rows, Key Row::*key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].*key != static_cast<Key>(i)) {
            eachKindHasOneRowInItsPlace();
        }
    }
}

consteval std::array<WaitRow, kKinds> waitTable(std::array<WaitRow, kKinds> rows) {
    inOrder(rows, &WaitRow::kind);
    return rows;
}

namespace rows {
using enum Fact;
// clang-format off
inline constexpr std::array<WaitRow, kKinds> kWaits = waitTable({{
    {Kind::actionKey,        {.none = {button, answerKey},
                              .active = {button, answerKey, focusing, sameKey, action, text}}},
    {Kind::actionKeyRelease, {.none = {button, answerKey},
                              .active = {button, answerKey, sameKey}}},
    {Kind::modifier,         {.none = {button, answerKey},
                              .active = {button, answerKey, action, shortcutLetter}}},
    {Kind::droppingModifier, {.none = {button, answerKey},
                              .active = {button, answerKey, action, shortcutLetter, text}}},
    {Kind::otherKey,         {.none = {button, answerKey},
                              .active = {button, answerKey}}},
    {Kind::text,             {.none = {button, answerKey},
                              .active = {button, answerKey, focusing, action}}},
    {Kind::pressOnField,     {.none = {button, answerKey, wheelElsewhere, dialogCameOrWent},
                              .active = {button, answerKey, wheelElsewhere, dialogCameOrWent,
                                         action, text}}},
    {Kind::press,            {.none = {button, answerKey, wheelElsewhere, dialogCameOrWent},
                              .active = {button, answerKey, wheelElsewhere, dialogCameOrWent,
                                         action}}},
    {Kind::releaseOnField,   {.none = {button, answerKey, wheelElsewhere},
                              .active = {button, answerKey, wheelElsewhere, action, text}}},
    {Kind::release,          {.none = {button, answerKey, wheelElsewhere},
                              .active = {button, answerKey, wheelElsewhere, action}}},
    {Kind::drag,             {.none = {button, answerKey, wheelElsewhere},
                              .active = {button, answerKey, wheelElsewhere, action, text}}},
    {Kind::move,             {.none = {button, answerKey, wheelElsewhere},
                              .active = {button, answerKey, wheelElsewhere}}},
    {Kind::wheel,            {.none = {button, answerKey},
                              .active = {button, answerKey}}},
}});
// clang-format on
} // namespace rows
using rows::kWaits;

// Whether an event of `kind` waits, given the field's state and what the frame has gathered.
constexpr bool waits(Kind kind, Field field, const Gathered& gathered) {
    return gathered.any(kWaits[static_cast<int>(kind)].waits[field]);
}

// --- the hand-over's table ---

// The records the page may get.
enum class Record {
    keyPress,
    keyRelease,
    press,   // a pointer's press
    hover,   // a move with nothing pressed
    move,    // a pressed pointer's move
    release, // a pointer's release
    cancel,  // a pointer's gesture ended by the window system (the focus lost, a dialog)
    wheel,
    count,
};
inline constexpr int kRecords = static_cast<int>(Record::count);

enum class Dialog {
    none,      // no dialog before the frame nor after it
    appearing, // none before the frame, one after it (shown by what the frame did)
    open,      // one before and after (also one answered and the next one shown)
    closing,   // one before, none after (answered in the frame)
    count,
};
inline constexpr int kDialogs = static_cast<int>(Dialog::count);

constexpr Dialog dialogOver(bool before, bool after) {
    return before ? (after ? Dialog::open : Dialog::closing)
                  : (after ? Dialog::appearing : Dialog::none);
}

// Where a taken record goes.
enum class To {
    page,   // to the page (as well as to the UI's widgets drawn on it); a dialog that then shows
            // ends the page's gestures (a cancel) and its held keys (key-ups)
    dialog, // the dialog's alone: the page gets nothing
    owner,  // where its press went: a gesture, press to release, and a key, press to release,
            // belong to whoever took the press. A gesture or a key the page took while presses
            // now go to the dialog ends for the page (a cancel, a key-up); one it did not take
            // gets nothing, and a key's release with no press seen goes as a press would.
};

// A cell of the hand-over's table: written out, never left to a default.
struct Goes {
    consteval Goes(To to) : to(to) {}
    To to;
};

struct GoesBy {
    Goes none;
    Goes appearing;
    Goes open;
    Goes closing;
    constexpr To operator[](Dialog dialog) const {
        switch (dialog) {
            case Dialog::none:
                return none.to;
            case Dialog::appearing:
                return appearing.to;
            case Dialog::open:
                return open.to;
            case Dialog::closing:
            case Dialog::count:
                break;
        }
        return closing.to;
    }
};
static_assert(sizeof(GoesBy) == kDialogs * sizeof(Goes), "every dialog state has its column");

struct RouteRow {
    Record record;
    GoesBy goes;
};

// A record that starts something (a press, a hover, a wheel's turn) has no owner yet.
consteval std::array<RouteRow, kRecords> routeTable(std::array<RouteRow, kRecords> rows) {
    inOrder(rows, &RouteRow::record);
    for (const RouteRow& row : rows) {
        const bool starts = row.record == Record::keyPress || row.record == Record::press ||
                            row.record == Record::hover || row.record == Record::wheel;
        for (int d = 0; d < kDialogs && starts; ++d) {
            if (row.goes[static_cast<Dialog>(d)] == To::owner) {
                aPressGoesToThePageOrTheDialogNotToAnOwner();
            }
        }
    }
    return rows;
}

namespace rows {
using enum To;
// clang-format off
inline constexpr std::array<RouteRow, kRecords> kRoutes = routeTable({{
    {Record::keyPress,   {.none = page,  .appearing = page,  .open = dialog, .closing = dialog}},
    {Record::keyRelease, {.none = owner, .appearing = owner, .open = owner,  .closing = owner}},
    {Record::press,      {.none = page,  .appearing = page,  .open = dialog, .closing = dialog}},
    {Record::hover,      {.none = page,  .appearing = page,  .open = dialog, .closing = dialog}},
    {Record::move,       {.none = owner, .appearing = owner, .open = owner,  .closing = owner}},
    {Record::release,    {.none = owner, .appearing = owner, .open = owner,  .closing = owner}},
    {Record::cancel,     {.none = owner, .appearing = owner, .open = owner,  .closing = owner}},
    {Record::wheel,      {.none = page,  .appearing = page,  .open = dialog, .closing = dialog}},
}});
// clang-format on
} // namespace rows
using rows::kRoutes;

constexpr To toOf(Record record, Dialog dialog) {
    return kRoutes[static_cast<int>(record)].goes[dialog];
}

} // namespace app::ui::input
