// The session token is the player's credential: it goes to the server and to
// session.properties, never to the page. Every result and event of a whole session is scanned.
#include "account/url.h"
#include "support.h"

namespace tw {
namespace {

using namespace test;

// Runs an account sign-in, then a Discord sign-in that replaces it, then sign-out, collecting each
// command result and event as text. The collected text is searched for both tokens at the end.
TEST(TokenNeverReachesThePage, WholeSessionScanned) {
    // Two different values, so the header checks below can tell which sign-in a request used.
    const std::string accountToken = "tok-acct-7f3a9c", discordToken = "tok-disc-91bc2e";
    // Chosen up front because the server's config must name the redirect address before the
    // sign-in starts listening there.
    const int port = free_port();
    const std::string redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    LoopbackServer server;
    server.http().Post("/auth/account/sign-in", [&](const auto&, auto& res) {
        res.set_content(Json{{"session", accountToken}, {"account", {{"username", "Ann"}}}}.dump(), "application/json");
    });
    server.http().Get("/launcher/config", [&](const auto&, auto& res) {
        res.set_content(Json{{"discord_client_id", "c"}, {"redirect_uri", redirectUri}, {"oauth_enabled", true}}.dump(),
                        "application/json");
    });
    server.http().Post("/auth/discord/exchange", [&](const auto&, auto& res) {
        res.set_content(Json{{"session", discordToken}, {"discord", {{"id", "1"}, {"username", "Ann"}}}}.dump(),
                        "application/json");
    });
    server.http().Get("/launcher/news", [](const auto&, auto& res) { res.set_content("[]", "application/json"); });
    server.http().Post("/auth/logout", [](const auto&, auto& res) { res.set_content("{}", "application/json"); });

    TempHome home;
    auto app = make_app(home.path(), server.base());
    EventRecorder events;
    TestPlatform platform;
    std::thread browser;
    platform.open = [&](const std::string& url) -> Status {
        // The callback is sent from its own thread, so open returns at once and the sign-in can go
        // on to receive it.
        browser = std::thread([url, port] {
            // The state is taken from the opened address and handed back, as a real redirect would
            // do.
            auto q = form_decode(url.substr(url.find('?') + 1));
            httplib::Client c("127.0.0.1", port);
            auto res = c.Get(("/callback?code=c0de&state=" + q["state"]).c_str());
        });
        return {};
    };
    app->events = &events;
    app->platform = &platform;

    std::vector<std::string> answers;
    auto run = [&](const std::string& name, const Json& args = Json::object()) {
        auto r = call(*app, name, args);
        // A failure here leaves only the lambda, so the later commands still run.
        ASSERT_TRUE(r.ok()) << name << ": " << r.error();
        answers.push_back(name + " " + r->dump());
    };
    run("account_auth", {{"path", "/auth/account/sign-in"}, {"body", {{"username", "ann"}, {"password", "pw"}}}});
    run("session_get");
    run("api_request", {{"method", "GET"}, {"path", "/launcher/news"}, {"body", nullptr}});
    run("discord_sign_in");
    // The thread must be joined before it is destroyed, or the process would terminate.
    browser.join();
    run("session_get");
    run("session_last_profile", {{"name", "main"}});
    run("api_request", {{"method", "GET"}, {"path", "/launcher/news"}, {"body", nullptr}});
    run("sign_out");

    // The tokens were in use, so the scan below has something to miss.
    auto seen = server.seen();
    // In order: account sign-in, news, config, exchange, news, logout. The callback goes to the
    // other port, and session_get and session_last_profile send nothing, so none of them appear
    // here.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer " + accountToken);
    // The second news request shows that the Discord token has replaced the account token.
    EXPECT_EQ(seen[4].header("Authorization"), "Bearer " + discordToken);
    EXPECT_EQ(seen[5].path, "/auth/logout");
    EXPECT_EQ(seen[5].header("Authorization"), "Bearer " + discordToken);

    std::vector<std::string> page = answers;
    for (auto& [name, payload] : events.all()) page.push_back(name + " " + payload.dump());
    // Eight commands give eight answers, so nine texts are expected. The count also proves that
    // the recorder was attached and the scan covers events.
    EXPECT_EQ(page.size(), answers.size() + 1) << "one signin-opened event";
    for (const auto& text : page) {
        // Names are part of each text, so a token in an event name would be found as well.
        EXPECT_EQ(text.find(accountToken), std::string::npos) << text;
        EXPECT_EQ(text.find(discordToken), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tw
