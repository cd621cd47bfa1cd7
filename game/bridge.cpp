#include "game/bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "game/launch_token.h"

namespace tw {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kPiece = 2048;
constexpr size_t kMaxRequest = 16383;

// Written once under the once-flag, read without a lock afterwards.
struct BridgeState {
    std::once_flag once;
    std::optional<BridgeInfo> info;
};

std::string to_lower_ascii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Invalid sequences become U+FFFD, so what follows sees well-formed text only.
std::string utf8_lossy(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    while (i < in.size()) {
        unsigned char c = p[i];
        size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        bool ok = len > 0 && i + len <= in.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) ok = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] > 0x9F);
        if (ok && len == 4) ok = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] > 0x8F);
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::vector<std::string> split_crlf(const std::string& s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        auto at = s.find("\r\n", start);
        if (at == std::string::npos) {
            lines.push_back(s.substr(start));
            return lines;
        }
        lines.push_back(s.substr(start, at - start));
        start = at + 2;
    }
}

std::string read_request(int fd) {
    std::string buf;
    char piece[kPiece];
    for (;;) {
        if (buf.size() > 3 && buf.find("\r\n\r\n") != std::string::npos) break;
        if (buf.size() > kMaxRequest) break;
        ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of stream, error or the receive time-out
        buf.append(piece, size_t(n));
    }
    return buf;
}

// Status and body for one request.
std::pair<int, Json> answer(App& app, const std::string& secret, const std::string& raw) {
    const Json notFound = {{"error", "not found"}};
    auto lines = split_crlf(utf8_lossy(raw));
    std::vector<std::string> words;
    {
        const std::string& first = lines[0];
        size_t i = 0;
        auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (i < first.size() && words.size() < 2) {
            while (i < first.size() && is_ws(first[i])) ++i;
            size_t b = i;
            while (i < first.size() && !is_ws(first[i])) ++i;
            if (i > b) words.push_back(first.substr(b, i - b));
        }
    }
    if (words.size() < 2) return {404, notFound};
    std::vector<std::pair<std::string, std::string>> headers;
    for (size_t k = 1; k < lines.size() && !lines[k].empty(); ++k) {
        auto colon = lines[k].find(':');
        if (colon == std::string::npos) return {404, notFound};
        headers.emplace_back(to_lower_ascii(trim(lines[k].substr(0, colon))), trim(lines[k].substr(colon + 1)));
    }
    if (words[0] != "POST" || words[1] != "/session-token") return {404, notFound};
    const std::string* given = nullptr;
    for (auto& h : headers)
        if (h.first == "x-tarnwick-bridge") {
            given = &h.second;
            break;
        }
    if (!given || !bridge_detail::secret_matches(*given, secret)) return {403, Json{{"error", "forbidden"}}};

    std::optional<std::string> deviceTrust;
    std::string displayName;
    {
        auto& ctx = app.state<PlayContext>();
        std::lock_guard lock(ctx.mu);
        displayName = ctx.displayName;
        deviceTrust = ctx.deviceTrust;
    }
    auto t = request_launch_token(app, deviceTrust);
    if (!t) return {502, Json{{"error", t.error()}}};
    Json out;
    out["account_id"] = t->accountId;
    out["display_name"] = !displayName.empty() ? displayName : t->displayName.value_or("");
    out["token"] = t->token;
    return {200, out};
}

void serve_connection(App& app, const std::string& secret, int fd) {
    timeval tv{5, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto [status, body] = answer(app, secret, read_request(fd));
    std::string out = bridge_detail::response_bytes(status, body.dump());
    size_t sent = 0;
    while (sent < out.size()) {
        ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += size_t(n);
    }
    ::close(fd);
}

void accept_loop(App& app, int listener, std::string secret) {
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or similar: wait a moment rather than spin, then go on.
            if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        try {
            std::thread([&app, secret, fd] { serve_connection(app, secret, fd); }).detach();
        } catch (...) {
            // No thread for it: drop this connection, keep accepting.
            ::close(fd);
        }
    }
}

std::optional<BridgeInfo> start(App& app) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    unsigned char bytes[24];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        got += size_t(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string secret;
    for (unsigned char b : bytes) {
        secret += hex[b >> 4];
        secret += hex[b & 15];
    }
    try {
        std::thread t([&app, fd, secret] { accept_loop(app, fd, secret); });
        pthread_setname_np(t.native_handle(), "client-bridge");
        t.detach();
    } catch (...) {
        ::close(fd);
        return std::nullopt;
    }
    return BridgeInfo{"http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), secret};
}

}  // namespace

namespace bridge_detail {

bool secret_matches(const std::string& given, const std::string& secret) {
    if (given.size() != secret.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return diff == 0;
}

std::string response_bytes(int status, const std::string& body) {
    const char* reason = status == 200 ? "OK" : status == 403 ? "Forbidden" : status == 502 ? "Bad Gateway" : "Not Found";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace bridge_detail

std::optional<BridgeInfo> ensure_bridge(App& app) {
    auto& st = app.state<BridgeState>();
    std::call_once(st.once, [&] { st.info = start(app); });
    return st.info;
}

}  // namespace tw
