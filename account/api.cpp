/*
 * Turns a method, a path and an optional body into one HTTP request to the game server, and the
 * answer into text or JSON. api_call checks its arguments, adds the headers, performs the request
 * and drops the stored token on a 401. api_json wraps it, serialising the body on the way out and
 * parsing the one that comes back. A status such as 500 is an ordinary result of api_call but a
 * failure of api_json.
 */
#include "account/api.h"

#include "core/charset.h"
#include "account/session.h"
#include "core/app.h"

namespace tw {

namespace {

// RFC 9110 token characters.
bool is_tchar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

bool valid_method(const std::string& m) {
    if (m.empty()) return false;
    for (unsigned char c : m)
        if (!is_tchar(c)) return false;
    return true;
}

// The checks made before anything is sent; nullopt when the request may go out.
std::optional<std::string> check_api_request(const std::string& method, const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find("://") != std::string::npos) return "bad path";
    // A control character (CR and LF above all) could split the request line or smuggle a
    // header; nothing the page asks for needs one.
    for (unsigned char c : path)
        if (c < 0x20) return "bad path";
    if (!valid_method(method)) return "bad method";
    return std::nullopt;
}

}  // namespace

Result<ApiResponse> ApiClient::api_call(const std::string& method, const std::string& path,
                                        const std::optional<std::string>& body) const {
    if (auto bad = check_api_request(method, path)) return fail(*bad);
    if (!app_.http) return fail("The server is not answering.");

    HttpRequest req;
    req.method = method;
    req.url = app_.config.apiBase + path;
    SessionStore store(app_);
    if (auto token = store.token()) req.headers.emplace_back("Authorization", "Bearer " + *token);
    if (body) {
        req.headers.emplace_back("Content-Type", "application/json");
        req.body = *body;
    }

    auto resp = app_.http->perform(req);
    if (!resp) return fail("The server is not answering.");

    ApiResponse out;
    out.status = static_cast<uint16_t>(resp->status);
    if (resp->complete) out.body = decode_body(resp->body, resp->header("content-type"));
    // This also runs when no token was sent; forget_token then finds nothing to erase and leaves
    // the file alone.
    if (out.status == 401) store.forget_token();
    return out;
}

Result<Json> ApiClient::api_json(const std::string& method, const std::string& path,
                                 const std::optional<Json>& body) const {
    std::optional<std::string> text;
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    if (body) text = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    auto resp = api_call(method, path, text);
    if (!resp) return fail(resp.error());

    Json value = Json::parse(resp->body, nullptr, false);
    // Text that does not parse becomes null, so an empty 204 succeeds with null and a 502 with an
    // HTML page falls through to the status sentence.
    if (value.is_discarded()) value = nullptr;
    if (resp->status >= 200 && resp->status <= 299) return value;
    if (value.is_object()) {
        auto it = value.find("error");
        if (it != value.end() && it->is_string()) return fail(it->get<std::string>());
    }
    return fail("The server returned " + std::to_string(resp->status) + ".");
}

}  // namespace tw
