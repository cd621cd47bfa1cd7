/*
 * Runs a code sign-in with PKCE in two steps that meet in grants_. authorize() checks the request,
 * shows a form or takes the decision, and on consent stores a grant under the hash of a new code
 * before it sends the browser back with that code. exchange() later takes the grant out, compares
 * the redirect address and the verifier with what was stored, and hands the user to the account
 * store. Both steps use grants_ under mu_, since the server may run requests on several threads.
 */
#include "devserver/discord_sim.h"

#include "core/text.h"
#include "devserver/crypto.h"

namespace devserver {

namespace {

constexpr int64_t kGrantMs = 5 * 60 * 1000;

// The title is escaped here but inner goes in as it stands, so a caller must escape request text
// before putting it there.
std::string page(const std::string& title, const std::string& inner) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
           "</title><style>body{background:#313338;color:#f2f3f5;font:16px sans-serif;display:flex;"
           "align-items:center;justify-content:center;height:100vh;margin:0}main{background:#2b2d31;"
           "padding:32px;border-radius:8px;width:360px}button{font:inherit;padding:8px 16px;border:0;"
           "border-radius:4px;margin-right:8px;cursor:pointer}#allow{background:#5865f2;color:#fff}"
           "input{font:inherit;width:100%;box-sizing:border-box;padding:6px;margin:8px 0 16px}</style>"
           "</head><body><main>" + inner + "</main></body></html>";
}

}  // namespace

std::string discord_id_for(const std::string& username) {
    std::string h = sha256_raw("discord:" + username);
    uint64_t v = 0;
    // Takes the first eight bytes of the digest, high byte first. Without the cast to uint8_t a
    // negative char would set the upper bits of v.
    for (int i = 0; i < 8; ++i) v = (v << 8) | uint8_t(h[size_t(i)]);
    // The remainder runs from 0 to 899999999999999999, so the sum runs from 100000000000000000 to
    // 999999999999999999 and keeps 18 digits.
    return std::to_string(100000000000000000ULL + v % 900000000000000000ULL);
}

// opts and accounts are kept as references and must outlive this object. base is called at each
// use, because with port 0 the address is known only once the server has bound.
DiscordSim::DiscordSim(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts,
                       Clock now_ms)
    : opts_(opts), base_(std::move(base)), accounts_(accounts), now_ms_(std::move(now_ms)) {}

std::string DiscordSim::web_redirect_uri() const {
    return opts_.web_redirect_uri.empty() ? base_() + "/" : opts_.web_redirect_uri;
}

bool DiscordSim::redirect_allowed(const std::string& uri) const {
    if (uri == opts_.redirect_uri || uri == web_redirect_uri()) return true;
    // Any loopback address: launchers under test listen on ports of their own.
    for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (uri.starts_with(prefix)) return true;
    return false;
}

