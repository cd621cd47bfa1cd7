// The real executable in its headless mode against a loopback game server, with a stand-in
// system opener first on PATH that plays the browser with curl.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sstream>

#include "support.h"

extern char** environ;

namespace tw {
namespace {

using namespace test;

// One finished run of the launcher: its raw output, and the same output parsed line by line. The
// exit code stays -1 if the process did not end by itself, for instance when a signal killed it.
struct Invoked {
    int exit = -1;
    std::vector<Json> lines;
    std::string out;
};

// Each test starts the launcher as a child process with its own home folder. One loopback server
// plays both the game server and Discord, and a shell script plays the system opener.
class LauncherE2E : public ::testing::Test {
protected:
    void SetUp() override {
        port = free_port();
        redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
        // The handlers run after SetUp has returned, so they keep a copy of this helper instead of
        // a reference.
        auto json = [](httplib::Response& res, const Json& j) { res.set_content(j.dump(), "application/json"); };
        server.http().Get("/launcher/config", [this, json](const auto&, auto& res) {
            json(res, {{"discord_client_id", "cid"}, {"redirect_uri", redirectUri}, {"oauth_enabled", true}});
        });
        // Discord's authorisation page, reduced to its redirect.
        server.http().Get("/oauth2/authorize", [this](const httplib::Request& req, httplib::Response& res) {
            // With a wrong parameter there is no redirect, so the launcher never gets its code and
            // the sign-in cannot succeed.
            if (req.get_param_value("client_id") != "cid" || req.get_param_value("redirect_uri") != redirectUri ||
                req.get_param_value("code_challenge_method") != "S256") {
                res.status = 400;
                return;
            }
            res.set_redirect(redirectUri + "?code=e2e-code&state=" + req.get_param_value("state"));
        });
        server.http().Post("/auth/discord/exchange", [this, json](const httplib::Request& req, auto& res) {
            Json body = Json::parse(req.body);
            if (body["code"] != "e2e-code") res.status = 400;
            json(res, {{"session", discordToken}, {"discord", {{"id", "9"}, {"username", "Ann"}, {"avatar_url", "https://a/b.png"}}}});
        });
        server.http().Post("/auth/account/sign-in", [this, json](const auto&, auto& res) {
            json(res, {{"session", accountToken}, {"account", {{"username", "Bob"}}}});
        });
        server.http().Get("/launcher/news", [json](const auto&, auto& res) { json(res, Json::array({"hello"})); });
        server.http().Post("/auth/logout", [json](const auto&, auto& res) { json(res, Json::object()); });

        std::filesystem::create_directories(bin());
        std::ofstream opener(bin() + "/xdg-open");
        // The script's output is discarded so that it cannot land among the JSON lines the test
        // parses. The page is downloaded under a temporary name and then renamed, so page.html is
        // complete as soon as it exists.
        opener << "#!/bin/sh\n"
                  "# Plays the browser: the tab's favicon first, then the authorisation page and its redirect.\n"
                  "exec >/dev/null 2>&1\n"
                  "curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" << port << "/favicon.ico > '" << home.file("favicon.out") << "'\n"
                  "curl -s -L -o '" << home.file("page.tmp") << "' \"$1\"\n"
                  "mv '" << home.file("page.tmp") << "' '" << home.file("page.html") << "'\n";
        // Closing writes out the script and ends write access; Linux refuses to execute a file
        // that is still open for writing.
        opener.close();
        ::chmod((bin() + "/xdg-open").c_str(), 0755);
    }

    std::string bin() const { return home.file("bin"); }
    std::string launcherHome() const { return home.file("launcher"); }

    Invoked invoke(const std::string& command, const Json& args = Json::object(), const std::string& path = "") {
        // This is the child's whole environment, so settings from the developer's own session
        // cannot leak into the run.
        std::vector<std::string> env = {"HOME=" + home.path(), "TARNWICK_HOME=" + launcherHome(),
                                        "TARNWICK_API=" + server.base(), "TARNWICK_DISCORDORIGIN=" + server.base(),
                                        "PATH=" + (path.empty() ? bin() + ":" + std::getenv("PATH") : path)};
        std::vector<std::string> argv = {TARNWICK_LAUNCHER, "--invoke", command, args.dump()};
        // The spawn call takes arrays of pointers ending in null. They point into the strings
        // above, which must stay unchanged until the child has started.
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : env) e.push_back(s.data());
        e.push_back(nullptr);

        int fds[2];
        // Close-on-exec keeps the pipe's own descriptors out of the launcher. The copy made as
        // descriptor 1 does not inherit that flag, so the child keeps it as standard output.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        pid_t pid;
        EXPECT_EQ(posix_spawn(&pid, TARNWICK_LAUNCHER, &fa, nullptr, a.data(), e.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        // The parent's write end is closed by now; otherwise the read loop would never see the end
        // of the output. Reading comes before waiting because a child that fills the pipe would
        // block and never exit.
        Invoked r;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) r.lines.push_back(Json::parse(line));
        return r;
    }

