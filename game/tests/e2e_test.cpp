// play through the launcher executable (--invoke play --follow) with the demo client on a real
// JVM, against an update host and a game server stand-in on loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/testing/run_process.h"
#include "install/tests/support.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace tw::test;
using Json = nlohmann::json;

// Starts the launcher executable as a child process and judges each launch by three things: the
// JSON lines it prints, the client.log in its home folder, and the requests that reach a loopback
// server. The Play fixture serves the manifest, the client jar and the launch token. Its play()
// builds the arguments and hands them to launcher(), which parses the output into a LaunchRun.
// Launches within one test share the home folder, so a later one finds the files an earlier one
// left. The server's handlers and the test body share the token and the recorded requests, which
// is why both take the mutex.
struct LaunchRun {
    std::vector<Json> lines;
    std::string raw;  // everything the launcher printed
    int code = -1;
    // Keeps the order of printing and any repeats. The answer line has no "event" key, so the
    // default "" skips it instead of throwing.
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.value("event", "") == "progress") out.push_back(l["payload"]["phase"]);
        return out;
    }
    Json client_exit() const {
        for (auto& l : lines)
            if (l.value("event", "") == "client-exit") return l["payload"];
        return "<none>";
    }
    // Tests for the key and not its value, because a successful play answers {"result":null}. A
    // plain null from here means that no answer line was printed.
    Json answer() const {
        for (auto& l : lines)
            if (l.contains("result") || l.contains("error")) return l;
        return nullptr;
    }
};

