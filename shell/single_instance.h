// One launcher per user, without a desktop bus: the first start holds an advisory lock on a
// file and listens on a unix socket beside it; a later start finds the lock taken, asks the
// first over the socket to come to the front, and ends. The kernel drops the lock when a
// process dies, so a crash leaves nothing that blocks the next start; the next first start
// replaces the socket file it finds.
//
// The request is one line: "show", or "show TOKEN" with the activation token the desktop gave
// the later start, so the first may raise its window under Wayland's focus rules (and X11's
// startup notification). A token that is not a plain one is dropped; the window is still shown.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tw {

struct InstanceGuardOptions {
    // A later start retries while the first is still between taking the lock and listening.
    int connectAttempts = 40;
    std::function<void()> pauseBetweenAttempts;  // 50 ms when not set
    int replyTimeoutMs = 3000;
    // What a later start passes on to the first; sent only when it is a plain token.
    std::string activationToken;
};

// Longest activation token passed on; real ones are well under a hundred characters.
inline constexpr size_t kMaxActivationToken = 256;

// A token is passed on only when it is 1 to kMaxActivationToken visible ASCII characters
// (no spaces or control characters): it goes into a line of text and then to the display server.
bool is_activation_token(std::string_view token);

// The token this process was started with: XDG_ACTIVATION_TOKEN (Wayland), else
// DESKTOP_STARTUP_ID (X11); "" when neither is set or the one set is not a plain token.
std::string activation_token_from_environment();

// The request line a later start sends, with its line end.
std::string show_request(const std::string& activationToken);

// What the first makes of a request line (with or without its line end): the token to present
// with ("" for none, or for one it drops), or nothing when the line is not a request to show.
std::optional<std::string> parse_show_request(std::string_view line);

class InstanceGuard {
public:
    enum class Role { Primary, Secondary };

    // Takes the lock in `folder` (created when missing) or, when another process holds it,
    // asks that one to come to the front. A later start whose first instance does not answer
    // fails with a sentence.
    [[nodiscard]] static Result<std::unique_ptr<InstanceGuard>> acquire(const std::string& folder,
                                                                         const std::string& name,
                                                                         InstanceGuardOptions options = {});
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    Role role() const { return role_; }
    // The listening socket of the first instance, for the main loop to watch; -1 otherwise.
    int listen_fd() const { return listenFd_; }

    // First instance: accepts one waiting connection; when it asks to come to the front, calls
    // `show` with its activation token ("" for none) and answers. Never blocks for more than a
    // short while on a silent peer.
    void serve_one(const std::function<void(const std::string& activationToken)>& show);

private:
    InstanceGuard() = default;
    Role role_ = Role::Secondary;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketPath_;
};

}  // namespace tw
