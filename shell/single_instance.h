// One launcher per user, without a desktop bus: the first start holds an advisory lock on a
// file and listens on a unix socket beside it; a later start finds the lock taken, asks the
// first over the socket to come to the front, and ends. The kernel drops the lock when a
// process dies, so a crash leaves nothing that blocks the next start; the next first start
// replaces the socket file it finds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace tw {

struct InstanceGuardOptions {
    // A later start retries while the first is still between taking the lock and listening.
    int connectAttempts = 40;
    std::function<void()> pauseBetweenAttempts;  // 50 ms when not set
    int replyTimeoutMs = 3000;
};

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
    // `show` and answers. Never blocks for more than a short while on a silent peer.
    void serve_one(const std::function<void()>& show);

private:
    InstanceGuard() = default;
    Role role_ = Role::Secondary;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketPath_;
};

}  // namespace tw
