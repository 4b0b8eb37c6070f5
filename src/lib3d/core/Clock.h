#pragma once
// The frame timer and the wall clock of the 3D library.
//
// `now()` is wall-clock time and serves timestamps only. `Clock` measures its deltas on a monotonic
// clock (in whole milliseconds, so every delta is a multiple of 0.001 s), so a wall-clock step
// never gives a negative or huge frame. A Clock is a plain value owned by whoever times itself with
// it; its time source is injectable so tests drive it by hand.
#include <cstdint>
#include <functional>

namespace lib3d {

// Milliseconds since the Unix epoch, rounded down.
int64_t now();
// Milliseconds of a monotonic clock (arbitrary origin).
int64_t monotonicMilliseconds();

class Clock {
public:
    using TimeSource = std::function<int64_t()>;

    bool autoStart = true;
    // The reading of the previous delta, in milliseconds of the clock's time source.
    int64_t oldTime = 0;
    double elapsedTime = 0;
    bool running = false;

    Clock() = default;
    // A clock reading `source` (milliseconds) instead of the monotonic clock.
    explicit Clock(TimeSource source) : source_(std::move(source)) {}

    void start();
    // Seconds since the previous reading; the first reading of an auto-starting clock starts it and
    // gives 0.
    double getDelta();
    double getElapsedTime();
    void stop();

private:
    int64_t read() const { return source_ ? source_() : monotonicMilliseconds(); }

    TimeSource source_;
};

} // namespace lib3d
