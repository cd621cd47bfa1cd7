/*
 * Runs the Discord sign-in from the discord_sign_in command to the stored session, then tests the
 * redirect wait, its page and the PKCE values on their own. The command reads its settings from
 * the loopback game server, listens on the redirect port and asks the platform to open the
 * authorisation address. The fixture answers that request with a thread that plays the browser,
 * takes the state from the address and calls the listener. The launcher then trades the code for a
 * session at the exchange call. Server answers and the browser script are fixture members read
 * during the attempt, so a test sets them before the call.
 */
#include "account/discord.h"

#include "account/redirect.h"
#include "account/url.h"
#include "core/file_io.h"
#include "support.h"

namespace tw {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Values come back decoded. Without a question mark, npos + 1 wraps to 0 and the whole string is
// decoded as a query.
std::map<std::string, std::string> query_of(const std::string& url) { return form_decode(url.substr(url.find('?') + 1)); }

// What the scripted browser got for one request. Status 0 with an empty body stands for a request
// that got no answer.
struct Page {
    int status;
    std::string body;
};

// The game server's two calls, a redirect port, and a browser that follows a script of paths
// on the loopback listener once the launcher asks it to open the authorisation page.
class DiscordSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        port = free_port();
        redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
        // The space in the client id is deliberate: it must show up as client+1 in the
        // authorisation address.
        config = {{"discord_client_id", "client 1"}, {"redirect_uri", redirectUri}, {"oauth_enabled", true}};
        // The handlers capture the fixture and read its members when a request arrives, so a test
        // can change the answer between attempts without registering them again.
        server.http().Get("/launcher/config", [this](const auto&, auto& res) {
            res.status = configStatus;
            res.set_content(config.dump(), "application/json");
        });
        server.http().Post("/auth/discord/exchange", [this](const auto&, auto& res) {
            res.status = exchangeStatus;
            res.set_content(exchange.dump(), "application/json");
        });
        app = make_app(home.path(), server.base());
        app->platform = &platform;
        app->events = &events;
        // The visit runs on its own thread because the launcher answers the browser after this
        // function has returned; visiting here would block the sign-in. Assigning to a std::thread
        // that is still joinable ends the process, so a test that signs in repeatedly must join
        // between attempts.
        platform.open = [this](const std::string& url) -> Status {
            opened = url;
            browser = std::thread([this, url] { visit(url); });
            return {};
        };
    }
    void TearDown() override {
        // The thread uses the fixture's members, so it must end before they are destroyed. Tests
        // that joined it themselves, or never opened a browser, leave it not joinable.
        if (browser.joinable()) browser.join();
    }

    // Each scripted target with "{state}" replaced by the attempt's state.
    void visit(const std::string& url) {
        const std::string state = query_of(url)["state"];
        httplib::Client c("127.0.0.1", port);
        // Each target gets its own connection, which fits a listener that closes after every
        // answer.
        c.set_keep_alive(false);
        for (std::string target : script) {
            // The 7 is the length of the placeholder. Text around it survives, so state={state}x
            // sends the right state with one extra character.
            if (auto at = target.find("{state}"); at != std::string::npos) target.replace(at, 7, state);
            auto res = c.Get(target.c_str());
            // The lock is taken after the request has finished, so a slow answer does not hold up
            // a reader of pages.
            std::lock_guard lock(mu);
            pages.push_back(res ? Page{res->status, res->body} : Page{0, ""});
        }
    }
    std::vector<Page> seen_pages() {
        // Returns a copy, so the caller can look through the pages without the lock.
        std::lock_guard lock(mu);
        return pages;
    }

    LoopbackServer server;
    TempHome home;
    std::unique_ptr<App> app;
    TestPlatform platform;
    EventRecorder events;
    int port = 0;
    std::string redirectUri;
    Json config;
    int configStatus = 200;
    Json exchange = {{"session", "tok-D"},
                     {"discord", {{"id", "42"}, {"username", "Ann"}, {"avatar_url", "https://cdn.example/a.png"}}}};
    int exchangeStatus = 200;
    // The default script starts with a request that is not the redirect, as real browsers ask for
    // an icon, so the wait has to survive it.
    std::vector<std::string> script = {"/favicon.ico", "/callback?code=the-code&state={state}"};
    std::string opened;
    std::thread browser;
    std::mutex mu;  // guards pages
    std::vector<Page> pages;
};

