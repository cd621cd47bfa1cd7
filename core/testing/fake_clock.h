// Test support shared by every suite: a clock that moves only when the code sleeps on it (or,
// with `step` set, by that much at every reading). Each sleep is recorded and may run a hook.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/runtime.h"

namespace tw::test {

class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override {
        std::lock_guard lock(mu_);
        now_ += step;
        return now_;
    }
    void sleep_for(std::chrono::milliseconds d) override {
        std::function<void(size_t)> hook;
        size_t n;
        {
            std::lock_guard lock(mu_);
            now_ += d;
            sleeps_.push_back(d);
            n = sleeps_.size();
            hook = onSleep;
        }
        if (hook) hook(n);
        std::this_thread::sleep_for(pause);  // lets real sockets move
    }
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard lock(mu_);
        return sleeps_;
    }

    // Set before the clock is used.
    std::function<void(size_t)> onSleep;  // called with the count of sleeps so far
    std::chrono::milliseconds pause{1};   // real time per sleep
    std::chrono::milliseconds step{0};    // added at every reading

private:
    std::mutex mu_;  // guards now_ and sleeps_
    std::chrono::steady_clock::time_point now_{};
    std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace tw::test
