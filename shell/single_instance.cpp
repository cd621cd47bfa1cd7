#include "shell/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

constexpr std::string_view kShow = "show";
constexpr const char kShownReply[] = "ok\n";
// A request line is at most "show " and a token with its line end; a peer's longer line is cut.
constexpr size_t kMaxRequestLine = 2 * kMaxActivationToken;

Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 bytes passes
    // and one of 108 is refused.
    if (path.size() >= sizeof addr.sun_path) return fail("The launcher's instance socket path is too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

struct Line {
    std::string text;
    bool closed = false;  // the peer closed before a line end came
};

// Reads until a line end, the peer closes, `limit` bytes, or the time runs out.
Line read_line(int fd, int timeoutMs, size_t limit) {
    Line got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.text.find('\n') == std::string::npos && got.text.size() < limit) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[256];
        ssize_t n = ::recv(fd, buf, std::min(sizeof buf, limit - got.text.size()), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            got.closed = true;
            break;
        }
        got.text.append(buf, static_cast<size_t>(n));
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

bool ask_plain_show(const sockaddr_un& addr, int replyTimeoutMs) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const std::string request = std::string(kShow) + "\n";
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(sockaddr_un)) == 0 &&
                    send_all(fd, request.data(), request.size()) &&
                    read_line(fd, replyTimeoutMs, 64).text == kShownReply;
    ::close(fd);
    return answered;
}

}  // namespace

bool is_activation_token(std::string_view token) {
    if (token.empty() || token.size() > kMaxActivationToken) return false;
    for (char c : token)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

std::string activation_token_from_environment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value && *value) return is_activation_token(value) ? value : "";
    }
    return "";
}

std::string show_request(const std::string& activationToken) {
    std::string line(kShow);
    if (is_activation_token(activationToken)) line += " " + activationToken;
    return line + "\n";
}

std::optional<std::string> parse_show_request(std::string_view line) {
    if (size_t end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
    if (line == kShow) return std::string();
    if (line.substr(0, kShow.size() + 1) != "show ") return std::nullopt;
    std::string_view token = line.substr(kShow.size() + 1);
    return is_activation_token(token) ? std::string(token) : std::string();
}

Result<std::unique_ptr<InstanceGuard>> InstanceGuard::acquire(const std::string& folder, const std::string& name,
                                                              InstanceGuardOptions options) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string lockPath = folder + "/" + name + ".lock";
    const std::string socketPath = folder + "/" + name + ".sock";
    auto addr = socket_address(socketPath);
    if (!addr) return fail(addr.error());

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
    for (int attempt = 0; attempt < options.connectAttempts; ++attempt) {
        if (attempt > 0) pause();
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0) {
            ::close(fd);
            continue;  // the first instance may not listen yet
        }
        const std::string request = show_request(options.activationToken);
        Line reply;
        if (send_all(fd, request.data(), request.size())) reply = read_line(fd, options.replyTimeoutMs, 64);
        ::close(fd);
        if (reply.text == kShownReply) return g;
        // A first instance of an earlier version knows only the bare line and hangs up on any
        // other: ask it once more so.
        if (reply.closed && request.size() > kShow.size() + 1 && ask_plain_show(*addr, options.replyTimeoutMs))
            return g;
        break;
    }
    return fail("The Tarn-Wick launcher is already running but did not answer.");
}

void InstanceGuard::serve_one(const std::function<void(const std::string& activationToken)>& show) {
    if (listenFd_ < 0) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Only a process of this user can reach the socket (its folder and the file are private),
    // so a short wait for its line is the worst a peer can cause.
    if (auto token = parse_show_request(read_line(fd, 200, kMaxRequestLine).text)) {
        show(*token);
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
