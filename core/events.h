// Events from the core to the page: data only, sent in order per sender.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tw {

// Implemented by the window shell and by the headless invoke mode. Sending never fails the
// work that reports; implementations swallow their own errors.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
};

struct ProgressEvent {
    std::string task;
    std::string phase;
    std::optional<std::string> file;  // null, never "", for status-only events
    uint64_t done = 0;
    uint64_t total = 0;  // 0 when unknown
    std::string message;

    // A status-only event of the task "client".
    static ProgressEvent status(std::string phase, std::string message) {
        return ProgressEvent{"client", std::move(phase), std::nullopt, 0, 0, std::move(message)};
    }
};

// Members in the page's documented order.
nlohmann::ordered_json progress_to_json(const ProgressEvent& e);

struct App;
void emit_progress(App& app, const ProgressEvent& e);
void emit_event(App& app, const std::string& event, const nlohmann::ordered_json& payload);

}  // namespace tw
