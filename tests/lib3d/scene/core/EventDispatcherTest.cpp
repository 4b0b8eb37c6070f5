/*
 * Checks how EventDispatcher keeps listeners by event type and what a dispatch does when listeners
 * change the list, throw, or release the test's own pointer to the dispatcher. Each dispatcher
 * test registers capturing lambdas or Listener::bind results, dispatches an Event, and reads what
 * the listeners left in local counters, logs or a Recorder. Two rules link the cases: a dispatch
 * works from the list as it stood at its start, and a dispatch that finds a list for the type sets
 * the event's target and clears it at the end. The last test needs no dispatch and builds an Event
 * from a kit::Map.
 */
#include "lib3d/core/EventDispatcher.h"

#include "kit/Errors.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Gives Listener::bind a member function to name; one entry is added per delivered event, so the
// size of calls counts deliveries.
struct Recorder {
    std::vector<std::string> calls;
    void onEvent(Event& e) { calls.push_back(e.type); }
};

TEST(EventDispatcher, EqualListenerRegistersOnceButServesEveryType) {
    EventDispatcher d;
    int calls = 0;
    // Kept in a variable because equality follows the Listener's copies: writing the lambda out at
    // each add would register separate listeners.
    Listener l = [&](Event&) { ++calls; };
    d.addEventListener("a", l);
    d.addEventListener("a", l);
    d.addEventListener("b", l);
    Event a("a"), b("b");
    d.dispatchEvent(a);
    d.dispatchEvent(b);
    // One call for "a" plus one for "b"; a kept duplicate under "a" would make it 3.
    EXPECT_EQ(calls, 2);
}

TEST(EventDispatcher, BoundMethodIsFoundAgainByANewBinding) {
    EventDispatcher d;
    Recorder r1, r2;
    d.addEventListener("dispose", Listener::bind<&Recorder::onEvent>(&r1));
    d.addEventListener("dispose", Listener::bind<&Recorder::onEvent>(&r1));
    d.addEventListener("dispose", Listener::bind<&Recorder::onEvent>(&r2));
    EXPECT_TRUE(d.hasEventListener("dispose", Listener::bind<&Recorder::onEvent>(&r1)));

    // A fresh binding of the same method on the same object removes the first registration only.
    d.removeEventListener("dispose", Listener::bind<&Recorder::onEvent>(&r1));
    Event e("dispose");
    d.dispatchEvent(e);
    EXPECT_TRUE(r1.calls.empty());
    EXPECT_EQ(r2.calls.size(), 1u);

    // Two separately made lambdas are different listeners even with equal bodies.
    Listener x = [](Event&) {};
    Listener y = [](Event&) {};
    EXPECT_FALSE(x == y);
    Listener xCopy = x;
    EXPECT_TRUE(x == xCopy);
}

TEST(EventDispatcher, ChangesDuringADispatchTakeEffectFromTheNextOne) {
    EventDispatcher d;
    std::vector<std::string> log;
    Listener second = [&](Event&) { log.push_back("second"); };
    Listener late = [&](Event&) { log.push_back("late"); };
    // Captures second and late by reference, so both must be declared before it and outlive the
    // dispatches.
    Listener first = [&](Event&) {
        log.push_back("first");
        d.removeEventListener("t", second);
        d.addEventListener("t", late);
    };
    d.addEventListener("t", first);
    d.addEventListener("t", second);
    Event e("t");
    d.dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    log.clear();
    d.dispatchEvent(e);
    // The list is now first, late. Running first again removes nothing and adds an equal late,
    // which is ignored, so late runs once.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST(EventDispatcher, TargetIsSetOnlyWhileADispatchRuns) {
    EventDispatcher d, other;
    Event never("never");
    // A non-null marker tells an untouched target from one that was set and then cleared to null.
    never.target = &other;
    d.dispatchEvent(never);
    EXPECT_EQ(never.target, &other) << "no list for the type: the event is left alone";

    EventDispatcher* seen = nullptr;
    d.addEventListener("x", [&](Event& e) { seen = e.target; });
    Event x("x");
    d.dispatchEvent(x);
    EXPECT_EQ(seen, &d);
    EXPECT_EQ(x.target, nullptr);

    // A listener that throws: the exception reaches the caller and the target is still cleared.
    d.addEventListener("fail", [](Event&) { throw kit::StateError("listener failed"); });
    Event fail("fail");
    EXPECT_THROW(d.dispatchEvent(fail), kit::StateError);
    EXPECT_EQ(fail.target, nullptr);

    // A list emptied by removal still exists: the target is set and cleared.
    d.removeAllEventListeners("x");
    x.target = &other;
    d.dispatchEvent(x);
    EXPECT_EQ(x.target, nullptr);
    EXPECT_EQ(seen, &d);
}

