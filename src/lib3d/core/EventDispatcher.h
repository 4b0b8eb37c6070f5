#pragma once
// Events and the listener tables shared by nodes, geometries, materials, textures, render targets,
// the animation mixer and the engine's triggers.
//
// Listeners have identity: an owner and a key. A handler bound to an object with
// `Listener::bind<&T::method>` compares equal to any later binding of the same method to the same
// object, so it can be found and removed. A listener made from a plain callable gets a fresh
// identity that its copies share. A dispatch walks a snapshot of the type's list, so listeners
// added or removed meanwhile take effect from the next dispatch, and a listener may drop the last
// reference to the dispatcher without harm.
#include "kit/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lib3d {

class EventDispatcher;

// A plain event record: its name, the dispatching object while a dispatch runs (null otherwise) and
// a value chosen by its creator.
class Event {
public:
    std::string type;
    EventDispatcher* target = nullptr;
    kit::Value action;

    Event() = default;
    explicit Event(std::string type) : type(std::move(type)) {}
    Event(std::string type, kit::Value action) : type(std::move(type)), action(std::move(action)) {}
    // Built from a string-keyed map: "type" (text or null), "target" (a dispatcher or null),
    // "action". The keys "attachment", "direction" and "mode" are accepted and not kept; "mode",
    // when present, must be text (TypeError otherwise). Other keys are ignored.
    explicit Event(const kit::Map& map);
};

// A key no bound method uses: plain callables have no owner, which keeps their keys apart.
uintptr_t freshListenerKey();

// A callable taking one event record, with an identity used for equality. The engine's input
// surface uses the same shape for its own records.
template <class E>
class BasicListener {
public:
    using Function = std::function<void(E&)>;

    BasicListener() = default;
    // A listener with a fresh identity; copies of it compare equal to it.
    template <class F, class = std::enable_if_t<std::is_invocable_v<F&, E&> &&
                                                !std::is_same_v<std::decay_t<F>, BasicListener>>>
    BasicListener(F&& f) : fn_(std::forward<F>(f)), owner_(nullptr), key_(freshListenerKey()) {}
    // A listener with an explicit identity (owner and key chosen by the caller).
    BasicListener(Function f, const void* owner, uintptr_t key)
        : fn_(std::move(f)), owner_(owner), key_(key) {}

    // `Method` of `object`; equal to every other binding of the same method to the same object. The
    // object must outlive the registration (remove the listener before the object goes away).
    template <auto Method, class T>
    static BasicListener bind(T* object) {
        return BasicListener([object](E& e) { (object->*Method)(e); }, object, methodKey<Method>());
    }
    // The same through a weak reference: once the object is gone the listener does nothing.
    template <auto Method, class T>
    static BasicListener bind(const std::shared_ptr<T>& object) {
        std::weak_ptr<T> weak = object;
        return BasicListener(
                [weak](E& e) {
                    if (auto strong = weak.lock()) {
                        ((*strong).*Method)(e);
                    }
                },
                object.get(), methodKey<Method>());
    }

    void operator()(E& e) const {
        if (fn_) {
            fn_(e);
        }
    }
    bool operator==(const BasicListener& other) const {
        return owner_ == other.owner_ && key_ == other.key_;
    }
    const void* owner() const { return owner_; }
    uintptr_t key() const { return key_; }

private:
    template <auto Method>
    static uintptr_t methodKey() {
        static const char tag = 0;
        return reinterpret_cast<uintptr_t>(&tag);
    }

    Function fn_;
    const void* owner_ = nullptr;
    uintptr_t key_ = 0;
};

using Listener = BasicListener<Event>;

// Base of every object that fires events. Holds one ordered listener list per event type; a type's
// list is made by its first addEventListener and stays (possibly empty) for the object's life. A
// listener that gets only the raw `event.target` reaches the shared object through weak_from_this()
// (empty inside constructors and for objects not made by std::make_shared).
class EventDispatcher : public kit::Object, public std::enable_shared_from_this<EventDispatcher> {
public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    ~EventDispatcher() override = default;

    // Appends the listener unless an equal one is already in the type's list.
    void addEventListener(const std::string& type, const Listener& listener);
    // Removes the first listener equal to `listener`; nothing when it is not there.
    void removeEventListener(const std::string& type, const Listener& listener);
    // Drops every listener of one type (the type's list stays, empty).
    void removeAllEventListeners(const std::string& type);
    bool hasEventListener(const std::string& type, const Listener& listener) const;
    // Does nothing (and leaves event.target alone) when the type never had a list. Otherwise sets
    // event.target to this object, calls each listener of a snapshot of the list in order, then
    // sets event.target to null.
    void dispatchEvent(Event& event);

private:
    using List = std::vector<Listener>;
    // Copy-on-write lists: a dispatch keeps the list it started with alive by reference count
    // alone. The table is made on first use, which keeps objects that never listen small.
    using Table = std::unordered_map<std::string, std::shared_ptr<const List>>;
    std::unique_ptr<Table> listeners_;
};

} // namespace lib3d
