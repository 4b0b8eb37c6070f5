#include "kit/Clock.h"

#include "kit/Checked.h"

#include <algorithm>
#include <chrono>

namespace kit {

namespace {
int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}
std::shared_ptr<Clock>& installedClock() {
    static std::shared_ptr<Clock> clock = std::make_shared<MonotonicClock>();
    return clock;
}
} // namespace

int64_t Clock::wallMs() const {
    const int64_t us = wallMicros();
    return us >= 0 ? us / 1000 : -((-(us + 1)) / 1000) - 1;
}

MonotonicClock::MonotonicClock() : origin_(steadyMicros()) {}

int64_t MonotonicClock::nowMicros() const {
    return steadyMicros() - origin_;
}

int64_t MonotonicClock::wallMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
}

std::shared_ptr<Clock> processClock() {
    return installedClock();
}

void setProcessClock(std::shared_ptr<Clock> clock) {
    installedClock() = clock ? std::move(clock) : std::make_shared<MonotonicClock>();
}

void FakeClock::advance(int64_t ms) {
    advanceMicros(ms > 0 ? saturatingMul(ms, 1000) : 0);
}

void FakeClock::advanceMicros(int64_t micros) {
    const int64_t target = saturatingAdd(now_, std::max<int64_t>(micros, 0));
    for (;;) {
        // The observer with the earliest due work at or before the target runs next; observers may
        // come and go while callbacks run, so the list is read afresh each step.
        ClockObserver* next = nullptr;
        int64_t due = target;
        for (ClockObserver* o : observers_) {
            const auto d = o->nextDueMicros();
            if (d && *d <= due && (next == nullptr || *d < due)) {
                next = o;
                due = *d;
            }
        }
        if (next == nullptr) {
            break;
        }
        now_ = std::max(now_, due);
        next->runDue();
    }
    // A callback that spent time past the target leaves the clock there: it never goes back.
    now_ = std::max(now_, target);
}

void FakeClock::addObserver(ClockObserver* observer) {
    observers_.push_back(observer);
}

void FakeClock::removeObserver(ClockObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

} // namespace kit