// The process whose command line runs exactly this jar, once it shows up.
pid_t find_client(const std::string& jar) {
    // 400 tries with 50 ms between them wait at least 20 s for the client before giving up with
    // -1.
    for (int tries = 0; tries < 400; ++tries) {
        for (auto& e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            // Process folders in /proc have names made of digits only; this also keeps std::stoi
            // below from throwing.
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(e.path() / "cmdline");
            // The arguments in cmdline are separated by NUL bytes, so the file is read whole as
            // bytes. A process that ended in the meantime gives an empty text, which doesn't
            // match.
            std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The NULs are added as characters because a string literal would be cut at the first
            // one. The NUL after the path stops a longer path with the same beginning from
            // matching.
            if (cmd.find(std::string("-jar") + '\0' + jar + '\0') != std::string::npos) return std::stoi(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Runs the launcher with exactly `env`, at most 60 s, and collects its output lines.
// `during` runs on its own thread while the launcher does. `stdinClosed` starts it with
// standard input closed, as some desktop starters do.
LaunchRun launcher(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   std::function<void()> during = {}, bool stdinClosed = false) {
    // These are arguments for /usr/bin/timeout: the limit in seconds, then the program. When the
    // limit is hit, timeout exits with 124, so a hanging launcher shows up as a code other than 0.
    std::vector<std::string> all = {"60", TARNWICK_LAUNCHER};
    // The word "sh" becomes $0, so "$@" starts at "60". 0<&- closes standard input, and exec puts
    // timeout in the shell's place, so its exit code comes back unchanged.
    if (stdinClosed) all = {"-c", "exec /usr/bin/timeout \"$@\" 0<&-", "sh", "60", TARNWICK_LAUNCHER};
    all.insert(all.end(), args.begin(), args.end());
    std::map<std::string, std::string> envMap;
    // Splits at the first '=' only: JAVA_TOOL_OPTIONS=-Dold.opt=1 gives the value -Dold.opt=1.
    // When a name occurs twice, the later entry wins.
    for (const auto& e : env) envMap[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
    std::thread side;
    // Must start before run_process, which comes back only with the launcher's exit code. An empty
    // function tests false and starts no thread.
    if (during) side = std::thread(during);
    ProcessResult p = run_process(stdinClosed ? "/bin/sh" : "/usr/bin/timeout", all, envMap);
    // The callback may refer to the caller's locals, so it has to finish before this returns.
    // Destroying a thread that is still joinable would end the test program.
    if (side.joinable()) side.join();
    LaunchRun r;
    r.raw = p.out;
    r.code = p.exitCode;
    std::istringstream in(r.raw);
    // Each non-empty line must be JSON: Json::parse throws on anything else, which fails the test.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) r.lines.push_back(Json::parse(line));
    return r;
}

// Returns the rest of each matching line, in order. rfind with position 0 matches at the start of
// the line only. A longer prefix cuts more away: "env: " leaves NAME=value, while "env: NAME="
// leaves the value alone.
std::vector<std::string> with_prefix(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// GoogleTest builds a new fixture for each test, so each one begins with empty folders, no
// installed client and no recorded requests.
class Play : public ::testing::Test {
protected:
    // A text distinctive enough that finding it in the output or the log can only mean that the
    // token itself got there.
    static constexpr const char* kToken = "Tok3n-VALUE-never-shown-xyz";

    void SetUp() override {
        jar = read_text(DEMO_JAR);
        // The digest is taken from the same bytes that /client.jar serves, so a complete download
        // passes the check. server.url() is called when a request comes in, which is after
        // start().
        server.http().Get("/version.properties", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("version=1.0.0\nurl=" + server.url("/client.jar") + "\nsha256=" + sha256_hex(jar) + "\n",
                            "text/plain");
        });
        server.http().Get("/client.jar", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(jar, "application/java-archive");
        });
        // Runs on a server thread. The name it answers differs from the "Ada" of the requests, so
        // a test can tell which of the two the launcher used.
        server.http().Post("/auth/launch-token", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu);
            bodies.push_back(req.body);
            authorizations.push_back(req.get_header_value("Authorization"));
            res.set_content(Json{{"token", token}, {"account_id", 77}, {"display_name", "ServerAda"}}.dump(),
                            "application/json");
        });
        server.start();
        // The session that the launcher sends on as "Bearer sess-1" when it asks for a launch
        // token.
        write_text(home.path() + "/session.properties", "session=sess-1\n");
    }

    // Runs one launch to its end. An empty `manifest` means the fixture's own server; a test
    // passes another address to play offline. The exit code is left to the caller, but the search
    // for a leaked token is made on each call.
    LaunchRun play(const Json& req, std::vector<std::string> extraEnv = {}, std::vector<std::string> extraArgs = {},
             std::string manifest = "", std::function<void()> during = {}) {
        std::vector<std::string> args = {"--invoke", "play", Json{{"req", req}}.dump(), "--follow",
                                         "-Dtarnwick.manifest=" + (manifest.empty() ? server.url("/version.properties") : manifest),
                                         "-Dtarnwick.api=" + server.url(""), "-Dtarnwick.home=" + home.path(),
                                         "-Dtarnwick.java=" + std::string(JAVA_BIN)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<std::string> env = {"HOME=" + user.path(), "PATH=/usr/bin:/bin"};
        // Appended last, so that an entry given by a test replaces HOME or PATH here.
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        LaunchRun r = launcher(args, env, during, stdinClosed);
        EXPECT_EQ(r.raw.find(kToken), std::string::npos) << "the launch token leaked into the launcher's output";
        return r;
    }
    // Reads the file anew on each call. A launch replaces the log of the one before, so read it
    // before the next play().
    std::string log() { return read_text(home.path() + "/client.log"); }

    // Set it before play(), which passes it on to launcher().
    bool stdinClosed = false;
    TempDir home, user;
    LoopbackServer server;
    std::string jar;
    std::mutex mu;  // guards the three below
    // What the server answers next; a test may swap it between launches, for example for a blank
    // one.
    std::string token = kToken;
    std::vector<std::string> bodies, authorizations;
};

TEST_F(Play, TokenLaunchHandsOverArgumentsEnvironmentAndBridge) {
    // Values other than the defaults, so that they can be followed into the arguments: 3072 must
    // appear both in -Xmx3072m and in -Dtarnwick.memory=3072.
    write_text(home.path() + "/launcher-v2-settings.json", R"({"memoryMb":3072,"look":"634","graphics":"hd"})");
    LaunchRun r = play({{"displayName", "Ada"}, {"deviceTrust", "dt-9"}}, {"JAVA_TOOL_OPTIONS=-Dold.opt=1"},
                 {"-Dtarnwick.truststore=/tmp/trust store.jks", "-Dtarnwick.truststorepassword=pw"});
    ASSERT_EQ(r.code, 0) << r.raw;
    EXPECT_EQ(r.answer(), Json({{"result", nullptr}}));
    EXPECT_EQ(r.client_exit(), 0);
    auto phases = r.phases();
    // Only the first phase and the last four are fixed. How many progress lines come between them
    // is left open.
    ASSERT_GE(phases.size(), 5u);
    EXPECT_EQ(phases.front(), "manifest");
    EXPECT_EQ(std::vector<std::string>(phases.end() - 4, phases.end()),
              (std::vector<std::string>{"verify", "token", "launch", "done"}));

    const std::string text = log();
    EXPECT_EQ(text.find(kToken), std::string::npos);
    // The demo client logs the length of a secret instead of its text. The token has 27
    // characters, so the log must read <length 27>.
    const std::string tokenLen = std::to_string(std::string(kToken).size());
    auto argv = with_prefix(text, "argv: ");
    ASSERT_FALSE(argv.empty()) << text;
    EXPECT_EQ(argv, (std::vector<std::string>{"-Xmx3072m", "-Xss2m", "-Djna.nosys=true",
                                              "-Dtarnwick.launchtoken=<length " + tokenLen + ">",
                                              "-Dtarnwick.displayname=Ada", "-Dtarnwick.hollismode=true",
                                              "-Dtarnwick.graphics=hd", "-Dtarnwick.memory=3072", "-Dtarnwick.look=634",
                                              "-jar", fs::absolute(home.path() + "/dudadod-client.jar").string()}))
        << text;
    auto env = with_prefix(text, "env: ");
    // The bridge's address isn't known beforehand, so the expected line takes it from the log
    // itself, and its form is checked separately below. The last entry shows the truststore
    // options added after the inherited ones, with quotes around the path because it contains a
    // space.
    EXPECT_EQ(env, (std::vector<std::string>{
                       "HL_SESSION_ID <length " + tokenLen + ">", "HL_CHARACTER_ID=77", "HL_DISPLAY_NAME=Ada",
                       "HL_ACCESS_TOKEN <length 0>", "HL_REFRESH_TOKEN <length 0>",
                       "TARNWICK_LAUNCHER_BRIDGE=" + with_prefix(text, "env: TARNWICK_LAUNCHER_BRIDGE=").at(0),
                       "TARNWICK_LAUNCHER_SECRET <length 48>",
                       "JAVA_TOOL_OPTIONS=-Dold.opt=1 -Djavax.net.ssl.trustStore=\"/tmp/trust store.jks\" "
                       "-Djavax.net.ssl.trustStorePassword=pw"}))
        << text;
    EXPECT_EQ(with_prefix(text, "env: TARNWICK_LAUNCHER_BRIDGE=").at(0).rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(with_prefix(text, "cwd: "), std::vector<std::string>{home.path()});
    // The client's own call through the bridge: the play context's name wins over the server's.
    EXPECT_EQ(with_prefix(text, "bridge: "),
              std::vector<std::string>{"account_id=77 display_name=Ada token-length=" + tokenLen});
    std::lock_guard lock(mu);
    ASSERT_EQ(bodies.size(), 2u);  // play's request, then the bridge's
    EXPECT_EQ(bodies[0], R"({"device_trust":"dt-9"})");
    EXPECT_EQ(bodies[1], R"({"device_trust":"dt-9"})");
    // The Authorization header carries the session from session.properties.
    EXPECT_EQ(authorizations[0], "Bearer sess-1");
}

// Regression: the client inherited every descriptor without close-on-exec, among them the
// shared HTTP client's keep-alive socket to the game server.
TEST_F(Play, TheClientGetsOnlyTheStandardDescriptors) {
    const std::string marker = home.path() + "/inherited-marker";
    int held = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0600);  // no close-on-exec: the launcher inherits it
    // A number below 3 would be a standard descriptor, which the client is meant to have, and the
    // test would prove nothing.
    ASSERT_GE(held, 3);
    LaunchRun r = play({{"displayName", "Ada"}});
    ::close(held);
    ASSERT_EQ(r.code, 0) << r.raw;
    const std::string text = log();
    auto fds = with_prefix(text, "fd: ");
    // Standard input, output and error must be listed. Without this check an empty list would pass
    // the loop below.
    ASSERT_GE(fds.size(), 3u) << text;
    for (const auto& fd : fds) {
        EXPECT_EQ(fd.find(marker), std::string::npos) << fd;
        // Linux shows an open socket as a link to "socket:[inode]".
        EXPECT_EQ(fd.find("socket:"), std::string::npos) << fd;
    }
    std::lock_guard lock(mu);
    // One request from play and one from the bridge. With fewer, there may have been no connection
    // to inherit, and the socket check would be empty.
    EXPECT_EQ(bodies.size(), 2u) << "the launcher held a connection to the server before the launch";
}

// Regression: started with standard input closed, the launcher opened client.log as descriptor
// 0, and the client's set-up put /dev/null there and copied it to standard output, so only the
// client's error output reached the log.
TEST_F(Play, TheClientsOutputReachesTheLogWhenStandardInputWasClosed) {
    stdinClosed = true;
    LaunchRun r = play({{"displayName", "Ada"}, {"passwordLogin", true}});
    ASSERT_EQ(r.code, 0) << r.raw;
    EXPECT_EQ(r.client_exit(), 0) << r.raw;
    const std::string text = log();
    EXPECT_EQ(with_prefix(text, "demo-client: started").size(), 1u) << text;
    EXPECT_EQ(with_prefix(text, "exit: "), std::vector<std::string>{"0"}) << text;
    auto fds = with_prefix(text, "fd: ");
    // Descriptor 0 has to be /dev/null even though the launcher was started without one.
    EXPECT_NE(std::find(fds.begin(), fds.end(), "0 -> /dev/null"), fds.end()) << text;
}

// Two ways to a launch without a token: a password login, which doesn't ask the server at all, and
// a server that answers with blanks only. Both must give the same command line and environment,
// with the token, name and bridge entries gone.
TEST_F(Play, PasswordLoginAndBlankTokenGoWithoutTokenThings) {
    struct Case {
        Json req;
        std::string serverToken;
        // Expected number of requests for a launch token.
        size_t requests;
        std::string exitEnv;
        Json exitCode;
    } cases[] = {
        {{{"displayName", "Ada"}, {"passwordLogin", true}}, kToken, 0, "TARNWICK_DEMO_EXIT=1", 1},
        {{{"displayName", "Ada"}, {"deviceTrust", ""}}, "   ", 1, "TARNWICK_DEMO_EXIT=0", 0},
    };
    for (const auto& c : cases) {
        {
            // Both cases run in the same fixture, so the requests of the first must not count for
            // the second.
            std::lock_guard lock(mu);
            bodies.clear();
            token = c.serverToken;
        }
        // The stale values sit in the launcher's own environment, so the client would inherit them
        // unless they are removed. JAVA_TOOL_OPTIONS must survive as it is, because no truststore
        // is given here.
        LaunchRun r = play(c.req, {c.exitEnv, "HL_SESSION_ID=stale", "TARNWICK_LAUNCHER_SECRET=stale", "JAVA_TOOL_OPTIONS=-Dkeep=1"});
        // The launcher ends with 0 even in the case where the client ends with 1; the client's
        // code travels in the client-exit event.
        ASSERT_EQ(r.code, 0) << r.raw;
        EXPECT_EQ(r.client_exit(), c.exitCode);
        const std::string text = log();
        // client.log holds this launch only.
        EXPECT_EQ(with_prefix(text, "demo-client: started").size(), 1u);
        auto argv = with_prefix(text, "argv: ");
        ASSERT_FALSE(argv.empty()) << text;
        // No settings file was written, so these are the defaults. The display name is missing
        // although the request has one.
        EXPECT_EQ(argv, (std::vector<std::string>{"-Xmx2048m", "-Xss2m", "-Djna.nosys=true", "-Dtarnwick.graphics=hd",
                                                  "-Dtarnwick.memory=2048", "-jar",
                                                  fs::absolute(home.path() + "/dudadod-client.jar").string()}));
        EXPECT_EQ(with_prefix(text, "env: "),
                  (std::vector<std::string>{"HL_SESSION_ID unset", "HL_CHARACTER_ID unset", "HL_DISPLAY_NAME unset",
                                            "HL_ACCESS_TOKEN unset", "HL_REFRESH_TOKEN unset",
                                            "TARNWICK_LAUNCHER_BRIDGE unset", "TARNWICK_LAUNCHER_SECRET unset",
                                            "JAVA_TOOL_OPTIONS=-Dkeep=1"}));
        auto phases = r.phases();
        // The phase is reported only when a token is asked for.
        EXPECT_EQ(std::count(phases.begin(), phases.end(), "token"), c.requests ? 1 : 0);
        std::lock_guard lock(mu);
        EXPECT_EQ(bodies.size(), c.requests);
        if (c.requests) {
            // An empty deviceTrust is left out of the body instead of being sent as "".
            EXPECT_EQ(bodies[0], "{}");
        }
    }
}

TEST_F(Play, OfflinePlaysAnIntactClientRefusesADamagedOneAndOnlineFetchesItAgain) {
    // This online launch installs the client that the later steps use, damage and repair.
    LaunchRun first = play({{"displayName", "Ada"}, {"passwordLogin", true}});
    ASSERT_EQ(first.code, 0) << first.raw;
    // Nothing is expected to listen on this port, so fetching the manifest fails.
    const std::string dead = "http://127.0.0.1:9/version.properties";

    LaunchRun offline = play({{"displayName", "Ada"}, {"passwordLogin", true}}, {}, {}, dead);
    ASSERT_EQ(offline.code, 0) << offline.raw;
    EXPECT_EQ(offline.client_exit(), 0);
    // The whole list is compared: there is no download, and the installed file is still verified.
    EXPECT_EQ(offline.phases(), (std::vector<std::string>{"manifest", "verify", "launch", "done"}));

    // One extra byte changes the digest. The temporary stream closes at the end of the statement,
    // so the byte is on disk before the next launch.
    std::ofstream(home.path() + "/dudadod-client.jar", std::ios::app) << "x";
    LaunchRun damaged = launcher({"--invoke", "play", R"({"req":{"displayName":"Ada","passwordLogin":true}})",
                            "-Dtarnwick.manifest=" + dead, "-Dtarnwick.api=" + server.url(""),
                            "-Dtarnwick.home=" + home.path(), "-Dtarnwick.java=" + std::string(JAVA_BIN)},
                           {"HOME=" + user.path(), "PATH=/usr/bin:/bin"});
    EXPECT_EQ(damaged.answer(), Json({{"error", "The client files are damaged and the update server is unreachable."}}));
    // Verification ends the launch, so "launch" must not appear.
    EXPECT_EQ(damaged.phases(), (std::vector<std::string>{"manifest", "verify", "error"}));

    // Online, the damaged client is fetched again before the game starts.
    LaunchRun repaired = play({{"displayName", "Ada"}, {"passwordLogin", true}});
    ASSERT_EQ(repaired.code, 0) << repaired.raw;
    EXPECT_EQ(repaired.client_exit(), 0) << repaired.raw;
    auto phases = repaired.phases();
    EXPECT_NE(std::find(phases.begin(), phases.end(), "download"), phases.end()) << repaired.raw;
    // The file must match byte for byte, which shows that the appended "x" is gone.
    EXPECT_EQ(read_text(home.path() + "/dudadod-client.jar"), jar);
}

TEST_F(Play, ClientEndedBySignalGivesNull) {
    // The launcher passes the jar by its absolute path, and find_client compares the whole path.
    std::string jarPath = fs::absolute(home.path() + "/dudadod-client.jar").string();
    // The delay keeps the client alive long enough to be found and killed. It matches the
    // launcher's own limit of 60 s, so a kill that doesn't happen can't pass as a normal exit.
    LaunchRun r = play({{"displayName", "Ada"}, {"passwordLogin", true}}, {"TARNWICK_DEMO_DELAY_MS=60000"}, {}, "",
                       [&] {
                           pid_t pid = find_client(jarPath);
                           // Needed before the kill: find_client gives -1 on failure, and kill(-1,
                           // ...) signals every process this user may signal. ASSERT returns from
                           // the lambda only, not from the test.
                           ASSERT_GT(pid, 0);
                           ::kill(pid, SIGKILL);
                       });
    ASSERT_EQ(r.code, 0) << r.raw;
    EXPECT_TRUE(r.client_exit().is_null()) << r.raw;
}

// Regression: this text used the bare system message where every other one adds "(os error N)".
TEST_F(Play, AJavaThatCannotRunFailsWithTheSystemsMessage) {
    // The file exists but has no execute permission, so starting it fails with EACCES, which is 13
    // on Linux.
    write_text(home.path() + "/not-executable-java", "#!/bin/sh\n");
    LaunchRun r = launcher({"--invoke", "play", R"({"req":{"displayName":"Ada","passwordLogin":true}})",
                            "-Dtarnwick.manifest=" + server.url("/version.properties"), "-Dtarnwick.api=" + server.url(""),
                            "-Dtarnwick.home=" + home.path(), "-Dtarnwick.java=" + home.path() + "/not-executable-java"},
                           {"HOME=" + user.path(), "PATH=/usr/bin:/bin"});
    EXPECT_EQ(r.answer(), Json({{"error", "Couldn't launch: Permission denied (os error 13)"}})) << r.raw;
}

TEST_F(Play, MissingRuntimeFails) {
    // Neither place leads to a Java: the configured path doesn't exist, and PATH names a missing
    // folder.
    LaunchRun r = launcher({"--invoke", "play", R"({"req":{"displayName":"Ada"}})",
                      "-Dtarnwick.manifest=" + server.url("/version.properties"), "-Dtarnwick.api=" + server.url(""),
                      "-Dtarnwick.home=" + home.path(), "-Dtarnwick.java=" + home.path() + "/no-java"},
                     {"HOME=" + user.path(), "PATH=/nonexistent"});
    EXPECT_EQ(r.answer(), Json({{"error", "No Java runtime found. Install Java 21 (or set tarnwick.java)."}})) << r.raw;
    EXPECT_EQ(r.phases().back(), "error");
}

}  // namespace
}  // namespace tw
