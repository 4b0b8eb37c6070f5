#include "lib3d/core/EventDispatcher.h"

#include <algorithm>

namespace lib3d {

Event::Event(const kit::Map& map) {
    if (const auto* t = map.find("type"); t && !t->isNull()) {
        type = t->asString();
    }
    if (const auto* t = map.find("target"); t && !t->isNull()) {
        auto d = t->get<EventDispatcher>();
        if (!d) {
            throw kit::TypeError("Event target: " + t->typeName() + " is not an EventDispatcher");
        }
        target = d.get();
    }
    if (const auto* a = map.find("action")) {
        action = *a;
    }
    if (const auto* m = map.find("mode"); m && !m->isString()) {
        throw kit::TypeError("Event mode: " + m->typeName() + " is not a String");
    }
}

uintptr_t freshListenerKey() {
    // Plain callables have no owner, which keeps their keys apart from bound methods (whose owner
    // is set).
    static uintptr_t next = 0;
    return ++next;
}

void EventDispatcher::addEventListener(const std::string& type, const Listener& listener) {
    if (!listeners_) {
        listeners_ = std::make_unique<Table>();
    }
    auto& slot = (*listeners_)[type];
    if (slot && std::find(slot->begin(), slot->end(), listener) != slot->end()) {
        return;
    }
    auto next = slot ? std::make_shared<List>(*slot) : std::make_shared<List>();
    next->push_back(listener);
    slot = std::move(next);
}

void EventDispatcher::removeEventListener(const std::string& type, const Listener& listener) {
    if (!listeners_) {
        return;
    }
    auto it = listeners_->find(type);
    if (it == listeners_->end() || !it->second) {
        return;
    }
    const List& list = *it->second;
    auto pos = std::find(list.begin(), list.end(), listener);
    if (pos == list.end()) {
        return;
    }
    auto next = std::make_shared<List>(list);
    next->erase(next->begin() + (pos - list.begin()));
    it->second = std::move(next);
}

void EventDispatcher::removeAllEventListeners(const std::string& type) {
    if (!listeners_) {
        return;
    }
    auto it = listeners_->find(type);
    if (it != listeners_->end()) {
        it->second = std::make_shared<List>();
    }
}

bool EventDispatcher::hasEventListener(const std::string& type, const Listener& listener) const {
    if (!listeners_) {
        return false;
    }
    auto it = listeners_->find(type);
    return it != listeners_->end() && it->second &&
           std::find(it->second->begin(), it->second->end(), listener) != it->second->end();
}

void EventDispatcher::dispatchEvent(Event& event) {
    if (!listeners_) {
        return;
    }
    auto it = listeners_->find(event.type);
    if (it == listeners_->end()) {
        return;
    }
    // The snapshot, not `this`, is all the loop touches: a listener may release this object.
    std::shared_ptr<const List> snapshot = it->second;
    // The target is cleared however the dispatch ends, so that a listener's exception never leaves
    // the event pointing at a dispatcher that may be gone.
    struct ClearTarget {
        Event& event;
        ~ClearTarget() { event.target = nullptr; }
    } clearTarget{event};
    event.target = this;
    if (snapshot) {
        for (const Listener& l : *snapshot) {
            l(event);
        }
    }
}

} // namespace lib3d
