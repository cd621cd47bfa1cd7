// The server's frame: JSON errors for bad input, the /api prefix, the test switches, the
// Discord stand-in and render storage.
#include <fstream>

#include "devserver/crypto.h"
#include "devserver/discord_sim.h"
#include "devserver/http_util.h"
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

class DevServerTest : public ServerFixture {};

TEST_F(DevServerTest, BadInputGetsJsonErrorWithFittingStatus) {
    // Has to be set before start(). The 5000 spaces in the table below go over this cap, while the
    // other bodies stay well under it.
    opts.max_body = 4096;
    start();
    struct Case {
        const char* name;
        std::string method, path, body;
        int status;
        std::string error;
    } cases[] = {
        {"malformed JSON", "POST", "/auth/account/sign-in", "{\"username\":", 400, "The request body is not valid JSON."},
        {"JSON that is not an object", "POST", "/auth/account/sign-in", "[1,2]", 400, "The request body must be a JSON object."},
        {"unknown path", "GET", "/no/such/path", "", 404, "Not found."},
        {"unknown path under /api", "GET", "/api/no/such/path", "", 404, "Not found."},
        {"wrong method", "PUT", "/launcher/config", "{}", 405, "Method not allowed."},
        {"wrong method under /api", "DELETE", "/api/auth/account/register", "{}", 405, "Method not allowed."},
        {"body over the cap", "POST", "/auth/account/register", std::string(5000, ' '), 413, "The request body is too large."},
        {"bearer of no session", "POST", "/auth/launch-token", "{}", 401, "Your session has ended. Sign in again."},
    };
    for (const auto& c : cases) {
        // Only the case that expects 401 sends a bearer token. The others go out without one, so
        // their errors do not depend on a session.
        Reply r = call(c.method, c.path, c.body, c.status == 401 ? "made-up-token" : "");
        EXPECT_EQ(r.status, c.status) << c.name;
        // Compares the whole object, so an error answer may carry nothing beside the error text.
        EXPECT_EQ(r.js(), json({{"error", c.error}})) << c.name << ": " << r.body;
    }
    // Still answering after all of that.
    EXPECT_EQ(get("/launcher/config").status, 200);
}

TEST_F(DevServerTest, ApiIsAlsoUnderApiPrefix) {
    start();
    std::string token = register_account("Prefixed");
    // The session was made on the unprefixed path and is used on the prefixed one, so both have to
    // reach the same accounts.
    Reply r = post("/api/auth/launch-token", json::object(), token);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.js()["display_name"], "Prefixed");
}

TEST_F(DevServerTest, MissingSwitchAnswers404Missing) {
    // Given at start, this has the same effect as the run-time switch used below.
    opts.missing = {"/launcher/config"};
    start();
    EXPECT_EQ(get("/launcher/config").js(), json({{"error", "missing"}}));
    EXPECT_EQ(get("/launcher/config").status, 404);

    // Switched at run time, by exact path and by prefix, under /api too.
    ASSERT_EQ(post("/__test/missing", {{"paths", {"/auth/v2/2fa/*", "/updates/version-beta.properties"}}}).status, 200);
    std::string token = register_account("Switched");
    EXPECT_EQ(get("/auth/v2/2fa/status", token).status, 404);
    // The entry was given without /api and applies to the prefixed path as well.
    EXPECT_EQ(get("/api/auth/v2/2fa/status", token).js(), json({{"error", "missing"}}));
    EXPECT_EQ(get("/updates/version-beta.properties").status, 404);
    EXPECT_EQ(get("/updates/version.properties").status, 200);

    // The single-path form lifts one entry, which has to be written just as it was switched on,
    // with its *.
    ASSERT_EQ(post("/__test/missing", {{"path", "/auth/v2/2fa/*"}, {"missing", false}}).status, 200);
    EXPECT_EQ(get("/auth/v2/2fa/status", token).status, 200);
    // DELETE clears the switches, including /launcher/config, which came from the start options.
    ASSERT_EQ(call("DELETE", "/__test/missing").status, 200);
    EXPECT_EQ(get("/launcher/config").status, 200);
}

