#pragma once
// The background worker: runs a job off the loop's thread and completes a future with its result
// (or its error) on the loop, through the loop's thread-safe post. The image decoder and the HTTP
// client run their blocking work on it.
//
// Ownership: a worker refers to its loop, which must outlive it. A job must touch nothing but what
// it captured; its result is moved back to the loop. Dropping a worker drops jobs not yet started
// (their futures fail with the completer's StateError) and waits for running ones.
#include "kit/EventLoop.h"
#include "kit/Future.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class Worker {
public:
    explicit Worker(kit::EventLoop& loop) : loop_(loop) {}
    virtual ~Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    kit::EventLoop& loop() { return loop_; }

    // Runs job on the worker; the future completes on the loop's thread on a later turn.
    template <class T>
    requires(!std::is_void_v<T>) kit::Future<T> run(std::function<T()> job) {
        kit::Completer<T> completer;
        auto future = completer.future();
        kit::EventLoop* loop = &loop_;
        submit([loop, completer, job = std::move(job)]() mutable {
            // The completer moves on to the loop's task: its last copy must never die on this
            // thread, since finishing a future runs the loop's callbacks.
            std::function<void()> deliver;
            try {
                auto value = job();
                deliver = [c = std::move(completer), v = std::move(value)]() mutable {
                    c.complete(std::move(v));
                };
            } catch (...) {
                deliver = [c = std::move(completer), e = std::current_exception()]() mutable {
                    c.completeError(e);
                };
            }
            loop->postFromAnyThread(std::move(deliver));
        });
        return future;
    }

protected:
    // Runs task once, somewhere other than inside this call.
    virtual void submit(std::function<void()> task) = 0;

private:
    kit::EventLoop& loop_;
};

// A small pool of threads taking jobs in arrival order.
class ThreadPoolWorker : public Worker {
public:
    ThreadPoolWorker(kit::EventLoop& loop, int threads);
    ~ThreadPoolWorker() override;

protected:
    void submit(std::function<void()> task) override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The fake: runs each job on the loop's own thread on a later turn, so tests stay deterministic
// on the fake clock.
class InlineWorker : public Worker {
public:
    using Worker::Worker;

protected:
    void submit(std::function<void()> task) override { loop().post(std::move(task)); }
};

} // namespace platform
