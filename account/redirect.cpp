/*
 * Listens on a loopback port for the browser's return from the authorisation page and takes the
 * code out of its query. open binds the port and remembers the path to expect; wait_for_redirect
 * then accepts one connection at a time, splits the request with request_target and compares path
 * and state. It ends with a code, a cancel, the deadline, a socket error or a redirect that does
 * not fit.
 */
#include "account/redirect.h"

#include <cerrno>
#include <chrono>

#include "account/url.h"
#include "core/file_io.h"
#include "core/loopback.h"
#include "core/runtime.h"
#include "core/text.h"

namespace tw {

namespace {

constexpr auto kDeadline = std::chrono::seconds(300);
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr size_t kMaxRequest = 8192;
constexpr const char* kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The second white-space separated token of the request, split at its first "?".
std::pair<std::string, std::string> request_target(const std::string& request) {
    auto text = utf8_decode(utf8_sanitize(request)).value_or(U"");
    std::u32string tokens[2];
    int idx = -1;
    bool inToken = false;
    for (char32_t c : text) {
        if (is_unicode_space(c)) {
            inToken = false;
            continue;
        }
        if (!inToken) {
            inToken = true;
            // For "GET /cb?code=a HTTP/1.1" tokens[0] is "GET" and tokens[1] the target. The third
            // token ends the loop before it could index past the array. A request with fewer than
            // two tokens gives an empty path.
            if (++idx > 1) break;
        }
        tokens[idx].push_back(c);
    }
    std::string target = utf8_encode(tokens[1]);
    size_t q = target.find('?');
    if (q == std::string::npos) return {target, ""};
    return {target.substr(0, q), target.substr(q + 1)};
}

}  // namespace

Result<RedirectListener> RedirectListener::open(const std::string& redirectUri) {
    auto target = parse_redirect_uri(redirectUri);
    if (!target) return fail("Bad redirect URI from the server.");
    const uint16_t port = target->port;
    LoopbackOptions options;
    options.reuseAddress = true;
    // accept has to return at once, since the wait checks the deadline and the cancel flag between
    // calls.
    options.nonBlocking = true;
    options.backlog = 16;
    auto listener = LoopbackListener::open(port, options);
    if (!listener)
        return fail("Couldn't listen for the Discord redirect on port " + std::to_string(port) + " (" + listener.error() +
                    "). Is another launcher signing in?");
    return RedirectListener(std::move(listener).value(), target->path);
}

// The message goes into the HTML as it stands, so pass fixed text without markup characters. The
// body is built first because Content-Length needs its size in bytes.
std::string redirect_page(const std::string& message) {
    const std::string body =
        "<!doctype html><meta charset=utf-8><title>Tarn-Wick</title><body style=\""
        "background:#1a150f;color:#ffff00;font:16px sans-serif;display:flex;align-items:center;"
        "justify-content:center;height:100vh;margin:0;text-shadow:1px 1px 0 #000\"><p>" +
        message + "</p></body>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

Result<std::string> wait_for_redirect(RedirectListener param, const std::string& state,
                                      const std::atomic<bool>& cancel, Clock& clock) {
    // A by-value parameter may outlive the call until the caller's full expression ends; a
    // local is closed before the outcome reaches anyone.
    RedirectListener listener = std::move(param);
    const auto deadline = clock.now() + kDeadline;
    if (cancel) return fail("Sign-in was cancelled.");
    for (;;) {
        if (clock.now() > deadline) return fail("Timed out waiting for Discord.");
        auto [conn, err] = listener.socket().accept();
        if (!conn) {
            // Nobody there yet, a signal, or a client that left before it was accepted are
            // ordinary and lead to another try; any other error ends the wait.
            if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR && err != ECONNABORTED) return fail(os_error_text(err));
            clock.sleep_for(kPoll);
            // Checked after the sleep, so with no client connected a cancel is noticed after about
            // one poll of 100 ms.
            if (cancel) return fail("Sign-in was cancelled.");
            continue;
        }
        const int c = conn.get();
        const std::string request = read_request_head(c, kMaxRequest, 5);

        auto [path, query] = request_target(request);
        // Browsers also ask for things such as /favicon.ico, and these must not use up the wait.
        // This branch skips the sleep, so it checks the cancel flag itself.
        if (path != listener.expected_path()) {
            send_all(c, kNotFound);
            if (cancel) return fail("Sign-in was cancelled.");
            continue;
        }
        auto params = form_decode(query);
        auto code = params.find("code");
        auto got = params.find("state");
        // Judged before the state, so a refusal such as "?error=access_denied" is reported as a
        // missing code whatever state it carries.
        if (code == params.end()) {
            send_all(c, redirect_page("Sign-in was cancelled. You can close this tab."));
            return fail("Discord did not return a code.");
        }
        // The state ties the redirect to this attempt; a code that arrives with another one is
        // dropped and never reaches the exchange.
        if (got == params.end() || got->second != state) {
            send_all(c, redirect_page("Sign-in could not be verified. You can close this tab."));
            return fail("State mismatch on the Discord redirect.");
        }
        send_all(c, redirect_page("Signed in. You can close this tab and return to the launcher."));
        return code->second;
    }
}

}  // namespace tw
