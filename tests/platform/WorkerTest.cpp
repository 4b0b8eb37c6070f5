/*
 * Checks how workers hand results back to an event loop. A job given to run() yields a future,
 * which becomes ready only when the loop is run, even if the job has long finished on a pool
 * thread. The pool tests therefore pump the loop until the future is ready, and the inline test
 * drives it with a fake clock and no second thread.
 */
#include "platform/Worker.h"

#include "support/LoopWait.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::InlineWorker;
using platform::ThreadPoolWorker;

TEST(ThreadPoolWorker, RunsOffTheLoopAndCompletesOnIt) {
    kit::EventLoop loop;
    ThreadPoolWorker worker(loop, 2);
    const auto loopThread = std::this_thread::get_id();
    std::thread::id jobThread;
    auto f = worker.run<int>([&] {
        jobThread = std::this_thread::get_id();
        return 42;
    });
    std::thread::id completionThread;
    // Registered before the first pump, so the callback cannot miss the completion.
    f.onComplete([&] { completionThread = std::this_thread::get_id(); });
    EXPECT_FALSE(f.isReady()); // never inside the call
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, f));
    EXPECT_EQ(f.get(), 42);
    EXPECT_NE(jobThread, loopThread);
    EXPECT_EQ(completionThread, loopThread);
}

TEST(ThreadPoolWorker, AJobsErrorFailsItsFuture) {
    kit::EventLoop loop;
    ThreadPoolWorker worker(loop, 1);
    // The return type is spelled out because a lambda that only throws would be deduced as void,
    // not int.
    auto f = worker.run<int>([]() -> int { throw kit::FormatError("bad bytes"); });
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, f));
    EXPECT_THROW(f.get(), kit::FormatError);
}

TEST(ThreadPoolWorker, TwoConcurrentJobsBothCompleteOnTheLoopInEitherOrder) {
    kit::EventLoop loop;
    ThreadPoolWorker worker(loop, 2);
    const auto loopThread = std::this_thread::get_id();
    std::atomic<int> started{0};
    // Both jobs wait until both have started, so they really run at the same time.
    auto job = [&](int v) {
        // v is captured by value: it is a parameter of the outer lambda and is gone by the time
        // the job runs. The counter outlives both jobs and is shared by reference.
        return [&, v] {
            ++started;
            while (started.load() < 2) {
                std::this_thread::yield();
            }
            return v;
        };
    };
    auto a = worker.run<int>(job(1));
    auto b = worker.run<int>(job(2));
    std::vector<int> order;
    bool allOnLoop = true;
    // The callbacks run on the loop's thread, so the order list and the flag need no lock. The
    // pointer f is copied because the loop variable changes with each pass.
    for (auto* f : {&a, &b}) {
        f->onComplete([&, f] {
            allOnLoop = allOnLoop && std::this_thread::get_id() == loopThread;
            order.push_back(f->get());
        });
    }
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, a));
    ASSERT_TRUE(testsupport::pumpUntilReady(loop, b));
    EXPECT_TRUE(allOnLoop);
    ASSERT_EQ(order.size(), 2u);
    // 1 + 2 in either order, since which job finishes first is left open.
    EXPECT_EQ(order[0] + order[1], 3);
}

TEST(ThreadPoolWorker, DroppingThePoolFailsJobsNotStarted) {
    kit::EventLoop loop;
    kit::Future<int> queued;
    kit::Future<int> blocker;
    {
        ThreadPoolWorker worker(loop, 1);
        std::atomic<bool> release{false};
        blocker = worker.run<int>([&] {
            while (!release) {
                std::this_thread::yield();
            }
            return 1;
        });
        // The only pool thread is still spinning in the first job, so this one has to queue until
        // the release.
        queued = worker.run<int>([] { return 2; });
        release = true;
    }
    // The futures outlive the pool, and their outcomes still have to be delivered by the loop.
    loop.runUntilIdle();
    ASSERT_TRUE(blocker.isReady());
    blocker.error(); // it may have been dropped too
    // The second job either ran before the pool stopped or was dropped; it never stays open.
    ASSERT_TRUE(queued.isReady());
    // After the release the pool thread races with the pool's destruction, so a value and a
    // StateError are both accepted.
    if (queued.hasError()) {
        EXPECT_THROW(queued.get(), kit::StateError);
    } else {
        EXPECT_EQ(queued.get(), 2);
    }
}

TEST(InlineWorker, RunsOnTheLoopOnALaterTurn) {
    auto clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop(clock);
    InlineWorker worker(loop);
    bool ran = false;
    auto f = worker.run<int>([&] {
        ran = true;
        return 7;
    });
    // Even without a second thread the job must not run inside run(); it waits for the loop's next
    // turn.
    EXPECT_FALSE(ran);
    loop.runUntilIdle();
    ASSERT_TRUE(f.isReady());
    EXPECT_EQ(f.get(), 7);
}

} // namespace
