// The launcher's loopback HTTP endpoints share this: a listening socket on 127.0.0.1, reading a
// request's head, and sending an answer whole. The game client's bridge and the Discord
// redirect listener each write their own answers byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "core/result.h"

namespace tw {

struct LoopbackOptions {
    // Lets a new run bind while the last one's connections linger in TIME_WAIT; a port that
    // another socket listens on still refuses.
    bool reuseAddress = false;
    // Accepts return at once when nobody waits, for a caller that polls.
    bool nonBlocking = false;
    int backlog = 128;
};

class LoopbackListener {
public:
    // Binds 127.0.0.1 on `port` (0: a free one). Fails with the operating system's message.
    [[nodiscard]] static Result<LoopbackListener> open(uint16_t port, const LoopbackOptions& options = {});

    uint16_t port() const { return port_; }
    int fd() const { return fd_.get(); }

    // One connection, blocking and close-on-exec, or the errno of the failed accept (EAGAIN
    // when a non-blocking listener has none waiting).
    [[nodiscard]] std::pair<UniqueFd, int> accept() const;

private:
    LoopbackListener(UniqueFd fd, uint16_t port) : fd_(std::move(fd)), port_(port) {}
    UniqueFd fd_;
    uint16_t port_ = 0;
};

// Reads the request's head: until the blank line that ends it, the end of the stream, a receive
// error or time-out (`timeoutSeconds`), or more than `limit` bytes. What came is returned.
std::string read_request_head(int fd, size_t limit, int timeoutSeconds);

// Sends all of `bytes`; stops quietly when the peer went away, as there is nobody to tell.
void send_all(int fd, std::string_view bytes);

}  // namespace tw