TEST_F(DiscordSignIn, WholeFlowThroughTheLoopbackListener) {
    // The origin differs from the game server's to show that it shapes the address alone. The
    // scripted browser never contacts it and goes straight to the listener.
    app->config.discordOrigin = "https://auth.example";
    auto r = call(*app, "discord_sign_in");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->dump(), R"({"id":"42","username":"Ann","avatar_url":"https://cdn.example/a.png"})");

    // The authorisation address, its fixed parts and its order.
    auto q = query_of(opened);
    // The state and challenge are random, so they are copied from the opened address and the rest
    // is compared exactly. The next checks cover their lengths: a SHA-256 hash has 256 bits, and
    // at 6 bits a character that takes 43 characters without padding.
    const std::string expected = "https://auth.example/oauth2/authorize?client_id=client+1&response_type=code&scope=identify"
                                 "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) +
                                 "%2Fcallback&state=" + q["state"] + "&code_challenge=" + q["code_challenge"] +
                                 "&code_challenge_method=S256";
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(q["state"].size(), 32u);
    EXPECT_EQ(q["code_challenge"].size(), 43u);

    // The event carries the address and nothing else was sent to the page.
    auto ev = events.all();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].first, "signin-opened");
    EXPECT_EQ(ev[0].second, Json(opened));

    // The browser's favicon request got a 404 and the wait went on.
    browser.join();
    // The command can return before the browser thread has recorded its last page, so the pages
    // are read after the join.
    auto p = seen_pages();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].status, 404);
    EXPECT_EQ(p[1].status, 200);
    EXPECT_NE(p[1].body.find("<p>Signed in. You can close this tab and return to the launcher.</p>"), std::string::npos);

    // The exchange: members in order, the verifier that matches the challenge sent to Discord.
    SeenRequest ex = server.seen().back();
    EXPECT_EQ(ex.path, "/auth/discord/exchange");
    Json body = Json::parse(ex.body);
    const std::string verifier = body["code_verifier"];
    // Hashing the verifier again must give the challenge from the address; otherwise Discord would
    // refuse the exchange.
    EXPECT_EQ(code_challenge(verifier), q["code_challenge"]);
    Json want = {{"code", "the-code"}, {"code_verifier", verifier}, {"redirect_uri", redirectUri}, {"via", "launcher"}};
    // The parsed body cannot show the member order, so the raw text is compared with a body built
    // in the expected order.
    EXPECT_EQ(ex.body, want.dump());

    // The colon in the avatar address is escaped with a backslash, as in the properties format,
    // while the slashes stay plain.
    EXPECT_EQ(slurp(app->paths.sessionFile()),
              "#Tarn-Wick launcher session - delete this file to sign out.\n"
              "discord.avatar=https\\://cdn.example/a.png\ndiscord.username=Ann\nsession=tok-D\n");
    EXPECT_EQ(platform.fronted, 1);
}

// A code with a missing, wrong or merely longer state is a mismatch, so the state must match in
// full. The right state without a code counts as a cancelled sign-in, with or without an error
// parameter. When code appears twice the last one wins, so a then b exchanges b.
TEST_F(DiscordSignIn, RedirectOutcomes) {
    struct Case {
        std::string query;
        std::string result;  // the error text, or the exchanged code
        std::string page;
    } cases[] = {
        {"state={state}", "Discord did not return a code.", "Sign-in was cancelled. You can close this tab."},
        {"error=access_denied&state={state}", "Discord did not return a code.", "Sign-in was cancelled. You can close this tab."},
        {"code=x", "State mismatch on the Discord redirect.", "Sign-in could not be verified. You can close this tab."},
        {"code=x&state=wrong", "State mismatch on the Discord redirect.", "Sign-in could not be verified. You can close this tab."},
        {"code=x&state={state}x", "State mismatch on the Discord redirect.", "Sign-in could not be verified. You can close this tab."},
        {"code=a&code=b&state={state}", "code:b", "Signed in. You can close this tab and return to the launcher."},
    };
    for (const auto& c : cases) {
        script = {"/callback?" + c.query};
        auto r = call(*app, "discord_sign_in");
        // Frees the thread object for the next attempt and makes sure this attempt's page has been
        // recorded.
        browser.join();
        // The prefix marks the rows that succeed; the 5 characters of "code:" are cut off to leave
        // the code the server should have received.
        if (c.result.rfind("code:", 0) == 0) {
            ASSERT_TRUE(r.ok()) << c.query << ": " << r.error();
            EXPECT_EQ(Json::parse(server.seen().back().body)["code"], c.result.substr(5));
        } else {
            ASSERT_FALSE(r.ok()) << c.query;
            EXPECT_EQ(r.error(), c.result);
            // Each attempt starts by fetching the configuration, so after a refused redirect that
            // fetch is still the last request and no code was exchanged.
            EXPECT_NE(server.seen().back().path, "/auth/discord/exchange");
        }
        auto p = seen_pages();
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back().status, 200);
        // redirect_page gives the whole response, while the client kept the body alone. The
        // headers are cut at the blank line, and the 4 skips its two line ends.
        EXPECT_EQ(p.back().body, redirect_page(c.page).substr(redirect_page(c.page).find("\r\n\r\n") + 4)) << c.query;
        // Clearing keeps the next row from reading this row's page. The lock comes after the
        // seen_pages call because that call takes the same mutex, which cannot be locked twice by
        // one thread.
        std::lock_guard lock(mu);
        pages.clear();
    }
}

