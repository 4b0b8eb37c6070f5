/*
 * Checks the event loop, its timers and the futures and coroutines that run on it. Most tests
 * drive a fake clock: advancing it fires the timers that fall due and runs the tasks they post, so
 * the order and time of each step can be compared exactly. Tasks posted directly wait for a pump,
 * which is also how work from other threads reaches the loop's thread. The later tests cover how
 * results, errors and dropped owners pass through futures.
 */
#include "kit/EventLoop.h"

#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/Future.h"
#include "kit/Lifetime.h"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kit {
namespace {

class EventLoopTest : public ::testing::Test {
protected:
    // Declared before the loop, which is built from it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    EventLoop loop{clock};
    std::vector<std::string> log;

    // The time is read when the task runs, not when it is made, so an entry such as "B@100"
    // records when the timer really fired.
    EventLoop::Task note(const std::string& name) {
        return [this, name] { log.push_back(name + "@" + std::to_string(clock->nowMs())); };
    }
};

using Log = std::vector<std::string>;

TEST_F(EventLoopTest, TimersFireInDueOrderOnTheFakeClock) {
    loop.runAfter(300, note("A"));
    loop.runAfter(100, note("B"));
    loop.runAfter(200, note("C"));
    loop.runAfter(100, note("D")); // same due time as B: set later, fires later
    loop.runEvery(150, note("P"));

    // One millisecond short of the earliest timer. The next step of 301 brings the clock to 400.
    clock->advance(99);
    EXPECT_TRUE(log.empty());
    clock->advance(301);
    EXPECT_EQ(log, (Log{"B@100", "D@100", "P@150", "C@200", "A@300", "P@300"}));
    EXPECT_EQ(clock->nowMs(), 400);
    EXPECT_EQ(loop.activeTimerCount(), 1);
    // P fired at 150 and 300, so it is next due at 450, which is 50 ms after 400.
    EXPECT_EQ(loop.nextTimerDelayMs(), 50);
}

TEST_F(EventLoopTest, TimersSetByCallbacksFireWithinTheSameAdvance) {
    loop.runAfter(100, [this] {
        note("first")();
        loop.runAfter(0, note("zero"));
        loop.runAfter(50, note("later"));
        loop.post(note("task"));
    });
    clock->advance(1000);
    // The posted task runs before the zero-delay timer although it was queued after it. The 50 ms
    // count from the callback's own time, 100, and not from the end of the advance, so that timer
    // fires at 150.
    EXPECT_EQ(log, (Log{"first@100", "task@100", "zero@100", "later@150"}));
}

TEST_F(EventLoopTest, TimeABusyCallbackSpendsIsNeverTakenBack) {
    loop.runAfter(10, [this] {
        // The callback starts at 10 and uses up 100 ms, which puts the clock at 110, past the
        // advance's target of 16. The clock stays there instead of being set back.
        clock->spend(100);
        note("busy")();
    });
    loop.runAfter(50, note("due meanwhile"));
    clock->advance(16);
    EXPECT_EQ(clock->nowMs(), 110);
    // The timer due at 50 was overdue but had not run in the first advance. It now fires at 110,
    // before the clock moves to 111.
    clock->advance(1);
    EXPECT_EQ(log, (Log{"busy@110", "due meanwhile@110"}));
    EXPECT_EQ(clock->nowMs(), 111);
}

TEST_F(EventLoopTest, CancelledTimersDoNotRun) {
    TimerHandle once = loop.runAfter(100, note("once"));
    // Copies of a handle refer to the same timer, so cancelling one ends it for both.
    TimerHandle copy = once;
    EXPECT_TRUE(once.isActive());
    copy.cancel();
    EXPECT_FALSE(once.isActive());

    int ticks = 0;
    // Declared before it is assigned because the callback captures it by reference and needs the
    // handle that runEvery is yet to return.
    TimerHandle periodic;
    periodic = loop.runEvery(10, [&] {
        if (++ticks == 3) {
            periodic.cancel(); // from inside its own callback
        }
    });
    TimerHandle fired = loop.runAfter(5, note("fired"));
    clock->advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(log, (Log{"fired@5"}));
    EXPECT_FALSE(fired.isActive()) << "a one-shot timer ends when it fires";
    EXPECT_FALSE(periodic.isActive());
    EXPECT_EQ(loop.activeTimerCount(), 0);
    EXPECT_EQ(loop.nextTimerDelayMs(), std::nullopt);
    // Cancelling a timer that has already fired, or an empty handle, must do nothing.
    fired.cancel();
    TimerHandle().cancel();
}

TEST_F(EventLoopTest, PumpRunsQueuedTasksInOrderAndLeavesNewOnesForTheNextPump) {
    loop.post([this] {
        log.push_back("a");
        loop.post([this] { log.push_back("c"); });
    });
    loop.post([this] { log.push_back("b"); });
    // Only the two tasks queued at the start are run and counted; "c", posted by the first of
    // them, waits for the next call.
    EXPECT_EQ(loop.pump(), 2);
    EXPECT_EQ(log, (Log{"a", "b"}));
    EXPECT_TRUE(loop.hasQueuedTasks());
    EXPECT_EQ(loop.runUntilIdle(), 1);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_EQ(loop.pump(), 0);
}

TEST_F(EventLoopTest, AFailingTaskLeavesTheRestQueued) {
    loop.post([] { throw RangeError("bad task"); });
    loop.post([this] { log.push_back("next"); });
    EXPECT_THROW(loop.pump(), RangeError);
    EXPECT_TRUE(log.empty());
    // The task that threw has already left the queue, so this pump does not throw again and goes
    // straight on to the second task.
    loop.pump();
    EXPECT_EQ(log, (Log{"next"}));
}

TEST_F(EventLoopTest, PumpIsNotReentrant) {
    bool threw = false;
    loop.post([&] {
        // Caught inside the task, since an exception that left it would end the outer pump as
        // well.
        try {
            loop.pump();
        } catch (const StateError&) {
            threw = true;
        }
    });
    loop.runUntilIdle();
    EXPECT_TRUE(threw);
}

TEST_F(EventLoopTest, WorkerPostsArriveOnTheLoopThread) {
    const auto loopThread = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::atomic<bool> onLoopThread{true};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                loop.postFromAnyThread([&] {
                    // Set to false by the first task that runs on a wrong thread, and no later
                    // task can turn it back to true.
                    onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
                    ++ran;
                });
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(ran, 0) << "nothing runs before the loop pumps";
    // All 4 x 250 tasks were queued before the joins returned, so a single pump runs the full
    // 1000.
    loop.pump();
    EXPECT_EQ(ran, 1000);
    EXPECT_TRUE(onLoopThread);

    // Waiting for a worker that has not yet posted.
    std::thread late([&] { loop.postFromAnyThread([&] { ++ran; }); });
    // The worker may post before or after the wait begins, and both must give true. The 30 seconds
    // are only an upper bound for a slow machine.
    EXPECT_TRUE(loop.waitForPost(std::chrono::seconds(30)));
    late.join();
    loop.runUntilIdle();
    EXPECT_EQ(ran, 1001);
}

TEST(EventLoopRealClock, DueTimersRunOnPumpWithoutWaiting) {
    EventLoop loop;
    bool ran = false;
    loop.runAfter(0, [&] { ran = true; });
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
}

// --- futures ---

Future<int> answerAfter(EventLoop& loop, int64_t ms, int value) {
    // The value is copied into the coroutine's frame, but the loop is held by reference and must
    // still exist when the delay ends.
    co_await delay(loop, ms);
    co_return value;
}

// The exception is thrown after the coroutine has been resumed, so it is stored in the future and
// not thrown at the caller.
Future<int> failAfter(EventLoop& loop, int64_t ms) {
    co_await delay(loop, ms);
    throw RangeError("step failed");
}

TEST_F(EventLoopTest, AnErrorCrossesCoAwait) {
    std::string caught;
    // The lambda is kept in a named variable because its captures live in the lambda object, not
    // in the coroutine's frame, and they are used again after each suspension.
    auto outer = [&]() -> Future<int> {
        try {
            co_await failAfter(loop, 10);
        } catch (const RangeError& e) {
            caught = e.what();
        }
        // Uncaught this time: fails the outer future with the same error.
        co_return co_await failAfter(loop, 10);
    };
    Future<int> f = outer();
    EXPECT_FALSE(f.isReady());
    clock->advance(10);
    EXPECT_EQ(caught, "step failed");
    // The second failAfter begins only after the first has failed at 10, so the outer future fails
    // at 20.
    EXPECT_FALSE(f.isReady());
    clock->advance(10);
    ASSERT_TRUE(f.isReady());
    EXPECT_TRUE(f.hasError());
    EXPECT_THROW(f.get(), RangeError);
}

TEST_F(EventLoopTest, CoroutinesAreEagerAndAwaitEachStepInOrder) {
    // The shape of a bring-up: a request's answer, then a fixed wait, then the step that needs
    // both.
    Completer<std::string> answer;
    auto bringUp = [&]() -> Future<void> {
        log.push_back("requested");
        std::string egl = co_await answer.future();
        log.push_back("answer " + egl + "@" + std::to_string(clock->nowMs()));
        co_await delay(loop, 1000);
        log.push_back("current@" + std::to_string(clock->nowMs()));
    };
    Future<void> done = bringUp();
    EXPECT_EQ(log, (Log{"requested"})) << "runs up to its first unfinished await at once";
    clock->advance(5);
    answer.complete("egl");
    // The answer came at 5, and the wait of 1000 starts from there. This step reaches 1004, one
    // short of the end.
    clock->advance(999);
    EXPECT_FALSE(done.isReady());
    clock->advance(1);
    ASSERT_TRUE(done.isReady());
    done.get();
    EXPECT_EQ(log, (Log{"requested", "answer egl@5", "current@1005"}));
    // A default-made future has no completer behind it, so reading it is an error.
    EXPECT_THROW(Future<void>().get(), StateError);
}

TEST(Future, CompleterFinishesOnceAndFailsWhenDropped) {
    Completer<int> c;
    Future<int> f = c.future();
    EXPECT_THROW(f.get(), StateError);
    std::vector<int> seen;
    f.onComplete([&] { seen.push_back(f.get()); });
    c.complete(7);
    // The future is already finished, so the callback runs at once and adds 7 + 1.
    f.onComplete([&] { seen.push_back(f.get() + 1); });
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
    EXPECT_THROW(c.complete(8), StateError);
    EXPECT_THROW(c.completeError(RangeError("late")), StateError);
    EXPECT_EQ(f.get(), 7);

    Future<int> orphan;
    {
        // Goes out of scope without an answer, which fails the future instead of leaving its
        // reader waiting forever.
        Completer<int> dropped;
        orphan = dropped.future();
    }
    ASSERT_TRUE(orphan.isReady());
    EXPECT_THROW(orphan.get(), StateError);
}

// An awaited result reaches the owner's coroutine only while the owner lives; an error still
// crosses.
TEST(Future, WhileAliveHandsOverTheResultOnlyWhileTheOwnerLives) {
    struct Case {
        const char* name;
        bool endFirst;
    };
    for (const Case c : {Case{"alive", false}, Case{"ended", true}}) {
        SCOPED_TRACE(c.name);
        Lifetime owner;
        Completer<int> value;
        Completer<void> done;
        Completer<void> failing;
        std::vector<std::string> seen;
        // This lambda is a temporary that is gone before the coroutine resumes, so it captures
        // nothing. Everything arrives as parameters, which are kept in the coroutine's frame, and
        // seen outlives the run.
        [](Lifetime::Watch alive, Future<int> v, Future<void> d, Future<void> f,
           std::vector<std::string>* out) -> Future<void> {
            const std::optional<int> got = co_await whileAlive(alive, v);
            out->push_back(got ? std::to_string(*got) : "none");
            out->push_back(co_await whileAlive(alive, d) ? "done" : "gone");
            try {
                co_await whileAlive(alive, f);
            } catch (const StateError& e) {
                out->push_back(e.what());
            }
        }(owner.watch(), value.future(), done.future(), failing.future(), &seen);
        // The owner ends while the coroutine is still waiting for its first value, so the later
        // results must be withheld even though they do arrive.
        if (c.endFirst) {
            owner.end();
        }
        value.complete(7);
        done.complete();
        failing.completeError(StateError("failed"));
        const std::vector<std::string> want =
                c.endFirst ? std::vector<std::string>{"none", "gone", "failed"}
                           : std::vector<std::string>{"7", "done", "failed"};
        EXPECT_EQ(seen, want);
    }
}

TEST_F(EventLoopTest, WhenAllKeepsListOrderAndReportsTheFirstErrorAfterAll) {
    Future<std::vector<int>> all = whenAll(
            std::vector{answerAfter(loop, 30, 1), answerAfter(loop, 10, 2), readyFuture(3)});
    // The futures run side by side, so 30 ms cover the longest of them. They finish in the order
    // 3, 2, 1, yet the results keep the order of the list.
    clock->advance(30);
    EXPECT_EQ(all.get(), (std::vector<int>{1, 2, 3}));

    Completer<void> slow;
    Future<void> failing = whenAll(std::vector<Future<void>>{
            slow.future(), failedFuture(std::make_exception_ptr(RangeError("first"))),
            failedFuture(std::make_exception_ptr(ArgumentError("second")))});
    EXPECT_FALSE(failing.isReady()) << "waits for every future";
    slow.complete();
    ASSERT_TRUE(failing.isReady());
    // Both errors were there before the slow future finished; the one that stands earlier in the
    // list is reported.
    EXPECT_THROW(failing.get(), RangeError);
}

TEST(Future, UnobservedErrorsAreReportedObservedOnesAreNot) {
    ConsoleCapture capture;
    { failedFuture(std::make_exception_ptr(RangeError("lost"))); }
    {
        auto seen = failedFuture(std::make_exception_ptr(RangeError("seen")));
        // Reading the error counts as observing it, so only "lost" is printed when its future is
        // destroyed.
        EXPECT_THROW(seen.get(), RangeError);
    }
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Unhandled exception: lost"}));
}

TEST(Future, ALoopThatGoesAwayFailsItsPendingDelays) {
    auto clock = std::make_shared<FakeClock>();
    Future<void> waiting;
    {
        EventLoop loop(clock);
        waiting = delay(loop, 1000);
        // A repeating timer gives the loop work within the later advance, which would reach a
        // destroyed loop if the clock still knew it.
        loop.runEvery(10, [] {});
    }
    ASSERT_TRUE(waiting.isReady());
    EXPECT_THROW(waiting.get(), StateError);
    clock->advance(2000); // the loop has left the clock
}

TEST_F(EventLoopTest, DelaysBeyondTheTimelineNeverComeDueAndNeverOverflow) {
    // Time is kept in microseconds in 64 bits, so at most huge / 1000 milliseconds fit. Both long
    // delays below exceed that and would overflow if simply converted.
    const int64_t huge = std::numeric_limits<int64_t>::max();
    clock->advance(5);
    loop.runAfter(huge, note("never"));
    loop.runEvery(huge / 10, note("rarely"));
    loop.runAfter(10, note("soon"));
    // Goes to about half of the timeline: far enough for the short timer, while the two long ones
    // stay pending with a positive delay left.
    clock->advance(huge / 2000);
    EXPECT_EQ(log, (Log{"soon@15"}));
    EXPECT_EQ(loop.activeTimerCount(), 2);
    EXPECT_GT(loop.nextTimerDelayMs().value_or(0), 0);
    clock->advance(huge);
    EXPECT_EQ(clock->nowMicros(), huge) << "time stops at the timeline's end";
    // Both come due at the very end, once: the periodic timer has no tick after it.
    const std::string end = std::to_string(huge / 1000);
    EXPECT_EQ(log, (Log{"soon@15", "never@" + end, "rarely@" + end}));
    EXPECT_EQ(loop.activeTimerCount(), 0);
}

} // namespace
} // namespace kit
