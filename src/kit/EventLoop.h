#pragma once
// The single event loop of the UI thread: posted tasks, one-shot and periodic timers on an
// injectable clock, and a thread-safe post by which background workers hand results back. The
// game's main loop calls pump() once per iteration; tests drive it with a FakeClock (advance) and
// runUntilIdle(), never by sleeping.
//
// Ownership: the loop owns its queued tasks and timer callbacks; it shares its clock. Everything
// except postFromAnyThread() and waitForPost() must be called on the loop's own thread.
#include "kit/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kit {

class EventLoop;

// Handle of a one-shot or periodic timer. Copies refer to the same timer; dropping a handle does
// not cancel.
class TimerHandle {
public:
    TimerHandle() = default;
    // Stops the timer (its callback will not run again) and releases the callback. Safe to call at
    // any time, from the callback itself, after the timer has fired, or after the loop is gone.
    void cancel();
    // True until a one-shot timer has fired or any timer is cancelled.
    bool isActive() const;

private:
    friend class EventLoop;
    struct State;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class EventLoop : private ClockObserver {
public:
    using Task = std::function<void()>;

    // A loop on the given clock, or on a new MonotonicClock when none is given.
    explicit EventLoop(std::shared_ptr<Clock> clock = nullptr);
    ~EventLoop() override;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    Clock& clock() { return *clock_; }
    const std::shared_ptr<Clock>& sharedClock() const { return clock_; }

    // Queues a task to run on a later pump, after the tasks queued before it.
    void post(Task task);
    // The same from any thread (background workers); wakes waitForPost().
    void postFromAnyThread(Task task);

    // Runs fn once, ms (0 or more; negative counts as 0) after now, on a pump at or after that
    // time.
    TimerHandle runAfter(int64_t ms, Task fn);
    // Runs fn every periodMs (at least 1) from now until cancelled. A real clock that falls behind
    // skips the missed ticks instead of firing them in a burst.
    TimerHandle runEvery(int64_t periodMs, Task fn);

    // Runs what is due once: the timers due now in due order (ties in the order they were set),
    // then the tasks queued so far (tasks those tasks post wait for the next pump). Returns how
    // many callbacks ran.
    int pump();
    // For tests: pumps until no task is queued and no timer is due at the clock's current time.
    // Never moves the clock. Returns how many callbacks ran.
    int runUntilIdle();

    // True when a task is queued (thread-safe posts included).
    bool hasQueuedTasks() const;
    // The number of timers that have not fired (one-shot) or been cancelled.
    int64_t activeTimerCount() const;
    // Milliseconds until the next active timer is due (0 when overdue), if any.
    std::optional<int64_t> nextTimerDelayMs() const;

    // Blocks until a thread-safe post is waiting or the timeout passes; true when one is waiting.
    // Lets a test or the main loop wait for a worker without polling.
    bool waitForPost(std::chrono::milliseconds timeout);

private:
    struct TimerKey {
        int64_t due;
        uint64_t seq;
        auto operator<=>(const TimerKey&) const = default;
    };
    struct Entry {
        TimerKey key;
        std::shared_ptr<TimerHandle::State> state;
        bool operator<(const Entry& o) const { return key < o.key; }
    };

    TimerHandle addTimer(int64_t delayMicros, int64_t periodMicros, Task fn);
    void drainInbox();
    void dropCancelledTimers() const;
    int runDueTimers(int64_t now);
    int runQueuedTasks();
    std::optional<int64_t> nextDueMicros() const override;
    void runDue() override;

    std::shared_ptr<Clock> clock_;
    std::deque<Task> tasks_;
    mutable std::set<Entry> timers_;
    uint64_t nextSeq_ = 0;
    bool running_ = false;
    bool closing_ = false;

    mutable std::mutex inboxMutex_;
    std::condition_variable inboxReady_;
    std::deque<Task> inbox_;
};

} // namespace kit
