#pragma once
// The engine's triggers: event dispatchers kept in an object's extra. A DistanceTrigger ("trigger")
// fires when the camera enters (true) or leaves (false) a box around its object; a TouchTrigger
// ("touchtrigger", shared by an object and all its descendants) fires with the pointer event of a
// tap. Listeners register for "trigger" (and "triggermenu") and run synchronously, in the order
// added. Listener closures capture their objects weakly (a trigger lives in its object's extra).
#include "lib3d/core/EventDispatcher.h"

#include <memory>

namespace lib3d {
class Object3D;
} // namespace lib3d

namespace engine {

// The routine both kinds share.
class Trigger : public lib3d::EventDispatcher {
public:
    // Prints "trigger", then dispatches {"type": "trigger", "action": value}.
    void trigger(const kit::Value& value);
};

// What a distance trigger holds, in one record: the per-frame test reads it whole.
struct DistanceTriggerFields {
    // Reaches of the box from the object's world position: north (+y), east (+x), south, west.
    double ndist;
    double edist;
    double sdist;
    double wdist;
    // The camera was inside at the last test.
    bool inside;
    // Not tested while the object itself is hidden.
    bool ignoreifhidden;
};

class TriggerEntry;

class DistanceTrigger : public Trigger {
public:
    // A field read and written as a plain value. Its record is the trigger's own while the trigger
    // is not tested, and the trigger's entry in the tested list while it is, so that the per-frame
    // test finds the fields of all triggers side by side.
    template <class T, T DistanceTriggerFields::*Member>
    class Field {
    public:
        explicit Field(DistanceTrigger& owner) : owner_(owner) {}
        Field(const Field&) = delete;
        operator T() const { return owner_.fields_->*Member; }
        Field& operator=(T value) {
            owner_.fields_->*Member = value;
            return *this;
        }
        // Assigns the value, not the field.
        Field& operator=(const Field& other) { return *this = T(other); }

    private:
        DistanceTrigger& owner_;
    };

    DistanceTrigger(double ndist, double edist, double sdist, double wdist, bool ignoreifhidden)
        : own_{ndist, edist, sdist, wdist, false, ignoreifhidden} {}

    Field<double, &DistanceTriggerFields::ndist> ndist{*this};
    Field<double, &DistanceTriggerFields::edist> edist{*this};
    Field<double, &DistanceTriggerFields::sdist> sdist{*this};
    Field<double, &DistanceTriggerFields::wdist> wdist{*this};
    Field<bool, &DistanceTriggerFields::inside> inside{*this};
    Field<bool, &DistanceTriggerFields::ignoreifhidden> ignoreifhidden{*this};

private:
    friend class TriggerEntry;
    DistanceTriggerFields own_;
    // own_, or the record of the entry that holds the fields while the trigger is tested.
    DistanceTriggerFields* fields_ = &own_;
};

// An entry of the list of tested distance triggers: the object's node and, while the entry lives,
// the trigger's fields, side by side for the per-frame test; the object (held weakly) and the
// trigger live apart, so that an entry fills one cache line. Moving an entry (the list grows or
// closes a gap) takes the fields along and tells the trigger; destroying it hands them back.
//
// A trigger entered under a second object (its "trigger" value copied by hand) keeps its fields in
// its first entry; the second entry is `borrowed`, and its own record is unused.
class TriggerEntry {
public:
    TriggerEntry(std::weak_ptr<lib3d::Object3D> object, const lib3d::Object3D* node,
                 std::shared_ptr<DistanceTrigger> trigger);
    TriggerEntry(TriggerEntry&& other) noexcept;
    TriggerEntry& operator=(TriggerEntry&& other) noexcept;
    TriggerEntry(const TriggerEntry&) = delete;
    TriggerEntry& operator=(const TriggerEntry&) = delete;
    ~TriggerEntry() { release(); }

    const std::weak_ptr<lib3d::Object3D>& object() const { return owners_->object; }
    const std::shared_ptr<DistanceTrigger>& trigger() const { return owners_->trigger; }
    // The trigger's fields wherever they are (here unless borrowed).
    DistanceTriggerFields& triggerFields() const { return *owners_->trigger->fields_; }

    // Read only while object() has not expired.
    const lib3d::Object3D* node;
    DistanceTriggerFields fields;
    bool borrowed;

private:
    struct Owners {
        std::weak_ptr<lib3d::Object3D> object;
        std::shared_ptr<DistanceTrigger> trigger;
    };
    // Points the trigger at this entry's record (a borrowed entry leaves it alone).
    void adopt();
    // Hands the fields back to the trigger.
    void release();

    std::unique_ptr<Owners> owners_;
};

class TouchTrigger : public Trigger {
public:
    // Prints "triggermenu kestovan", then dispatches {"type": "triggermenu", "action": command}.
    void triggermenu(const kit::Value& command);
};

} // namespace engine
