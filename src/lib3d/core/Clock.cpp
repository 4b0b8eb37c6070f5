#include "lib3d/core/Clock.h"

#include <chrono>

namespace lib3d {

int64_t now() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Floor division, so times before the epoch round down too.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

int64_t monotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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
    autoStart = false;
}

} // namespace lib3d
