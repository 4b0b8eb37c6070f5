#include "kit/EventLoop.h"

#include "kit/Checked.h"
#include "kit/Errors.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kit {

struct TimerHandle::State {
    EventLoop::Task fn;
    int64_t periodMicros = 0; // 0 for a one-shot timer
    bool active = true;
    bool firing = false;
};

void TimerHandle::cancel() {
    if (!state_) {
        return;
    }
    state_->active = false;
    // A callback that cancels its own timer is still running: its function is released when it
    // returns.
    if (!state_->firing) {
        state_->fn = nullptr;
    }
}

bool TimerHandle::isActive() const {
    return state_ && state_->active;
}

EventLoop::EventLoop(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<MonotonicClock>()) {
    clock_->addObserver(this);
}

EventLoop::~EventLoop() {
    // Dropped callbacks may hold completers whose waiting coroutines resume with an error and try
    // to post or set timers; those requests are ignored from here on.
    closing_ = true;
    clock_->removeObserver(this);
    std::deque<Task> tasks = std::move(tasks_);
    std::set<Entry> timers = std::move(timers_);
    tasks_.clear();
    timers_.clear();
    std::deque<Task> inbox;
    {
        std::lock_guard lock(inboxMutex_);
        inbox = std::move(inbox_);
    }
    for (const Entry& e : timers) {
        e.state->active = false;
        e.state->fn = nullptr;
    }
}

void EventLoop::post(Task task) {
    if (closing_ || !task) {
        return;
    }
    tasks_.push_back(std::move(task));
}

void EventLoop::postFromAnyThread(Task task) {
    if (!task) {
        return;
    }
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(task));
    }
    inboxReady_.notify_all();
}

TimerHandle EventLoop::runAfter(int64_t ms, Task fn) {
    // Saturating: a delay beyond the timeline's end is a timer that never comes due.
    return addTimer(saturatingMul(std::max<int64_t>(ms, 0), 1000), 0, std::move(fn));
}

TimerHandle EventLoop::runEvery(int64_t periodMs, Task fn) {
    const int64_t period = saturatingMul(std::max<int64_t>(periodMs, 1), 1000);
    return addTimer(period, period, std::move(fn));
}

TimerHandle EventLoop::addTimer(int64_t delayMicros, int64_t periodMicros, Task fn) {
    auto state = std::make_shared<TimerHandle::State>();
    state->fn = std::move(fn);
    state->periodMicros = periodMicros;
    if (closing_ || !state->fn) {
        state->active = false;
        state->fn = nullptr;
        return TimerHandle(state);
    }
    timers_.insert(Entry{{saturatingAdd(clock_->nowMicros(), delayMicros), nextSeq_++}, state});
    return TimerHandle(state);
}

void EventLoop::drainInbox() {
    std::lock_guard lock(inboxMutex_);
    while (!inbox_.empty()) {
        tasks_.push_back(std::move(inbox_.front()));
        inbox_.pop_front();
    }
}

void EventLoop::dropCancelledTimers() const {
    while (!timers_.empty() && !timers_.begin()->state->active) {
        timers_.erase(timers_.begin());
    }
}

int EventLoop::runDueTimers(int64_t now) {
    // Only timers set before this pump began run in it; a timer set or re-armed by a callback waits
    // for the next pump, so a zero-delay timer cannot starve the loop.
    const uint64_t startSeq = nextSeq_;
    int ran = 0;
    for (;;) {
        dropCancelledTimers();
        auto it = timers_.begin();
        while (it != timers_.end() && it->key.due <= now && it->key.seq >= startSeq) {
            ++it;
        }
        if (it == timers_.end() || it->key.due > now) {
            return ran;
        }
        Entry entry = *it;
        timers_.erase(it);
        TimerHandle::State& st = *entry.state;
        if (!st.active) {
            continue;
        }
        int64_t next = now;
        if (st.periodMicros > 0) {
            next = saturatingAdd(entry.key.due, st.periodMicros);
            if (next <= now) {
                next = saturatingAdd(now, st.periodMicros);
            }
        }
        // A periodic timer whose next tick lies past the timeline's end has had its last tick.
        if (st.periodMicros > 0 && next > now) {
            timers_.insert(Entry{{next, nextSeq_++}, entry.state});
        } else {
            st.active = false;
        }
        st.firing = true;
        struct Done {
            TimerHandle::State& st;
            ~Done() {
                st.firing = false;
                if (!st.active) {
                    st.fn = nullptr;
                }
            }
        } done{st};
        ++ran;
        st.fn();
    }
}

int EventLoop::runQueuedTasks() {
    int ran = 0;
    for (size_t n = tasks_.size(); n > 0 && !tasks_.empty(); --n) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++ran;
        task();
    }
    return ran;
}

int EventLoop::pump() {
    if (running_) {
        throw StateError("EventLoop.pump: the loop is already running");
    }
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};
    drainInbox();
    int ran = runDueTimers(clock_->nowMicros());
    ran += runQueuedTasks();
    return ran;
}

int EventLoop::runUntilIdle() {
    int ran = 0;
    for (;;) {
        ran += pump();
        if (hasQueuedTasks()) {
            continue;
        }
        dropCancelledTimers();
        if (timers_.empty() || timers_.begin()->key.due > clock_->nowMicros()) {
            return ran;
        }
    }
}

bool EventLoop::hasQueuedTasks() const {
    if (!tasks_.empty()) {
        return true;
    }
    std::lock_guard lock(inboxMutex_);
    return !inbox_.empty();
}

int64_t EventLoop::activeTimerCount() const {
    return std::count_if(timers_.begin(), timers_.end(),
                         [](const Entry& e) { return e.state->active; });
}

std::optional<int64_t> EventLoop::nextTimerDelayMs() const {
    dropCancelledTimers();
    if (timers_.empty()) {
        return std::nullopt;
    }
    const int64_t delay = timers_.begin()->key.due - clock_->nowMicros();
    // Rounded up, so that waiting this long always reaches the due time.
    return delay <= 0 ? 0 : delay / 1000 + (delay % 1000 != 0 ? 1 : 0);
}

bool EventLoop::waitForPost(std::chrono::milliseconds timeout) {
    std::unique_lock lock(inboxMutex_);
    return inboxReady_.wait_for(lock, timeout, [this] { return !inbox_.empty(); });
}

std::optional<int64_t> EventLoop::nextDueMicros() const {
    if (hasQueuedTasks()) {
        return clock_->nowMicros();
    }
    dropCancelledTimers();
    if (timers_.empty()) {
        return std::nullopt;
    }
    return timers_.begin()->key.due;
}

void EventLoop::runDue() {
    runUntilIdle();
}

} // namespace kit
