// The launcher bridge: a loopback HTTP endpoint where the running game client asks for a fresh
// launch token, proving itself with a per-run secret it got through its environment.
#pragma once

#include <optional>
#include <string>

namespace tw {

struct App;

struct BridgeInfo {
    std::string baseUrl;  // "http://127.0.0.1:<port>", no trailing slash
    std::string secret;   // 48 lower-case hex digits
};

// Starts the bridge on the first call and returns it; nothing when starting failed, which is
// remembered for the rest of the run. Concurrent first calls start it once.
std::optional<BridgeInfo> ensure_bridge(App& app);

// Parts of the connection handling, open for tests.
namespace bridge_detail {
// Equal length and every byte compared, whatever differs first.
bool secret_matches(const std::string& given, const std::string& secret);
// The whole response for a status and body: status line, three headers, blank line, body.
std::string response_bytes(int status, const std::string& body);
}  // namespace bridge_detail

}  // namespace tw
