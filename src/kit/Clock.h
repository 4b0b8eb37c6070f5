#pragma once
// Injectable clocks for the event loop: a monotonic real clock for the game and a fake clock for
// tests, which moves only when told to and then fires the due timers of the loops that use it, in
// due order.
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

// Something that keeps timers on a clock (the event loop). A fake clock asks it when its next work
// is due and lets it run that work as time moves.
class ClockObserver {
public:
    virtual ~ClockObserver() = default;
    // Microseconds on the clock's timeline when the next task or timer is due, if any.
    virtual std::optional<int64_t> nextDueMicros() const = 0;
    // Runs everything that is due at the clock's current time.
    virtual void runDue() = 0;
};

// A monotonic timeline in microseconds. Shared (shared_ptr) by the loops that use it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMicros() const = 0;
    int64_t nowMs() const { return nowMicros() / 1000; }

    // Loops register themselves; only the fake clock cares.
    virtual void addObserver(ClockObserver*) {}
    virtual void removeObserver(ClockObserver*) {}
};

// The steady system clock, counted from the moment this clock was made. Frame deltas come from it.
class MonotonicClock : public Clock {
public:
    MonotonicClock();
    int64_t nowMicros() const override;

private:
    int64_t origin_;
};

// Time that moves only through advance(). Tests drive timers with it; nothing ever sleeps.
class FakeClock : public Clock {
public:
    int64_t nowMicros() const override { return now_; }

    // Moves time forward by ms (negative counts as 0). On the way, time stops at each due time of
    // the observing loops' timers, in due order, and those loops run what is due; a timer that a
    // callback sets within the span fires within it too. Ends at exactly now + ms, after running
    // what is due then.
    void advance(int64_t ms);
    void advanceMicros(int64_t micros);
    // Moves time forward by ms without running anything: the time that a busy callback takes.
    // What falls due meanwhile runs at the next pump or advance.
    void spend(int64_t ms) { now_ += ms > 0 ? ms * 1000 : 0; }

    void addObserver(ClockObserver* observer) override;
    void removeObserver(ClockObserver* observer) override;

private:
    int64_t now_ = 0;
    std::vector<ClockObserver*> observers_;
};

} // namespace kit