// A session must be a string, or the sign-in fails even with status 200. The Discord details are
// optional: a missing or non-string id becomes empty, the username becomes Player, and the avatar
// is null in the result but empty in the file. So id 5 and avatar false still sign in as Bo.
TEST_F(DiscordSignIn, ExchangeAnswers) {
    struct Case {
        int status;
        Json answer;
        bool ok;
        std::string result;
        std::string stored;
    } cases[] = {
        {200, {{"session", "tok-E"}}, true, R"({"id":"","username":"Player","avatar_url":null})",
         "discord.avatar=\ndiscord.username=Player\nsession=tok-E\n"},
        {200, {{"session", "tok-F"}, {"discord", {{"id", 5}, {"username", "Bo"}, {"avatar_url", false}}}}, true,
         R"({"id":"","username":"Bo","avatar_url":null})", "discord.avatar=\ndiscord.username=Bo\nsession=tok-F\n"},
        {200, {{"session", 7}}, false, "The server did not return a session.", ""},
        {200, Json::array(), false, "The server did not return a session.", ""},
        {400, {{"error", "Invalid code."}}, false, "Invalid code.", ""},
    };
    for (const auto& c : cases) {
        exchangeStatus = c.status;
        exchange = c.answer;
        // The rows share one home and run in order, so the failing rows find the session stored
        // for Bo and must leave its bytes unchanged.
        const std::string before = slurp(app->paths.sessionFile());
        auto r = call(*app, "discord_sign_in");
        browser.join();
        ASSERT_EQ(r.ok(), c.ok) << c.answer.dump();
        EXPECT_EQ(c.ok ? r->dump() : r.error(), c.result);
        if (c.ok) {
            EXPECT_EQ(slurp(app->paths.sessionFile()), "#Tarn-Wick launcher session - delete this file to sign out.\n" + c.stored);
        } else {
            EXPECT_EQ(slurp(app->paths.sessionFile()), before) << "a failure leaves the stored session alone";
        }
    }
}

// Being enabled takes the JSON value true; the string "true" is refused. A client id that is not a
// string, an empty redirect address or a null configuration gives the same message. A redirect
// address that is present but cannot be parsed gets its own error. For a failed status the
// server's error text is used if there is one, otherwise the status number.
TEST_F(DiscordSignIn, EndsBeforeTheBrowserWhenTheServerIsNotSetUp) {
    struct Case {
        int status;
        Json config;
        std::string error;
    } cases[] = {
        {200, {{"discord_client_id", "c"}, {"redirect_uri", "http://127.0.0.1:1/cb"}, {"oauth_enabled", "true"}},
         "Discord sign-in is not set up on the server yet."},
        {200, {{"discord_client_id", "c"}, {"redirect_uri", "http://127.0.0.1:1/cb"}, {"oauth_enabled", false}},
         "Discord sign-in is not set up on the server yet."},
        {200, {{"discord_client_id", 12}, {"redirect_uri", "http://127.0.0.1:1/cb"}, {"oauth_enabled", true}},
         "Discord sign-in is not set up on the server yet."},
        {200, {{"discord_client_id", "c"}, {"redirect_uri", ""}, {"oauth_enabled", true}},
         "Discord sign-in is not set up on the server yet."},
        {200, nullptr, "Discord sign-in is not set up on the server yet."},
        {200, {{"discord_client_id", "c"}, {"redirect_uri", "not a url"}, {"oauth_enabled", true}},
         "Bad redirect URI from the server."},
        {500, {{"error", "Config is broken."}}, "Config is broken."},
        {404, "", "The server returned 404."},
    };
    for (const auto& c : cases) {
        configStatus = c.status;
        config = c.config;
        auto r = call(*app, "discord_sign_in");
        ASSERT_FALSE(r.ok()) << c.config.dump();
        EXPECT_EQ(r.error(), c.error);
    }
    // Neither the browser nor the event was reached in any row, which is also why the loop has no
    // thread to join.
    EXPECT_EQ(opened, "");
    EXPECT_TRUE(events.all().empty());
}

