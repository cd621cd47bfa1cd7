// The command channel between the page and the core, as data: the page's messages, the
// answers and events handed back as JSON text (the page parses them; nothing here is ever
// made into script), the injected global, and the page's content security policy.
#pragma once

#include <string>

#include "core/result.h"
#include "core/router.h"

namespace tw {

// Window operations the page may ask for.
enum class WindowOp { Minimize, ToggleMaximize, Close, StartDragging };

struct PageMessage {
    bool isWindowOp = false;
    std::string command;  // a router command name
    Json args = Json::object();
    WindowOp op = WindowOp::Minimize;
};

// One message from the bridge: {"cmd": NAME, "args": {...}} or {"window": OP}.
[[nodiscard]] Result<PageMessage> parse_page_message(const std::string& text);

// The answer the bridge turns into a resolved or rejected promise: {"ok": V} or {"error": T}.
std::string reply_text(const Result<Json>& r);

// One event for the bridge's listeners: {"event": NAME, "payload": P}.
std::string event_text(const std::string& event, const nlohmann::ordered_json& payload);

// The script injected at document start that defines window.__TARNWICK__.
const char* bridge_script();

// The function the shell calls with one argument `message` (an event_text) to deliver events.
const char* event_delivery_script();

// Served with every page document.
std::string content_security_policy();

}  // namespace tw
