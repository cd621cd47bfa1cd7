// Test support shared by every suite: collects every event an App emits, in order.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events.h"

namespace tw::test {

class EventRecorder : public EventSink {
public:
    using Json = nlohmann::ordered_json;

    void emit(const std::string& event, const Json& payload) override {
        std::lock_guard lock(mu_);
        events_.push_back({event, payload});
        cv_.notify_all();
    }
    std::vector<std::pair<std::string, Json>> all() {
        std::lock_guard lock(mu_);
        return events_;
    }
    // Each as {"event": NAME, "payload": P}, as the headless mode prints them.
    std::vector<Json> as_json() {
        std::vector<Json> out;
        for (auto& [event, payload] : all()) out.push_back(Json{{"event", event}, {"payload", payload}});
        return out;
    }
    void wait_for(const std::string& name) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] {
            for (auto& e : events_)
                if (e.first == name) return true;
            return false;
        });
    }

private:
    std::mutex mu_;  // guards events_
    std::condition_variable cv_;
    std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace tw::test
