#include "shell/channel.h"

#include "shell/links.h"

namespace tw {

namespace {

// bridge.js, turned into a string constant by the build.
#include "shell/bridge_js.inc"

std::string dump(const Json& j) {
    // Text from handlers may hold bytes that are not UTF-8; they must not break the answer.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Result<PageMessage> parse_page_message(const std::string& text) {
    static const char* kUnreadable = "The launcher could not read the page's message.";
    Json msg = Json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return fail(kUnreadable);
    PageMessage out;
    if (auto w = msg.find("window"); w != msg.end()) {
        if (!w->is_string()) return fail(kUnreadable);
        static const std::pair<const char*, WindowOp> kOps[] = {
            {"minimize", WindowOp::Minimize},
            {"toggleMaximize", WindowOp::ToggleMaximize},
            {"close", WindowOp::Close},
            {"startDragging", WindowOp::StartDragging},
        };
        for (const auto& [name, op] : kOps) {
            if (*w == name) {
                out.isWindowOp = true;
                out.op = op;
                return out;
            }
        }
        return fail("Unknown window operation: " + w->get<std::string>() + ".");
    }
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return fail(kUnreadable);
    out.command = cmd->get<std::string>();
    if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) out.args = *args;
    return out;
}

std::string reply_text(const Result<Json>& r) {
    Json j;
    if (r) j["ok"] = r.value();
    else j["error"] = r.error();
    return dump(j);
}

std::string event_text(const std::string& event, const nlohmann::ordered_json& payload) {
    Json j;
    j["event"] = event;
    j["payload"] = payload;
    return dump(j);
}

const char* bridge_script() { return kBridgeJs; }

const char* event_delivery_script() {
    return "const deliver = window.__TARNWICK_DELIVER__; if (typeof deliver === 'function') deliver(message);";
}

std::string content_security_policy() {
    const std::string files = std::string(kLocalFileScheme) + ":";
    return "default-src 'self'; "
           "img-src 'self' data: blob: https: " + files +
           " http://127.0.0.1:* http://localhost:*; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self'; "
           "script-src 'self'; "
           // The command channel is the window's own message handler, not a connection; the
           // page may still read its own files.
           "connect-src 'self'";
}

}  // namespace tw
