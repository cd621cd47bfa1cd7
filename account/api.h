// The game server's REST client: joins `apiBase` and a path, sends the session token as the
// bearer credential, and brings back the status and the body text. Every other subsystem
// reaches the server through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tw {

struct App;
using Json = nlohmann::ordered_json;

struct ApiResponse {
    uint16_t status = 0;
    std::string body;  // decoded by the answer's character set; empty when it did not arrive whole
};

class ApiClient {
public:
    explicit ApiClient(App& app) : app_(app) {}

    // A non-success status is not a failure here; a 401 forgets the stored token.
    // Fails with "bad path", "bad method" or "The server is not answering.".
    [[nodiscard]] Result<ApiResponse> api_call(const std::string& method, const std::string& path,
                                               const std::optional<std::string>& body) const;

    // Every status outside 200 to 299 fails, with the server's string `error` when it sent
    // one. An empty or non-JSON success body gives null.
    [[nodiscard]] Result<Json> api_json(const std::string& method, const std::string& path,
                                        const std::optional<Json>& body) const;

private:
    App& app_;
};

}  // namespace tw
