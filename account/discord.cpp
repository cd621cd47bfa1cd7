/*
 * Runs a browser sign-in from start to finish. discord_sign_in reads the server's settings, makes
 * the PKCE values, binds the redirect port, opens the browser and blocks until the wait on another
 * thread delivers a code or an error. It then trades the code and the verifier for a session
 * token, which goes to the session store and not into the result. The cancel flag in the app's
 * state is the link to sign_out.
 */
#include "account/discord.h"

#include <cerrno>
#include <future>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <sys/random.h>

#include "account/api.h"
#include "account/redirect.h"
#include "account/session.h"
#include "account/url.h"
#include "core/app.h"
#include "core/file_io.h"

namespace tw {

namespace {

Status random_bytes(unsigned char* out, size_t size) {
    // getrandom answers at most 256 bytes whole, without being cut short by a signal.
    size_t off = 0;
    while (off < size) {
        size_t chunk = std::min<size_t>(256, size - off);
        // A call may return fewer bytes than asked for, so the offset advances by what arrived and
        // the loop asks for the rest.
        ssize_t n = ::getrandom(out + off, chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("Couldn't read the system's random source: " + os_error_text(errno));
        off += static_cast<size_t>(n);
    }
    return {};
}

// A member that is a string; a missing member or any other type counts as absent.
std::optional<std::string> string_member(const Json& obj, const char* name) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string base64url(const unsigned char* data, size_t size) {
    // Base64 makes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL, hence the
    // extra one. For 64 bytes that is 88 + 1; the resize drops the NUL and the loop after it the
    // two "=", leaving 86.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

Result<PkceParams> make_pkce() {
    unsigned char verifier[64], state[24];
    if (auto s = random_bytes(verifier, sizeof verifier); !s) return fail(s.error());
    if (auto s = random_bytes(state, sizeof state); !s) return fail(s.error());
    PkceParams p;
    p.verifier = base64url(verifier, sizeof verifier);
    p.state = base64url(state, sizeof state);
    // Hashes the encoded text and not the raw bytes, because the text is what the exchange sends
    // later.
    p.challenge = code_challenge(p.verifier);
    return p;
}

std::string code_challenge(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr);
    return base64url(digest, len);
}

std::string authorization_url(const std::string& origin, const std::string& clientId,
                              const std::string& redirectUri, const PkceParams& pkce) {
    return origin + "/oauth2/authorize?client_id=" + form_encode(clientId) +
           "&response_type=code&scope=identify&redirect_uri=" + form_encode(redirectUri) +
           "&state=" + form_encode(pkce.state) + "&code_challenge=" + form_encode(pkce.challenge) +
           "&code_challenge_method=S256";
}

namespace {
struct DiscordCancel {
    std::atomic<bool> flag{false};
};
}  // namespace

std::atomic<bool>& discord_cancel(App& app) { return app.state<DiscordCancel>().flag; }

Result<Json> discord_sign_in(App& app) {
    ApiClient api(app);
    auto config = api.api_json("GET", "/launcher/config", std::nullopt);
    if (!config) return fail(config.error());
    const std::string clientId = string_member(*config, "discord_client_id").value_or("");
    const std::string redirectUri = string_member(*config, "redirect_uri").value_or("");
    // Comparing with Json(true) means the string "true" or the number 1 does not enable sign-in.
    // The is_object test comes first because value() throws on any other type.
    const bool enabled = config->is_object() && config->value("oauth_enabled", Json()) == Json(true);
    if (!enabled || clientId.empty() || redirectUri.empty()) return fail("Discord sign-in is not set up on the server yet.");

    auto pkce = make_pkce();
    if (!pkce) return fail(pkce.error());
    // Bound before the browser opens, so a quick redirect finds a listener and a busy port fails
    // without opening a tab.
    auto opened = RedirectListener::open(redirectUri);
    if (!opened) return fail(opened.error());
    // The lambda below is not mutable, so its captures are const; going through a pointer still
    // lets it move the listener out.
    auto listener = std::make_shared<RedirectListener>(std::move(opened).value());

    const std::string url = authorization_url(app.config.discordOrigin, clientId, redirectUri, *pkce);
    // Clears a flag left by an earlier sign_out, which would otherwise end this wait at once.
    discord_cancel(app) = false;
    Status shown = app.platform ? app.platform->open_external(url) : Status(fail("No system opener is available."));
    if (!shown) return fail("Couldn't open your browser: " + shown.error());
    emit_event(app, "signin-opened", url);

    // The wait blocks for minutes; it gets its own thread so the task pool stays free.
    auto outcome = std::make_shared<std::promise<Result<std::string>>>();
    auto waited = outcome->get_future();
    try {
        // The flag and the clock are captured by reference; they stay valid because this function
        // blocks in waited.get() until the outcome is set.
        run_blocking([outcome, listener, state = pkce->state, &cancel = discord_cancel(app), &clock = *app.clock] {
            try {
                outcome->set_value(wait_for_redirect(std::move(*listener), state, cancel, clock));
            } catch (const std::exception& e) {
                // This function keeps its own share of the promise, so an exception that left it
                // without a value would keep waited.get() blocked for good.
                outcome->set_value(fail(std::string("The sign-in wait failed: ") + e.what()));
            }
        });
    } catch (const std::exception& e) {
        return fail(std::string("The sign-in wait failed: ") + e.what());
    }
    listener.reset();
    auto code = waited.get();
    if (!code) return fail(code.error());

    Json exchange;
    exchange["code"] = *code;
    // The authorisation address carried just the hash of this verifier, so the two can now be
    // matched. OAuth also expects the same redirect_uri as in that address.
    exchange["code_verifier"] = pkce->verifier;
    exchange["redirect_uri"] = redirectUri;
    exchange["via"] = "launcher";
    auto answer = api.api_json("POST", "/auth/discord/exchange", exchange);
    if (!answer) return fail(answer.error());
    const auto session = string_member(*answer, "session");
    if (!session) return fail("The server did not return a session.");

    // A session was found, so the answer is an object and value() may be called. Without a
    // "discord" member `user` is null, and the fields become "", "Player" and no avatar.
    const Json user = answer->value("discord", Json());
    const std::string id = string_member(user, "id").value_or("");
    const std::string username = string_member(user, "username").value_or("Player");
    const std::optional<std::string> avatar = string_member(user, "avatar_url");

    SessionStore(app).record_session(*session, username, avatar);
    if (app.platform) app.platform->bring_to_front();

    Json result;
    result["id"] = id;
    result["username"] = username;
    result["avatar_url"] = avatar ? Json(*avatar) : Json(nullptr);
    return result;
}

}  // namespace tw