TEST_F(DevServerTest, StatusAndCutFaultsOnApiPaths) {
    start();
    // With times set to 1, the next answer is the 503 and the one after it is normal again.
    ASSERT_EQ(post("/__test/faults", {{"path", "/launcher/config"}, {"kind", "status"}, {"status", 503}, {"times", 1}}).status, 200);
    Reply r = get("/launcher/config");
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(r.js().contains("error"));
    EXPECT_EQ(get("/launcher/config").status, 200) << "a fault of one answer is used up";

    ASSERT_EQ(post("/__test/faults", {{"path", "/launcher/config"}, {"kind", "cut"}}).status, 200);
    // Status 0 is what call() gives when the client got no complete response.
    EXPECT_EQ(get("/launcher/config").status, 0) << "the connection drops before the body";
    ASSERT_EQ(call("DELETE", "/__test/faults").status, 200);
    EXPECT_EQ(get("/launcher/config").status, 200);

    // An unknown kind, a kind that is not a string and a fault without a path are each refused as
    // bad input.
    EXPECT_EQ(post("/__test/faults", {{"path", "/x"}, {"kind", "boom"}}).status, 400);
    EXPECT_EQ(post("/__test/faults", {{"path", "/x"}, {"kind", 7}}).status, 400);
    EXPECT_EQ(post("/__test/faults", {{"kind", "cut"}}).status, 400);
}

TEST_F(DevServerTest, LauncherConfigGivesLoopbackRedirectAndBrowserRedirect) {
    opts.redirect_uri = "http://127.0.0.1:40123/callback";
    start();
    json launcher = get("/launcher/config").js();
    EXPECT_EQ(launcher["redirect_uri"], "http://127.0.0.1:40123/callback");
    EXPECT_EQ(launcher["oauth_enabled"], true);
    EXPECT_EQ(launcher["discord_client_id"], "tarnwick-dev");
    // The unprefixed path gives the launcher its configured loopback address, while the /api path
    // gives a browser the server's own root.
    EXPECT_EQ(get("/api/launcher/config").js()["redirect_uri"], base + "/");
}

TEST_F(DevServerTest, BrowserModeServesThePageBesideTheApi) {
    std::filesystem::create_directories(dir + "/web/assets");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the server starts.
    std::ofstream(dir + "/web/index.html") << "<!doctype html><title>Tarn-Wick</title>";
    std::ofstream(dir + "/web/assets/app.js") << "console.log(1)";
    opts.web = dir + "/web";
    start();
    Reply page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!doctype html><title>Tarn-Wick</title>");
    EXPECT_TRUE(get("/assets/app.js").header("Content-Type").starts_with("text/javascript"));
    // With a page at the root, the API still answers under /api.
    EXPECT_EQ(get("/api/launcher/status").js()["players"], 137);
    EXPECT_EQ(get("/assets/../../secret").status, 404) << "nothing outside the page folder";
}

// --- Discord stand-in -----------------------------------------------------------------------

struct Pkce {
    // 64 random bytes make 86 characters of base64url before any padding, within the 43 to 128
    // that PKCE allows.
    std::string verifier = base64url(random_bytes(64));
    // Members are initialised in the order they are declared, so verifier has to stay above this
    // line.
    std::string challenge = base64url(sha256_raw(verifier));
    std::string state = base64url(random_bytes(24));
};

// Gives the decoded value of one query parameter. A missing key and an empty value both come back
// as an empty string, which is how the refusal test checks that no code was sent.
std::string query_value(const std::string& url, const std::string& key) {
    size_t q = url.find('?');
    httplib::Params params;
    // Without a question mark q is npos, and npos + 1 wraps to 0, so the whole text is parsed as a
    // query.
    httplib::detail::parse_query_text(url.substr(q + 1), params);
    auto it = params.find(key);
    return it == params.end() ? "" : it->second;
}

class DiscordTest : public ServerFixture {
protected:
    // Builds a valid authorize request. The redirect holds characters such as : and / and is
    // encoded, while state and challenge are base64url and need no encoding. By default auto=1
    // skips the consent page, and passing an empty extra asks for the page.
    std::string authorize_path(const Pkce& p, const std::string& redirect, const std::string& extra = "&auto=1") {
        return "/oauth2/authorize?client_id=tarnwick-dev&response_type=code&scope=identify&redirect_uri=" +
               url_encode(redirect) + "&state=" + p.state + "&code_challenge=" + p.challenge +
               "&code_challenge_method=S256" + extra;
    }
    const std::string redirect = "http://127.0.0.1:53682/callback";
};

