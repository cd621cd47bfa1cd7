/*
 * Provides blocking socket steps for a small local HTTP server: open a listener, accept a
 * connection, read the request head, send the answer. Parsing the request and composing the answer
 * are left to the caller. UniqueFd closes the sockets on the early error returns.
 */
#include "core/loopback.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tw {

Result<LoopbackListener> LoopbackListener::open(uint16_t port, const LoopbackOptions& options) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(os_error_text(errno));
    if (options.reuseAddress) {
        int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname comes last and overwrites `addr`, so that for port 0 the returned port is the
    // one the system picked.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), options.backlog) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail(os_error_text(errno));
    if (options.nonBlocking) {
        int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(os_error_text(errno));
    }
    return LoopbackListener(std::move(fd), ntohs(addr.sin_port));
}

std::pair<UniqueFd, int> LoopbackListener::accept() const {
    UniqueFd conn(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) return {UniqueFd(), errno};
    // A connection of a non-blocking listener inherits nothing on Linux, but does elsewhere.
    int flags = ::fcntl(conn.get(), F_GETFL);
    // The helpers below rely on a blocking socket: on a non-blocking one, recv would give up at
    // once when no data is there yet.
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(conn.get(), F_SETFL, flags & ~O_NONBLOCK);
    return {std::move(conn), 0};
}

std::string read_request_head(int fd, size_t limit, int timeoutSeconds) {
    timeval tv{timeoutSeconds, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string buf;
    char piece[2048];
    // The size is checked before each read, so the result can exceed `limit` by up to one piece of
    // 2048 bytes. It may also hold the start of a body after the blank line.
    while (buf.size() <= limit && buf.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of stream, error or the receive time-out
        buf.append(piece, static_cast<size_t>(n));
    }
    return buf;
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace tw