TEST_F(DiscordSignIn, BrowserThatCannotOpenClosesTheListener) {
    // Replaces the fixture's browser, so no thread starts. The launcher must put its own words in
    // front of this text and send no signin-opened event.
    platform.open = [](const std::string&) -> Status { return fail("Could not start xdg-open: No such file or directory (os error 2)"); };
    auto r = call(*app, "discord_sign_in");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Couldn't open your browser: Could not start xdg-open: No such file or directory (os error 2)");
    EXPECT_TRUE(events.all().empty());
    // Binding the same port again would fail if the first listener were still open.
    auto again = RedirectListener::open(redirectUri);
    EXPECT_TRUE(again.ok()) << again.error();
}

TEST_F(DiscordSignIn, BusyPortAndSignOutCancelsTheWait) {
    script = {};  // a browser that never comes back
    // The reply callback holds a reference to this promise, so the test must wait for the first
    // attempt's answer before it leaves this scope.
    std::promise<Result<Json>> first;
    account_router().call(*app, "discord_sign_in", Json::object(), [&](Result<Json> r) { first.set_value(std::move(r)); });
    // The listener is bound before the browser is opened, so once this event arrives the port is
    // taken. Without the wait, the second attempt could get the port first.
    events.wait_for("signin-opened");

    // A second attempt meets the first one's listener.
    auto second = call(*app, "discord_sign_in");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "Couldn't listen for the Discord redirect on port " + std::to_string(port) + " (" +
                                  os_error_text(EADDRINUSE) + "). Is another launcher signing in?");

    auto t0 = std::chrono::steady_clock::now();
    // Signing out must end the pending attempt. The wait looks at the cancel flag between polls of
    // 100 ms, so the answer is due well within the second allowed below, against a deadline of 300
    // s.
    ASSERT_TRUE(call(*app, "sign_out").ok());
    auto r = first.get_future().get();
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Sign-in was cancelled.");
    EXPECT_LT(took, 1s) << "one poll, not the deadline";
    // Neither attempt received a code, so there must be no session on disk.
    EXPECT_FALSE(std::filesystem::exists(app->paths.sessionFile()));
    EXPECT_TRUE(RedirectListener::open(redirectUri).ok()) << "the listener is closed after a cancel";
}

// The injected clock lets the five-minute deadline run out without a real wait. Each part opens
// the same address again, so it also relies on the previous wait having closed its listener.
TEST(RedirectWait, DeadlineAndPollsOnTheInjectedClock) {
    const std::string uri = "http://127.0.0.1:" + std::to_string(free_port()) + "/cb";
    std::atomic<bool> cancel{false};

    FakeClock idle;
    idle.pause = 0ms;
    auto r = wait_for_redirect(RedirectListener::open(uri).value(), "s", cancel, idle);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Timed out waiting for Discord.");
    auto sleeps = idle.sleeps();
    for (auto d : sleeps) ASSERT_EQ(d, 100ms);
    // 3000 sleeps of 100 ms land exactly on the deadline, which is still in time; the next one
    // passes it.
    EXPECT_EQ(sleeps.size(), 3001u) << "300 s of 100 ms polls, then past the deadline";

    FakeClock cancelled;
    cancelled.onSleep = [&](size_t n) {
        // The flag goes up during the third sleep, so a fourth would mean that the wait polled
        // again before looking at it.
        if (n == 3) cancel = true;
    };
    r = wait_for_redirect(RedirectListener::open(uri).value(), "s", cancel, cancelled);
    EXPECT_EQ(r.error(), "Sign-in was cancelled.");
    EXPECT_EQ(cancelled.sleeps().size(), 3u) << "the flag is checked after every poll";

    FakeClock before;
    // The flag is still set from the part above, so this wait must stop before its first sleep.
    r = wait_for_redirect(RedirectListener::open(uri).value(), "s", cancel, before);
    EXPECT_EQ(r.error(), "Sign-in was cancelled.");
    EXPECT_TRUE(before.sleeps().empty());
}