    LoopbackServer server;
    TempHome home;
    int port = 0;
    std::string redirectUri;
    const std::string accountToken = "e2e-acct-token-5d1", discordToken = "e2e-disc-token-8e2";
};

TEST_F(LauncherE2E, DiscordSignInWithTheSystemOpener) {
    Invoked r = invoke("discord_sign_in");
    ASSERT_EQ(r.exit, 0) << r.out;
    // The event comes first and the result last, each on its own line.
    ASSERT_EQ(r.lines.size(), 2u) << r.out;
    EXPECT_EQ(r.lines[0]["event"], "signin-opened");
    const std::string url = r.lines[0]["payload"];
    EXPECT_EQ(url.rfind(server.base() + "/oauth2/authorize?client_id=cid&response_type=code&scope=identify&redirect_uri=", 0), 0u) << url;
    EXPECT_EQ(r.lines[1].dump(), R"({"result":{"id":"9","username":"Ann","avatar_url":"https://a/b.png"}})");
    // The result is built from the Discord details, and the token must appear nowhere in what the
    // launcher prints.
    EXPECT_EQ(r.out.find(discordToken), std::string::npos);

    const std::string file = launcherHome() + "/session.properties";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file holds the token, so its owner alone may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(slurp(file).find("session=" + discordToken + "\n"), std::string::npos);

    // The browser's tab: the favicon was refused, the redirect answered with the signed-in page.
    // The stand-in may still be finishing its write when the launcher exits.
    for (int i = 0; i < 200 && !std::filesystem::exists(home.file("page.html")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 200 times 10 ms, about 2 s. If the page never arrives, this
    // check fails.
    EXPECT_NE(slurp(home.file("page.html")).find("Signed in. You can close this tab and return to the launcher."), std::string::npos);
    // The script writes this file before it fetches the page, so it needs no wait of its own.
    EXPECT_EQ(slurp(home.file("favicon.out")), "404");
}

// Every invoke is a separate process, so the session can pass from one to the next only through
// the launcher's home folder.
TEST_F(LauncherE2E, AccountSessionFromSignInToSignOut) {
    Invoked in = invoke("account_auth", {{"path", "/auth/account/sign-in"}, {"body", {{"username", "bob"}, {"password", "pw"}}}});
    ASSERT_EQ(in.exit, 0) << in.out;
    EXPECT_EQ(in.out, "{\"result\":{\"account\":{\"username\":\"Bob\"}}}\n");

    Invoked get = invoke("session_get");
    EXPECT_EQ(get.out, "{\"result\":{\"signedIn\":true,\"username\":\"Bob\",\"avatarUrl\":\"\",\"lastProfile\":null}}\n");

    Invoked news = invoke("api_request", {{"method", "GET"}, {"path", "/launcher/news"}, {"body", nullptr}});
    // The server's answer is passed on as text inside a string, so its quotes are escaped and it
    // is not nested as JSON.
    EXPECT_EQ(news.out, "{\"result\":{\"status\":200,\"body\":\"[\\\"hello\\\"]\"}}\n");
    EXPECT_EQ(server.seen().back().header("Authorization"), "Bearer " + accountToken);

    // A line break in the path would end the request line and let the rest through as a header of
    // its own, so the command must refuse the path.
    Invoked bad = invoke("api_request", {{"method", "GET"}, {"path", "/launcher/news\r\nX-Evil: 1"}, {"body", nullptr}});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_EQ(bad.out, "{\"error\":\"bad path\"}\n");

    Invoked out = invoke("sign_out");
    EXPECT_EQ(out.out, "{\"result\":null}\n");
    // Signing out has two effects to check: the server is told, and the stored session is deleted.
    EXPECT_EQ(server.seen().back().path, "/auth/logout");
    EXPECT_FALSE(std::filesystem::exists(launcherHome() + "/session.properties"));

    for (const Invoked* r : {&in, &get, &news, &bad, &out}) EXPECT_EQ(r->out.find(accountToken), std::string::npos) << r->out;
}

TEST_F(LauncherE2E, NoSystemOpenerEndsTheSignIn) {
    // The fixture does not create this folder, so the search for xdg-open finds nothing. The
    // launcher itself still starts because the spawn call is given its path and does not search
    // PATH.
    Invoked r = invoke("discord_sign_in", Json::object(), home.file("empty-bin"));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out,
              "{\"error\":\"Couldn't open your browser: Could not start xdg-open: No such file or directory (os error 2)\"}\n");
}

}  // namespace
}  // namespace tw
