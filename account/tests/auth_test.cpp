/*
 * Runs the account_auth command against a loopback game server and a temporary home folder. The
 * tests pin down which paths the command accepts, what it sends on, what comes back to the page
 * and what ends up in session.properties. A successful answer is split in two: the session token
 * goes to the file, and the rest goes to the page. A refused path or a failed answer must leave
 * the file as it was.
 */
#include "account/auth.h"

#include "support.h"

namespace tw {
namespace {

using namespace test;

TEST(AccountAuth, RefusesEveryOtherPathWithoutARequest) {
    LoopbackServer server;
    TempHome home;
    auto app = make_app(home.path(), server.base());
    // Each path misses an accepted one by a detail, such as a trailing slash, a capital letter, a
    // query or a host in front, so a prefix or case-blind match would fail here.
    for (std::string path : {"/auth/account/sign-in/", "/auth/account/delete", "/auth/logout", "/auth/account/Sign-in",
                             "/auth/account/sign-in?x=1", "auth/account/sign-in", "https://evil/auth/account/sign-in"}) {
        auto r = call(*app, "account_auth", {{"path", path}, {"body", Json::object()}});
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error(), "Not an account call.");
    }
    // The refusal has to come before any network traffic, so the server must have recorded nothing
    // after the whole loop.
    EXPECT_TRUE(server.seen().empty());
}

TEST(AccountAuth, StoresASessionTokenAndKeepsItFromThePage) {
    // A session is taken out of the answer and stored when it is a string; the number 12345 stays
    // in the answer and nothing is written. A missing or non-string username is stored as Player.
    // The 503 row carries a token, yet the status decides and the token is dropped.
    struct Case {
        std::string path, answer;
        int status;
        bool ok;
        std::string result;  // the page's answer, or the error text
        std::optional<std::string> stored;  // session.properties after the call
    } cases[] = {
        {"/auth/account/sign-in", R"({"twofa_required":true})", 200, true, R"({"twofa_required":true})", std::nullopt},
        {"/auth/account/sign-in", R"({"ok":1,"session":"tok-A","account":{"id":7,"username":"Ann"}})", 200, true,
         R"({"ok":1,"account":{"id":7,"username":"Ann"}})", "discord.avatar=\ndiscord.username=Ann\nsession=tok-A\n"},
        {"/auth/account/register", R"({"session":"tok-B"})", 201, true, R"({})",
         "discord.avatar=\ndiscord.username=Player\nsession=tok-B\n"},
        {"/auth/account/sign-in", R"({"session":"tok-C","account":{"username":42}})", 200, true,
         R"({"account":{"username":42}})", "discord.avatar=\ndiscord.username=Player\nsession=tok-C\n"},
        {"/auth/account/recover", R"({"session":12345,"done":true})", 200, true, R"({"session":12345,"done":true})", std::nullopt},
        {"/auth/account/sign-in", R"({"error":"Wrong name or password."})", 400, false, "Wrong name or password.", std::nullopt},
        {"/auth/account/sign-in", R"({"session":"tok-D"})", 503, false, "The server returned 503.", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new server and home for each row keep a file stored by one row from satisfying or
        // breaking the next.
        LoopbackServer server;
        server.http().Post(c.path, [&](const auto&, auto& res) {
            res.status = c.status;
            res.set_content(c.answer, "application/json");
        });
        TempHome home;
        auto app = make_app(home.path(), server.base());
        auto r = call(*app, "account_auth", {{"path", c.path}, {"body", {{"username", "ann"}, {"password", "pw"}}}});
        ASSERT_EQ(r.ok(), c.ok) << c.answer;
        EXPECT_EQ(c.ok ? r->dump() : r.error(), c.result);
        // Compared as text, so this also fixes the member order: username stays before password,
        // as the caller gave them.
        EXPECT_EQ(server.seen().back().body, R"({"username":"ann","password":"pw"})");
        if (c.stored) {
            EXPECT_EQ(slurp(app->paths.sessionFile()),
                      "#Tarn-Wick launcher session - delete this file to sign out.\n" + *c.stored);
        } else {
            EXPECT_FALSE(std::filesystem::exists(app->paths.sessionFile())) << c.answer;
        }
    }
}

TEST(AccountAuth, SendsTheCurrentTokenAndAFailureKeepsTheSession) {
    LoopbackServer server;
    server.http().Post("/auth/account/sign-in", [](const auto&, auto& res) {
        res.status = 400;
        res.set_content(R"({"error":"Bad code."})", "application/json");
    });
    TempHome home;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // app is made.
    std::ofstream(home.file("session.properties")) << "session=old\ndiscord.username=Ann\n";
    auto app = make_app(home.path(), server.base());
    auto r = call(*app, "account_auth", {{"path", "/auth/account/sign-in"}, {"body", nullptr}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Bad code.");
    EXPECT_EQ(server.seen().back().header("Authorization"), "Bearer old");
    // A null body travels as the JSON text null, not as an empty body.
    EXPECT_EQ(server.seen().back().body, "null");
    EXPECT_EQ((*call(*app, "session_get"))["signedIn"], true);
}

}  // namespace
}  // namespace tw
