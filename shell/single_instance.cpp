/*
 * Lets processes settle by an exclusive flock which of them is the first instance, then passes one
 * short exchange over a unix stream socket named beside the lock file. Both sides enter through
 * acquire: the winner of the lock binds, listens and returns at once, while a loser connects,
 * sends its request and waits for the answer. The winner answers nothing until its loop calls
 * serve_one on the listening socket. The guard owns the lock's descriptor, so it has to live as
 * long as the instance does.
 */
#include "shell/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <filesystem>

#include "core/file_io.h"

namespace tw {

namespace {

// Arrays rather than pointers, so sizeof minus one gives the bytes to send without the NUL: 5 here
// and 3 for the reply. The closing line end is what lets read_line stop while the peer keeps the
// connection open.
constexpr const char kShowRequest[] = "show\n";
constexpr const char kShownReply[] = "ok\n";

Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 bytes passes
    // and one of 108 is refused.
    if (path.size() >= sizeof addr.sun_path) return fail("The launcher's instance socket path is too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Reads until a line end, the peer closes, or the time runs out.
std::string read_line(int fd, int timeoutMs) {
    std::string got;
    // Fixed once, so a peer that trickles single bytes cannot stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The size is tested before each read of up to 64 bytes, so the text can reach 127 bytes (63
    // held, 64 more). Callers compare all of it, so anything after the line end makes it a
    // mismatch.
    while (got.find('\n') == std::string::npos && got.size() < 64) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[64];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that
        // has gone into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Result<std::unique_ptr<InstanceGuard>> InstanceGuard::acquire(const std::string& folder, const std::string& name,
                                                              InstanceGuardOptions options) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string lockPath = folder + "/" + name + ".lock";
    const std::string socketPath = folder + "/" + name + ".sock";
    auto addr = socket_address(socketPath);
    if (!addr) return fail(addr.error());

    // Made before any descriptor is opened, so each early return below closes what was opened
    // through the destructor.
    std::unique_ptr<InstanceGuard> g(new InstanceGuard());
    g->lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (g->lockFd_ < 0) return fail("Could not open " + lockPath + ": " + os_error_text(errno));

    if (::flock(g->lockFd_, LOCK_EX | LOCK_NB) == 0) {
        g->role_ = Role::Primary;
        // A socket file left by an instance that crashed: the lock proves nobody serves it.
        ::unlink(socketPath.c_str());
        g->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (g->listenFd_ < 0) return fail("Could not create the instance socket: " + os_error_text(errno));
        if (::bind(g->listenFd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0)
            return fail("Could not bind " + socketPath + ": " + os_error_text(errno));
        ::chmod(socketPath.c_str(), 0600);
        if (::listen(g->listenFd_, 8) != 0) return fail("Could not listen on " + socketPath + ": " + os_error_text(errno));
        g->socketPath_ = socketPath;
        return g;
    }
    if (errno != EWOULDBLOCK) return fail("Could not lock " + lockPath + ": " + os_error_text(errno));

    g->role_ = Role::Secondary;
    auto pause = options.pauseBetweenAttempts
                     ? options.pauseBetweenAttempts
                     : [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    // Only a refused connection is tried again; once connected, a single exchange decides. With
    // the defaults that is at most 39 pauses of 50 ms, just under two seconds.
    for (int attempt = 0; attempt < options.connectAttempts; ++attempt) {
        if (attempt > 0) pause();
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0) {
            ::close(fd);
            continue;  // the first instance may not listen yet
        }
        // The connection can succeed as soon as the first instance listens, before it accepts, so
        // the reply timeout also covers the time its loop takes to reach serve_one.
        bool answered = send_all(fd, kShowRequest, sizeof kShowRequest - 1) &&
                        read_line(fd, options.replyTimeoutMs) == kShownReply;
        ::close(fd);
        if (answered) return g;
        break;
    }
    return fail("The Tarn-Wick launcher is already running but did not answer.");
}

void InstanceGuard::serve_one(const std::function<void()>& show) {
    if (listenFd_ < 0) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Only a process of this user can reach the socket (its folder and the file are private),
    // so a short wait for its line is the worst a peer can cause.
    if (read_line(fd, 200) == kShowRequest) {
        // Runs before the reply, so the later start learns of success only after `show` has
        // returned, and `show` has to finish within that start's reply timeout.
        show();
        send_all(fd, kShownReply, sizeof kShownReply - 1);
    }
    ::close(fd);
}

InstanceGuard::~InstanceGuard() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    // Released last: if the lock went first, a new first instance could bind its own socket file
    // and have it removed by the unlink above.
    if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace tw
