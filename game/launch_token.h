// The launch token call shared by `play` and the bridge, and the play context the bridge reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.h"

namespace tw {

struct App;

// What the last `play` asked for; the bridge asks the server on the same terms.
struct PlayContext {
    std::mutex mu;  // held only to copy or store the two values
    std::string displayName;
    std::optional<std::string> deviceTrust;
};

struct LaunchToken {
    std::string token;
    int64_t accountId = 0;                    // 0 when the server's value is unusable
    std::optional<std::string> displayName;   // the server's, when it sent a string
};

// POST /auth/launch-token as the signed-in player. Fails with the API client's text or
// "The server did not return a launch token.".
[[nodiscard]] Result<LaunchToken> request_launch_token(App& app, const std::optional<std::string>& deviceTrust);

}  // namespace tw
