#pragma once
// The frame timer and the wall clock of the 3D library, both read from the program's one clock
// source (kit::Clock).
//
// `now()` is wall-clock time and serves timestamps only. `Clock` measures its deltas on a monotonic
// clock (in whole milliseconds, so every delta is a multiple of 0.001 s), so a wall-clock step
// never gives a negative or huge frame. A Clock is a plain value owned by whoever times itself with
// it; it reads the kit clock it is given (the process clock when none is), so tests drive it with a
// fake clock.
#include <cstdint>
#include <memory>

namespace kit {
class Clock;
}

namespace lib3d {

// Milliseconds since the Unix epoch, rounded down, on the process clock.
int64_t now();
// Milliseconds of the process clock's monotonic timeline (arbitrary origin).
int64_t monotonicMilliseconds();

class Clock {
public:
    bool autoStart = true;
    // The reading of the previous delta, in milliseconds of the clock's time source.
    int64_t oldTime = 0;
    double elapsedTime = 0;
    bool running = false;

    Clock() = default;
    // A clock reading `source`'s monotonic milliseconds instead of the process clock's.
    explicit Clock(std::shared_ptr<const kit::Clock> source) : source_(std::move(source)) {}

    void start();
    // Seconds since the previous reading; the first reading of an auto-starting clock starts it and
    // gives 0.
    double getDelta();
    double getElapsedTime();
    void stop();

private:
    int64_t read() const;

    std::shared_ptr<const kit::Clock> source_;
};

} // namespace lib3d
