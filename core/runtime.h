// The asynchronous runtime: a small pool for task commands, plain threads for blocking work,
// an injectable clock and sleeper, and a one-permit semaphore taken without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

class TaskPool {
public:
    explicit TaskPool(unsigned workers);
    ~TaskPool();  // finishes queued tasks, then joins
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void post(std::function<void()> task);

private:
    void run();
    static constexpr size_t kMaxWorkers = 64;
    std::mutex mu_;  // guards queue_, stopping_, idle_ and threads_
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    size_t idle_ = 0;
    std::vector<std::thread> threads_;
};

// Blocking work (unpacking, hashing, waiting for a redirect) gets its own thread so task
// workers stay free. Returns a joinable-free detached run; callers wait through their own means.
void run_blocking(std::function<void()> work);

// Clock and sleeper behind one interface so waits (backoff, polls, deadlines) can be driven by
// tests without real time passing.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

class RealClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

Clock& real_clock();

class OnePermit {
public:
    bool try_acquire() { return !taken_.exchange(true); }
    void release() { taken_.store(false); }

private:
    std::atomic<bool> taken_{false};
};

// Holds a permit for a scope.
class PermitGuard {
public:
    explicit PermitGuard(OnePermit& p) : p_(&p) {}
    ~PermitGuard() { if (p_) p_->release(); }
    PermitGuard(const PermitGuard&) = delete;
    PermitGuard& operator=(const PermitGuard&) = delete;
    PermitGuard(PermitGuard&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }

private:
    OnePermit* p_;
};

}  // namespace tw