TEST(RedirectWait, RequestsThatAreNotTheRedirectGet404AndAnEmptyRequestToo) {
    const int port = free_port();
    // The dot segments must be resolved when the address is parsed: /a/../cb becomes /cb, the path
    // a browser would request.
    const std::string uri = "http://localhost:" + std::to_string(port) + "/a/../cb";
    auto listener = RedirectListener::open(uri);
    ASSERT_TRUE(listener.ok()) << listener.error();
    EXPECT_EQ(listener->expected_path(), "/cb");
    std::atomic<bool> cancel{false};
    std::vector<std::string> answers;
    // Raw sockets send what an HTTP client would not, such as an empty request or a request line
    // with a wide space in it. The calls run one after another, so the answers keep the order of
    // the requests.
    std::thread browser([&] {
        auto raw = [&](const std::string& request) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            // MSG_NOSIGNAL turns a send to a closed connection into an error instead of a signal
            // that would end the test process. For the empty request, closing just the write side
            // tells the listener that nothing will come while its answer can still be read.
            if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            else ::shutdown(fd, SHUT_WR);
            std::string got;
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
            ::close(fd);
            // No lock is needed: this thread alone writes the list, and the test reads it after
            // the join.
            answers.push_back(got);
        };
        raw("");                                   // a connection that says nothing
        raw("GET /CB?code=x&state=s HTTP/1.1\r\n\r\n");  // paths compare byte for byte
        raw("GET /cb/?code=x&state=s HTTP/1.1\r\n\r\n");
        raw("GET\u3000/cb?code=x%2By+z&state=s HTTP/1.1\r\n\r\n");  // split at any Unicode white space
    });
    FakeClock clock;
    auto r = wait_for_redirect(std::move(*listener), "s", cancel, clock);
    browser.join();
    ASSERT_TRUE(r.ok()) << r.error();
    // The decoding turns %2B into a plus sign and the plain plus into a space, so x%2By+z arrives
    // as x+y z.
    EXPECT_EQ(*r, "x+y z");
    ASSERT_EQ(answers.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[i], "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answers[3], redirect_page("Signed in. You can close this tab and return to the launcher."));
}

// Port 80 may be in use or closed to ordinary users, so both outcomes pass. Either way the port
// must show as 80, in the listener or in the error text.
TEST(RedirectListenerOpen, NoPortMeansPort80OnLoopback) {
    auto l = RedirectListener::open("http://localhost/callback");
    if (l.ok()) {
        EXPECT_EQ(l->port(), 80);
        EXPECT_EQ(l->expected_path(), "/callback");
    } else {
        EXPECT_EQ(l.error().rfind("Couldn't listen for the Discord redirect on port 80 (", 0), 0u) << l.error();
    }
}

TEST(RedirectPage, ExactBytes) {
    // The length covers the body alone: 245 bytes of fixed markup and the 3 of "Hi.". Changing the
    // markup means changing this number too.
    EXPECT_EQ(redirect_page("Hi."),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 248\r\nConnection: close\r\n\r\n"
              "<!doctype html><meta charset=utf-8><title>Tarn-Wick</title><body style=\"background:#1a150f;"
              "color:#ffff00;font:16px sans-serif;display:flex;align-items:center;justify-content:center;"
              "height:100vh;margin:0;text-shadow:1px 1px 0 #000\"><p>Hi.</p></body>");
}

TEST(Pkce, LengthsAlphabetAndChallenge) {
    // The example pair published with the PKCE standard.
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    std::set<std::string> states;
    for (int i = 0; i < 50; ++i) {
        auto p = make_pkce();
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p->verifier.size(), 86u);
        EXPECT_EQ(p->challenge.size(), 43u);
        EXPECT_EQ(p->state.size(), 32u);
        EXPECT_EQ(p->challenge, code_challenge(p->verifier));
        // Plain base64 uses these three characters, and they have special meanings in a query. The
        // URL-safe form has none of them, so the values can go into the address as they are.
        for (const auto* s : {&p->verifier, &p->challenge, &p->state})
            EXPECT_EQ(s->find_first_of("+/="), std::string::npos) << *s;
        states.insert(p->state);
    }
    // A set drops duplicates, so 50 entries mean that no state came up twice.
    EXPECT_EQ(states.size(), 50u);
}

}  // namespace
}  // namespace tw
