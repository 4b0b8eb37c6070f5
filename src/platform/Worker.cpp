/*
 * Runs submitted jobs on a fixed set of threads sharing one mutex-guarded queue: submit pushes and
 * wakes one thread, work pops from the front and runs the job unlocked, and the destructor sets
 * stopping_, takes the unstarted jobs and joins.
 */
#include "platform/Worker.h"

namespace platform {

ThreadPoolWorker::ThreadPoolWorker(kit::EventLoop& loop, int threads) : Worker(loop) {
    if (threads < 1) {
        threads = 1;
    }
    threads_.reserve(threads);
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

ThreadPoolWorker::~ThreadPoolWorker() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    ready_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
    // Jobs never started die here, on the owner's thread, failing their futures.
    dropped.clear();
}

void ThreadPoolWorker::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void ThreadPoolWorker::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is touched, so a stopping pool starts no further job, even
            // if one is queued.
            if (stopping_) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

} // namespace platform