// An actor clears the "finished" listeners of its mixer before adding its next one.
TEST(EventDispatcher, RemovingAllListenersOfOneTypeKeepsTheOthers) {
    EventDispatcher d;
    std::vector<std::string> log;
    d.addEventListener("finished", [&](Event&) { log.push_back("old finished"); });
    d.addEventListener("finished", [&](Event&) { log.push_back("old finished 2"); });
    d.addEventListener("loop", [&](Event&) { log.push_back("loop"); });
    d.removeAllEventListeners("finished");
    // Removing a type that has no list must be harmless.
    d.removeAllEventListeners("never added");
    d.addEventListener("finished", [&](Event&) { log.push_back("new finished"); });
    Event finished("finished"), loop("loop"), never("never added");
    d.dispatchEvent(finished);
    d.dispatchEvent(loop);
    d.dispatchEvent(never);
    EXPECT_EQ(log, (std::vector<std::string>{"new finished", "loop"}));
}

TEST(EventDispatcher, ListenerMayReleaseTheLastReferenceToTheTarget) {
    auto holder = std::make_shared<EventDispatcher>();
    std::weak_ptr<EventDispatcher> weak = holder;
    int after = 0;
    holder->addEventListener("go", [&](Event&) { holder.reset(); });
    holder->addEventListener("go", [&](Event&) { ++after; });
    Event e("go");
    // The temporary shared_ptr from lock() lives until this statement ends, so the dispatcher is
    // destroyed after dispatchEvent returns and weak has expired by the next line.
    weak.lock()->dispatchEvent(e);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(after, 1) << "the snapshot outlives the dispatcher";
}

TEST(EventDispatcher, WeakBindingDoesNothingOnceTheObjectIsGone) {
    EventDispatcher d;
    auto r = std::make_shared<Recorder>();
    // Binding the shared_ptr instead of a raw pointer lets the listener notice that the Recorder
    // is gone; it stays registered in d.
    d.addEventListener("t", Listener::bind<&Recorder::onEvent>(r));
    Event e("t");
    d.dispatchEvent(e);
    EXPECT_EQ(r->calls.size(), 1u);
    r.reset();
    d.dispatchEvent(e); // must not touch the dead recorder (sanitizers check)
}

TEST(Event, BuiltFromAMapKeepsTypeTargetAndActionOnly) {
    auto d = std::make_shared<EventDispatcher>();
    Event e(kit::Map{{"type", "finished"},
                     {"target", kit::Value(d)},
                     {"action", 7},
                     {"direction", 1},
                     {"loopDelta", 2},
                     {"mode", "x"}});
    EXPECT_EQ(e.type, "finished");
    EXPECT_EQ(e.target, d.get());
    EXPECT_EQ(e.action.asInt(), 7);

    Event nullType(kit::Map{{"type", kit::Value()}});
    EXPECT_EQ(nullType.type, "");
    // The mode is checked although the event doesn't keep it: the text "x" passes above, the
    // number 3 throws.
    EXPECT_THROW(Event(kit::Map{{"type", "a"}, {"mode", 3}}), kit::TypeError);
}

} // namespace
} // namespace lib3d
