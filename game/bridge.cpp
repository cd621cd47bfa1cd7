/*
 * Serves launch tokens over loopback HTTP to a caller that presents the right secret.
 * ensure_bridge starts the endpoint and start opens the listener, makes the secret and leaves
 * accept_loop running on its own thread. Each accepted connection gets a thread of its own, where
 * answer turns the request head into a status and JSON body and response_bytes gives them their
 * wire form. The name and trust value come from the PlayContext that launch_game fills, so that
 * must happen before a client asks.
 */
#include "game/bridge.h"

#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/loopback.h"
#include "core/text.h"
#include "game/launch_token.h"

namespace tw {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kMaxRequest = 16383;

// Written once under the once-flag, read without a lock afterwards.
struct BridgeState {
    std::once_flag once;
    std::optional<BridgeInfo> info;
};

// Only the pair CR LF splits; a lone CR or LF stays inside its line. The rest after the last pair
// is a line too, so "" gives one empty line and answer may read lines[0] unchecked.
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

// Status and body for one request.
std::pair<int, Json> answer(App& app, const std::string& secret, const std::string& raw) {
    const Json notFound = {{"error", "not found"}};
    // Invalid sequences become U+FFFD, so what follows sees well-formed text only.
    auto lines = split_crlf(utf8_sanitize(raw));
    std::vector<std::string> words;
    {
        const std::string& first = lines[0];
        size_t i = 0;
        auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        // Stops after two words, the method and the target, so the HTTP version is never looked
        // at. A run of blanks counts as one separator.
        while (i < first.size() && words.size() < 2) {
            while (i < first.size() && is_ws(first[i])) ++i;
            size_t b = i;
            while (i < first.size() && !is_ws(first[i])) ++i;
            if (i > b) words.push_back(first.substr(b, i - b));
        }
    }
    if (words.size() < 2) return {404, notFound};
    std::vector<std::pair<std::string, std::string>> headers;
    // Headers end at the first empty line or with the text itself, so a head that was cut short is
    // still judged on what arrived. A line without a colon makes the whole request a 404, before
    // any secret is compared.
    for (size_t k = 1; k < lines.size() && !lines[k].empty(); ++k) {
        auto colon = lines[k].find(':');
        if (colon == std::string::npos) return {404, notFound};
        headers.emplace_back(ascii_lower(trim_ascii(lines[k].substr(0, colon))), trim_ascii(lines[k].substr(colon + 1)));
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
        // The lock covers only the copies. Holding it during the token request below would make a
        // launch wait for the server before it could store its own values.
        auto& ctx = app.state<PlayContext>();
        std::lock_guard lock(ctx.mu);
        displayName = ctx.displayName;
        deviceTrust = ctx.deviceTrust;
    }
    auto t = request_launch_token(app, deviceTrust);
    if (!t) return {502, Json{{"error", t.error()}}};
    Json out;
    out["account_id"] = t->accountId;
    // The name given to play wins; the server's name fills in only when that one is empty.
    out["display_name"] = !displayName.empty() ? displayName : t->displayName.value_or("");
    out["token"] = t->token;
    return {200, out};
}

void serve_connection(App& app, const std::string& secret, UniqueFd conn) {
    auto [status, body] = answer(app, secret, read_request_head(conn.get(), kMaxRequest, 5));
    send_all(conn.get(), bridge_detail::response_bytes(status, body.dump()));
}

void accept_loop(App& app, std::shared_ptr<LoopbackListener> listener, std::string secret) {
    for (;;) {
        auto [conn, err] = listener->accept();
        if (!conn) {
            // Out of descriptors or similar: wait a moment rather than spin, then go on.
            if (err != EINTR && err != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        try {
            // The descriptor sits behind a shared_ptr because captures are const inside the call,
            // and a directly captured UniqueFd could not be moved out.
            std::thread([&app, secret, c = std::make_shared<UniqueFd>(std::move(conn))] {
                serve_connection(app, secret, std::move(*c));
            }).detach();
        } catch (...) {
            // No thread for it: drop this connection, keep accepting.
        }
    }
}

std::optional<BridgeInfo> start(App& app) {
    auto opened = LoopbackListener::open(0);
    if (!opened) return std::nullopt;
    auto listener = std::make_shared<LoopbackListener>(std::move(opened).value());
    unsigned char bytes[24];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop runs on until
    // all 24 are filled. Any other failure ends the start, so no partly filled secret is used.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += size_t(n);
    }
    const std::string secret = hex_encode(bytes, sizeof bytes);
    try {
        // The thread holds its own reference to the listener, which keeps the socket open after
        // this function returns.
        std::thread t([&app, listener, secret] { accept_loop(app, listener, secret); });
        pthread_setname_np(t.native_handle(), "client-bridge");
        t.detach();
    } catch (...) {
        return std::nullopt;
    }
    return BridgeInfo{"http://127.0.0.1:" + std::to_string(listener->port()), secret};
}

}  // namespace

namespace bridge_detail {

bool secret_matches(const std::string& given, const std::string& secret) {
    if (given.size() != secret.size()) return false;
    // A differing pair leaves a bit in diff that no later pair can clear: '0' ^ '1' is 1, and OR
    // only adds bits.
    unsigned char diff = 0;
    for (size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return diff == 0;
}

std::string response_bytes(int status, const std::string& body) {
    // A status without a branch here goes out as "Not Found", so a new status needs its own text.
    const char* reason = status == 200 ? "OK" : status == 403 ? "Forbidden" : status == 502 ? "Bad Gateway" : "Not Found";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace bridge_detail

std::optional<BridgeInfo> ensure_bridge(App& app) {
    auto& st = app.state<BridgeState>();
    // Concurrent callers block here until the first has finished, so info is complete before
    // anyone reads it.
    std::call_once(st.once, [&] { st.info = start(app); });
    return st.info;
}

}  // namespace tw
