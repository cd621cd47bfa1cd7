/*
 * Exercises the sign-in state from both ends: the session.properties file in a temporary home and
 * the commands that read or change it. Where a test seeds the file, it does so before make_app,
 * because make_app loads the session once and later commands work from the loaded state. Results
 * are then checked through the JSON of session_get, the exact text of the file, or its permission
 * bits. The sign_out tests add a loopback server to see what is sent, or a dead address to show
 * that the server is not needed.
 */
#include "account/session.h"

#include <sys/stat.h>

#include "account/discord.h"
#include "support.h"

namespace tw {
namespace {

using namespace test;

// Compared byte for byte together with the keys, so a change to the header that is written must be
// made here too.
constexpr const char* kHeaderLine = "#Tarn-Wick launcher session - delete this file to sign out.\n";

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
    // with 0600 also fails if one of those is set.
    return st.st_mode & 07777;
}

TEST(SessionGet, ReportsWhatTheFileHolds) {
    struct Case {
        // nullopt means that no file is written at all.
        std::optional<std::string> file;
        std::string view;
    } cases[] = {
        {std::nullopt, R"({"signedIn":false,"username":null,"avatarUrl":null,"lastProfile":null})"},
        {"session=\n", R"({"signedIn":true,"username":null,"avatarUrl":null,"lastProfile":null})"},
        {"session=t\ndiscord.username=Ann\ndiscord.avatar=https\\://x/a.png\nprofile=alt\n",
         R"({"signedIn":true,"username":"Ann","avatarUrl":"https://x/a.png","lastProfile":"alt"})"},
        {"discord.username=Ann\ndiscord.avatar=\n", R"({"signedIn":false,"username":"Ann","avatarUrl":"","lastProfile":null})"},
    };
    for (const auto& c : cases) {
        TempHome home;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before make_app reads it.
        if (c.file) std::ofstream(home.file("session.properties")) << *c.file;
        auto app = make_app(home.path(), "http://127.0.0.1:9");
        auto r = call(*app, "session_get");
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->dump(), c.view);
    }
}

TEST(SessionLastProfile, WritesOnlyTheProfileWhileSignedOutOwnerOnly) {
    TempHome home;
    // Neither folder exists yet, so the write has to create both.
    auto app = make_app(home.path() + "/nested/home", "http://127.0.0.1:9");
    ::umask(022);
    ASSERT_TRUE(call(*app, "session_last_profile", {{"name", "Main = one"}}).ok());
    const std::string file = app->paths.sessionFile();
    // "=" inside a value is escaped and spaces are left alone; session_get below still returns the
    // name unescaped.
    EXPECT_EQ(slurp(file), std::string(kHeaderLine) + "profile=Main \\= one\n");
    // Under umask 022 an ordinary 0666 creation would give 0644, so 0600 has to come from the
    // writer itself.
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(call(*app, "session_get")->dump(), R"({"signedIn":false,"username":null,"avatarUrl":null,"lastProfile":"Main = one"})");
}

TEST(SaveSession, NarrowsAnOlderWiderFileAndCreatesNewOnesOwnerOnly) {
    TempHome home;
    const std::string file = home.file("session.properties");
    // A first write under a permissive umask is still owner-only.
    mode_t old = ::umask(0);
    save_session(file, {{"session", "t"}});
    EXPECT_EQ(mode_of(file), 0600u);
    ::chmod(file.c_str(), 0644);
    // The file now exists with 0644, so a mode given only at creation would not narrow it. The
    // umask stays 0 until this save is done.
    save_session(file, {{"session", "t2"}});
    ::umask(old);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(slurp(file), std::string(kHeaderLine) + "session=t2\n");
}

TEST(SaveSession, FailureLeavesTheMapInMemory) {
    TempHome home;
    // A regular file in place of the folder makes the write fail even for root, which permission
    // bits would not stop.
    std::ofstream(home.file("blocker")) << "a file where the home folder should be";
    auto app = make_app(home.file("blocker"), "http://127.0.0.1:9");
    SessionStore(*app).record_session("tok", "Ann", std::nullopt);
    EXPECT_EQ(call(*app, "session_get")->dump(), R"({"signedIn":true,"username":"Ann","avatarUrl":"","lastProfile":null})");
    // The command reports success although nothing can be stored.
    EXPECT_TRUE(call(*app, "session_last_profile", {{"name", "x"}}).ok());
}

TEST(RecordSession, ReplacesTheSignInAndKeepsOtherKeys) {
    TempHome home;
    std::ofstream(home.file("session.properties")) << "session=old\ndiscord.avatar=https\\://a\nprofile=p\nfuture.key=v\n";
    auto app = make_app(home.path(), "http://127.0.0.1:9");
    SessionStore(*app).record_session("new", "Bob", std::nullopt);
    // The absent avatar overwrites the old one with an empty value instead of keeping it, the
    // unknown future.key survives, and the keys come out in sorted order.
    EXPECT_EQ(slurp(app->paths.sessionFile()),
              std::string(kHeaderLine) + "discord.avatar=\ndiscord.username=Bob\nfuture.key=v\nprofile=p\nsession=new\n");
}

TEST(SignOut, TellsTheServerThenForgetsEverything) {
    LoopbackServer server;
    // An error status from the server must not keep the player signed in.
    server.http().Post("/auth/logout", [](const auto&, auto& res) { res.status = 500; });
    TempHome home;
    std::ofstream(home.file("session.properties")) << "session=tok\ndiscord.username=Ann\nprofile=p\n";
    auto app = make_app(home.path(), server.base());
    ASSERT_TRUE(call(*app, "sign_out").ok());
    // Fatal on purpose, since the next line indexes the first request.
    ASSERT_EQ(server.seen().size(), 1u);
    SeenRequest s = server.seen()[0];
    EXPECT_EQ(s.method + " " + s.path + " " + s.body, "POST /auth/logout {}");
    EXPECT_EQ(s.header("Authorization"), "Bearer tok");
    EXPECT_EQ(s.header("Content-Type"), "application/json");
    EXPECT_FALSE(std::filesystem::exists(app->paths.sessionFile()));
    // The remembered profile goes too, not just the token.
    EXPECT_EQ(call(*app, "session_get")->dump(), R"({"signedIn":false,"username":null,"avatarUrl":null,"lastProfile":null})");
    EXPECT_TRUE(discord_cancel(*app));
}

TEST(SignOut, WhileSignedOutSendsNothingAndStillDeletesTheFile) {
    LoopbackServer server;
    TempHome home;
    std::ofstream(home.file("session.properties")) << "profile=p\n";
    auto app = make_app(home.path(), server.base());
    ASSERT_TRUE(call(*app, "sign_out").ok());
    // Without a token there is nothing to revoke, so no request is made.
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(std::filesystem::exists(app->paths.sessionFile()));
    ASSERT_TRUE(call(*app, "sign_out").ok()) << "no file to delete is fine";
}

TEST(SignOut, SucceedsWithoutTheServer) {
    TempHome home;
    RawServer silent;
    // The first server completes the handshake but never answers, so the request has to time out;
    // the second address has no listener and refuses at once.
    for (std::string base : {silent.base(), "http://127.0.0.1:" + std::to_string(free_port())}) {
        // Written anew in each round, because the previous sign_out deleted it.
        std::ofstream(home.file("session.properties")) << "session=tok\n";
        // 200 ms in place of the default 3000 keeps the silent round short.
        auto app = make_app(home.path(), base, std::chrono::milliseconds(200));
        ASSERT_TRUE(call(*app, "sign_out").ok());
        EXPECT_FALSE(std::filesystem::exists(app->paths.sessionFile()));
        EXPECT_EQ((*call(*app, "session_get"))["signedIn"], false);
    }
}

}  // namespace
}  // namespace tw