TEST_F(DiscordTest, AutoRedirectThenExchangeSignsIn) {
    start();
    Pkce p;
    // The client does not follow redirects by default, so the 302 itself is seen and nothing has
    // to listen on the callback port.
    Reply r = get(authorize_path(p, redirect, "&auto=1&username=Wyvern"));
    ASSERT_EQ(r.status, 302) << r.body;
    std::string location = r.header("Location");
    EXPECT_TRUE(location.starts_with(redirect + "?code=")) << location;
    EXPECT_EQ(query_value(location, "state"), p.state);
    std::string code = query_value(location, "code");

    json exchange = {{"code", code}, {"code_verifier", p.verifier}, {"redirect_uri", redirect}, {"via", "launcher"}};
    // A fresh Pkce has another verifier, whose hash does not match the challenge the code was
    // issued for.
    Reply wrong = post("/auth/discord/exchange", {{"code", code}, {"code_verifier", Pkce().verifier}, {"redirect_uri", redirect}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(post("/auth/discord/exchange", exchange).status, 400) << "a code is used up by a failed exchange too";

    // The first code is spent, so signing in needs a second authorize request with its own
    // verifier.
    Pkce p2;
    code = query_value(get(authorize_path(p2, redirect, "&auto=1&username=Wyvern")).header("Location"), "code");
    exchange["code"] = code;
    exchange["code_verifier"] = p2.verifier;
    Reply ok = post("/auth/discord/exchange", exchange);
    ASSERT_EQ(ok.status, 200) << ok.body;
    json j = ok.js();
    EXPECT_EQ(j["discord"]["username"], "Wyvern");
    EXPECT_EQ(j["discord"]["id"], discord_id_for("Wyvern"));
    EXPECT_TRUE(j["discord"]["avatar_url"].get<std::string>().starts_with(base + "/discord/avatars/"));
    // The avatar address is absolute, but get() adds the base itself, so the base is cut off
    // first.
    EXPECT_EQ(get(j["discord"]["avatar_url"].get<std::string>().substr(base.size())).status, 200);
    Reply token = post("/auth/launch-token", json::object(), j["session"]);
    EXPECT_EQ(token.js()["display_name"], "Wyvern");
    EXPECT_EQ(post("/auth/discord/exchange", exchange).status, 400) << "codes work once";
}

// A user name that is not UTF-8 once reached accounts.json and stopped every later save.
TEST_F(DiscordTest, UserNameThatIsNotTextIsMadeText) {
    start();
    Pkce p;
    // %FF decodes to the byte 0xFF, which cannot occur in UTF-8.
    std::string code = query_value(get(authorize_path(p, redirect, "&auto=1&username=Wy%FFvern")).header("Location"), "code");
    Reply ok = post("/auth/discord/exchange", {{"code", code}, {"code_verifier", p.verifier}, {"redirect_uri", redirect}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    // The bytes EF BF BD are U+FFFD, the replacement character, standing where the bad byte was.
    EXPECT_EQ(ok.js()["discord"]["username"], "Wy\xef\xbf\xbdvern");
    std::string later = register_account("Later");
    // The new server knows only what is in the data folder, so the session of Later works
    // afterwards only if it was written to disk.
    restart();
    EXPECT_EQ(post("/auth/launch-token", json::object(), later).status, 200) << "the account made after it was saved";
}

TEST_F(DiscordTest, PageFormAllowsAndDenies) {
    start();
    Pkce p;
    Reply page = get(authorize_path(p, redirect, ""));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("name=\"decision\" value=\"allow\""), std::string::npos);
    // The page has to carry the state, or the form could not send it back with the decision.
    EXPECT_NE(page.body.find(p.state), std::string::npos);

    // The form body repeats the fields of the authorize query, to which each post adds its
    // decision.
    std::string form = "client_id=tarnwick-dev&response_type=code&scope=identify&redirect_uri=" + url_encode(redirect) +
                       "&state=" + p.state + "&code_challenge=" + p.challenge + "&code_challenge_method=S256";
    // The fixture's post() sends JSON, so the form posts need a client of their own.
    httplib::Client cli(base);
    auto allow = cli.Post("/oauth2/authorize", form + "&username=Formed&decision=allow", "application/x-www-form-urlencoded");
    ASSERT_TRUE(allow);
    EXPECT_EQ(allow->status, 302);
    EXPECT_FALSE(query_value(allow->get_header_value("Location"), "code").empty());
    auto deny = cli.Post("/oauth2/authorize", form + "&decision=deny", "application/x-www-form-urlencoded");
    ASSERT_TRUE(deny);
    std::string location = deny->get_header_value("Location");
    EXPECT_EQ(query_value(location, "code"), "") << "a refusal carries no code, as the launcher expects";
    EXPECT_EQ(query_value(location, "error"), "access_denied");
    EXPECT_EQ(query_value(location, "state"), p.state);
}

TEST_F(DiscordTest, RefusesBadRequestsWithoutRedirecting) {
    // With automatic consent on, a valid request redirects at once, so a 400 without a Location
    // shows that the checks run before the redirect.
    opts.discord_auto = true;
    start();
    Pkce p;
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"foreign redirect", authorize_path(p, "https://evil.example/cb")},
        {"wrong client", "/oauth2/authorize?client_id=other&response_type=code&redirect_uri=" + url_encode(redirect) +
                             "&state=s&code_challenge=" + p.challenge + "&code_challenge_method=S256"},
        {"plain PKCE", "/oauth2/authorize?client_id=tarnwick-dev&response_type=code&redirect_uri=" + url_encode(redirect) +
                           "&state=s&code_challenge=" + p.challenge + "&code_challenge_method=plain"},
    };
    for (const auto& c : cases) {
        Reply r = get(c.path);
        EXPECT_EQ(r.status, 400) << c.name;
        EXPECT_EQ(r.header("Location"), "") << c.name;
    }
    // With --discord-auto the launcher's own address (no auto=1) redirects at once.
    EXPECT_EQ(get(authorize_path(p, redirect, "")).status, 302);
}

// --- renders ----------------------------------------------------------------------------------

class RenderTest : public ServerFixture {};

TEST_F(RenderTest, UploadByAdminThenDownloadSince) {
    start();
    std::string admin = register_account("Admin");
    std::string player = register_account("Player1");
    // The body starts with the ZIP signature PK 03 04 but is no readable archive. It is accepted
    // below, so an upload is not unpacked to check it.
    std::string zip = "PK\x03\x04" + std::string(60, 'z');

    // Sends the raw bytes as application/zip, which post() cannot do, and gives 0 when there is no
    // answer. An empty token leaves the Authorization header out.
    auto upload = [&](const std::string& path, const std::string& token, const std::string& body) {
        httplib::Client cli(base);
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        auto r = cli.Post(path.c_str(), h, body, "application/zip");
        return r ? r->status : 0;
    };
    EXPECT_EQ(upload("/auth/admin/renders/1038/worn", "", zip), 401);
    EXPECT_EQ(upload("/auth/admin/renders/1038/worn", player, zip), 403);
    EXPECT_EQ(upload("/auth/admin/renders/1038/worn", admin, "not a zip archive at all, really"), 400);
    // %2F is an encoded slash, so the item id would hold a path step. It gets 404 even though the
    // caller is an admin and the body is acceptable.
    EXPECT_EQ(upload("/auth/admin/renders/..%2F../worn", admin, zip), 404);
    // None of the refused uploads may have stored anything.
    EXPECT_EQ(get("/launcher/renders/1038/worn?since=0").status, 404);

    // Fixes the clock, so the render time below can be compared to the millisecond.
    now = 1'765'000'123'456;
    EXPECT_EQ(upload("/auth/admin/renders/1038/worn", admin, zip), 200);
    Reply r = get("/launcher/renders/1038/worn?since=0");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, zip);
    EXPECT_EQ(r.header("X-Render-Time"), "1765000123456");
    EXPECT_EQ(r.header("Content-Type"), "application/zip");
    // Only a render newer than since is sent. Asking with its own time, ending in 456, gives 304,
    // and asking with 455 gives the file.
    EXPECT_EQ(get("/launcher/renders/1038/worn?since=1765000123456").status, 304);
    EXPECT_EQ(get("/launcher/renders/1038/worn?since=1765000123455").status, 200);
    EXPECT_EQ(get("/launcher/renders/1038/worn?since=abc").status, 400);

    // A second upload in the same millisecond still gets a newer time.
    EXPECT_EQ(upload("/auth/admin/renders/1038/worn", admin, zip + "2"), 200);
    EXPECT_EQ(get("/launcher/renders/1038/worn?since=0").header("X-Render-Time"), "1765000123457");
    EXPECT_EQ(upload("/auth/admin/renders/-1/hero", admin, zip), 200) << "negative item ids are valid";
}

}  // namespace
}  // namespace devserver::testing