void DiscordSim::authorize(const Request& req, Response& res) {
    auto param = [&](const char* k) { return req.has_param(k) ? req.get_param_value(k) : std::string(); };
    std::string client_id = param("client_id"), redirect_uri = param("redirect_uri"), state = param("state");
    std::string challenge = param("code_challenge"), method = param("code_challenge_method");
    std::string problem;
    // The first failed check decides the message. A S256 challenge is a 32-byte digest in unpadded
    // Base64: 256 bits at 6 per character need 43 characters.
    if (client_id != opts_.discord_client_id) problem = "Unknown client_id.";
    else if (param("response_type") != "code") problem = "response_type must be code.";
    else if (!redirect_allowed(redirect_uri)) problem = "This redirect_uri is not registered.";
    else if (method != "S256" || challenge.size() != 43) problem = "A S256 code_challenge is required.";
    if (!problem.empty()) {
        // Never redirect to an address that did not check out.
        res.status = 400;
        res.set_content(page("Tarn-Wick sign-in", "<h2>Cannot authorise</h2><p>" + html_escape(problem) + "</p>"),
                        "text/html; charset=utf-8");
        return;
    }
    // A redirect address ending in "/callback" gets "?code=", one ending in "/callback?x=1" gets
    // "&code=".
    std::string sep = redirect_uri.find('?') == std::string::npos ? "?" : "&";
    // A POST takes the button that was pressed. A GET counts as consent with auto=1 or the
    // discord_auto option; otherwise the decision stays empty and the form is shown.
    std::string decision = req.method == "POST" ? param("decision") : (param("auto") == "1" || opts_.discord_auto ? "allow" : "");
    if (decision == "allow") {
        // Stored with the account and shown on pages: text only, as a browser's form sends it.
        std::string username = tw::utf8_sanitize(param("username"));
        if (username.empty() || username.size() > 32) username = "Tester";
        std::string code = new_token();
        {
            std::lock_guard lock(mu_);
            // Codes that were not exchanged in time are dropped when the next one is added, so
            // they do not pile up.
            std::erase_if(grants_, [&](const auto& kv) { return kv.second.expires_ms <= now_ms_(); });
            grants_[sha256_hex(code)] = {redirect_uri, challenge, discord_id_for(username), username, now_ms_() + kGrantMs};
        }
        res.set_redirect(redirect_uri + sep + "code=" + url_encode(code) + "&state=" + url_encode(state));
        return;
    }
    if (decision == "deny") {
        res.set_redirect(redirect_uri + sep + "error=access_denied&state=" + url_encode(state));
        return;
    }
    // authorize() keeps nothing between showing the form and receiving it, so hidden fields carry
    // the request along and the POST passes the same checks again.
    std::string hidden;
    for (const char* k : {"client_id", "response_type", "scope", "redirect_uri", "state", "code_challenge", "code_challenge_method"})
        hidden += "<input type=\"hidden\" name=\"" + std::string(k) + "\" value=\"" + html_escape(param(k)) + "\">";
    res.set_content(page("Tarn-Wick sign-in",
                         "<h2>Tarn-Wick wants to sign you in</h2><p>Development stand-in for Discord. "
                         "It will see your user name and avatar.</p><form method=\"post\" action=\"/oauth2/authorize\">" +
                             hidden +
                             "<label>User name<input name=\"username\" value=\"Tester\" maxlength=\"32\"></label>"
                             "<button id=\"allow\" name=\"decision\" value=\"allow\">Authorise</button>"
                             "<button id=\"deny\" name=\"decision\" value=\"deny\">Cancel</button></form>"),
                    "text/html; charset=utf-8");
}

// Takes the grant first and checks it afterwards, so a wrong verifier or redirect address also
// uses up the code and the user has to start again.
void DiscordSim::exchange(const Request& req, Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    std::string code = str_member(*body, "code"), verifier = str_member(*body, "code_verifier");
    std::string redirect_uri = str_member(*body, "redirect_uri");
    if (code.empty() || verifier.empty() || redirect_uri.empty())
        return reply_error(res, 400, "code, code_verifier and redirect_uri are required.");
    Grant grant;
    {
        std::lock_guard lock(mu_);
        auto it = grants_.find(sha256_hex(code));
        // Expiry is tested here as well, because authorize() sweeps old grants only when it adds
        // one.
        if (it == grants_.end() || it->second.expires_ms <= now_ms_())
            return reply_error(res, 400, "The Discord sign-in code is not valid. Try again.");
        grant = it->second;
        grants_.erase(it);  // a code works once, whatever the outcome
    }
    if (grant.redirect_uri != redirect_uri) return reply_error(res, 400, "The Discord sign-in code is not valid. Try again.");
    // The raw digest is encoded the way the challenge was, giving 43 characters; the hex form has
    // 64 and could not match.
    if (!same_bytes(base64url(sha256_raw(verifier)), grant.challenge))
        return reply_error(res, 400, "The Discord sign-in could not be verified. Try again.");
    std::string avatar = base_() + "/discord/avatars/" + grant.discord_id + ".svg";
    reply_answer(res, accounts_.discord_sign_in(grant.discord_id, grant.username, avatar));
}

void DiscordSim::avatar(const Request& req, Response& res) {
    std::string id = req.matches[1];
    // The first six hex digits of the hash become the fill colour, so an id keeps its colour
    // without a stored picture.
    std::string h = sha256_hex(id);
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><circle cx=\"32\" cy=\"32\" r=\"32\" fill=\"#" +
                        h.substr(0, 6) + "\"/><circle cx=\"32\" cy=\"26\" r=\"11\" fill=\"#fff\"/><ellipse cx=\"32\" cy=\"54\" rx=\"18\" ry=\"12\" fill=\"#fff\"/></svg>",
                    "image/svg+xml");
}

// The handlers capture this, so the object has to live as long as the server may call them.
void DiscordSim::install(Routes& routes) {
    routes.get("/oauth2/authorize", [this](const Request& q, Response& r) { authorize(q, r); });
    routes.post("/oauth2/authorize", [this](const Request& q, Response& r) { authorize(q, r); });
    routes.post("/auth/discord/exchange", [this](const Request& q, Response& r) { exchange(q, r); });
    routes.get(R"(/discord/avatars/([0-9]{1,20})\.svg)", [this](const Request& q, Response& r) { avatar(q, r); });
}

}  // namespace devserver
