// The loopback listener that catches the browser's redirect after Discord's authorisation page,
// and the wait on it: non-blocking accepts, 100 ms polls, a 300 s deadline, and a cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/loopback.h"
#include "core/result.h"

namespace tw {

class Clock;

class RedirectListener {
public:
    // Binds 127.0.0.1 on the redirect address's port (80 when it names none), whatever host the
    // address names. Fails with "Bad redirect URI from the server." or the bind sentence that
    // asks whether another launcher is signing in.
    [[nodiscard]] static Result<RedirectListener> open(const std::string& redirectUri);

    uint16_t port() const { return socket_.port(); }
    const std::string& expected_path() const { return path_; }
    const LoopbackListener& socket() const { return socket_; }

private:
    RedirectListener(LoopbackListener socket, std::string path) : socket_(std::move(socket)), path_(std::move(path)) {}
    LoopbackListener socket_;  // closed with the listener
    std::string path_;
};

// Waits for a request to the expected path and answers it with a small page. Success is the
// `code` of a redirect whose `state` matches; requests to other paths get a 404 and the wait
// goes on. The listener is closed when the wait ends, whatever the outcome.
[[nodiscard]] Result<std::string> wait_for_redirect(RedirectListener listener, const std::string& state,
                                                    const std::atomic<bool>& cancel, Clock& clock);

// The whole HTTP answer shown in the browser tab.
std::string redirect_page(const std::string& message);

}  // namespace tw
