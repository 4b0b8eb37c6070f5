#pragma once
// The one injectable time source of the whole program: a monotonic real clock for the game and a
// fake clock for tests, which moves only when told to and then fires the due timers of the loops
// that use it, in due order. Every other timer reads one of these (the event loop its own, the
// 3D library's frame clocks and timestamps, the engine's wall time, the application's frame
// pacing), so a test that moves a fake clock moves them all.
#include <cstdint>
#include <memory>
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

// A monotonic timeline in microseconds, and the wall-clock time that goes with it. Shared
// (shared_ptr) by the loops and timers that use it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMicros() const = 0;
    int64_t nowMs() const { return nowMicros() / 1000; }
    // Microseconds since the Unix epoch: timestamps only, never deltas (it may step).
    virtual int64_t wallMicros() const = 0;
    // Milliseconds since the Unix epoch, rounded down (times before the epoch too).
    int64_t wallMs() const;

    // Loops register themselves; only the fake clock cares.
    virtual void addObserver(ClockObserver*) {}
    virtual void removeObserver(ClockObserver*) {}
};

// The steady system clock, counted from the moment this clock was made. Frame deltas come from it.
class MonotonicClock : public Clock {
public:
    MonotonicClock();
    int64_t nowMicros() const override;
    // The system's wall clock.
    int64_t wallMicros() const override;

private:
    int64_t origin_;
};

// Time that moves only through advance(). Tests drive timers with it; nothing ever sleeps.
class FakeClock : public Clock {
public:
    // Wall time is the epoch offset plus the fake time, so timers and timestamps move together.
    explicit FakeClock(int64_t wallEpochMs = 0) : wallEpochMicros_(wallEpochMs * 1000) {}
    int64_t nowMicros() const override { return now_; }
    int64_t wallMicros() const override { return wallEpochMicros_ + now_; }

    // Moves time forward by ms (negative counts as 0). On the way, time stops at each due time of
    // the observing loops' timers, in due order, and those loops run what is due; a timer that a
    // callback sets within the span fires within it too. Ends at now + ms, after running what is
    // due then, or where a callback's spend left it if that is later.
    void advance(int64_t ms);
    void advanceMicros(int64_t micros);
    // Moves time forward by ms without running anything: the time that a busy callback takes.
    // What falls due meanwhile runs at the next pump or advance.
    void spend(int64_t ms) { now_ += ms > 0 ? ms * 1000 : 0; }

    void addObserver(ClockObserver* observer) override;
    void removeObserver(ClockObserver* observer) override;

private:
    int64_t now_ = 0;
    int64_t wallEpochMicros_;
    std::vector<ClockObserver*> observers_;
};

// The clock of code that has no loop at hand (the 3D library's default frame clocks and
// timestamps): a process-wide MonotonicClock unless a test installs another.
std::shared_ptr<Clock> processClock();
// Null restores the process's MonotonicClock.
void setProcessClock(std::shared_ptr<Clock> clock);

} // namespace kit
