#include "core/runtime.h"

namespace tw {

TaskPool::TaskPool(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void TaskPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(task));
        // Tasks may block for long (a sign-in waits minutes for the browser), so the pool grows
        // rather than letting quick commands queue behind them.
        if (idle_ < queue_.size() && threads_.size() < kMaxWorkers) threads_.emplace_back([this] { run(); });
    }
    cv_.notify_one();
}

void TaskPool::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mu_);
            ++idle_;
            cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void run_blocking(std::function<void()> work) { std::thread(std::move(work)).detach(); }

Clock& real_clock() {
    static RealClock clock;
    return clock;
}

}  // namespace tw
