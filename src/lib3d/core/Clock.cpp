/*
 * Measures frame time against a moving baseline: getDelta adds the time since oldTime and moves it
 * on, and getElapsedTime goes through getDelta, so calling it shortens the next delta.
 */
#include "lib3d/core/Clock.h"

#include "kit/Clock.h"

namespace lib3d {

int64_t now() {
    return kit::processClock()->wallMs();
}

int64_t monotonicMilliseconds() {
    return kit::processClock()->nowMs();
}

int64_t Clock::read() const {
    return source_ ? source_->nowMs() : monotonicMilliseconds();
}

void Clock::start() {
    oldTime = read();
    elapsedTime = 0;
    running = true;
}

double Clock::getDelta() {
    if (autoStart && !running) {
        start();
        return 0;
    }
    if (!running) {
        return 0;
    }
    const int64_t t = read();
    const double delta = static_cast<double>(t - oldTime) / 1000;
    oldTime = t;
    elapsedTime += delta;
    return delta;
}

double Clock::getElapsedTime() {
    getDelta();
    return elapsedTime;
}

void Clock::stop() {
    getElapsedTime();
    running = false;
    // Left true, the next getDelta would start the clock again and zero elapsedTime.
    autoStart = false;
}

} // namespace lib3d
