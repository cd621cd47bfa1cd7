#include "game/game.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/router.h"
#include "game/bridge.h"
#include "game/launch_token.h"
#include "install/installer.h"

extern char** environ;

namespace tw {
namespace {

struct GameWiring {
    std::once_flag once;
};

std::string trim_ws(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool valid_utf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = p[i];
        size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        for (size_t k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        if (len == 3 && ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] > 0x9F))) return false;
        if (len == 4 && ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] > 0x8F))) return false;
        i += len;
    }
    return true;
}

// The launcher's environment as an ordered map, so changes are simple and the order stable.
std::map<std::string, std::string> own_environment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        env.emplace(kv.substr(0, eq), kv.substr(eq + 1));
    }
    return env;
}

// Waits, without any event, for a replaced client to end. Runs on the watcher's own thread, so
// the slot lock is released while it waits.
void reap_quietly_loop(App& app, pid_t pid) {
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return;
        app.clock->sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace

void watch_client(App& app, pid_t pid) {
    auto& slot = app.state<GameSlot>();
    for (;;) {
        app.clock->sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        bool replaced = false;
        {
            std::lock_guard lock(slot.mu);
            replaced = !slot.pid || *slot.pid != pid;
            if (!replaced) {
                pid_t r = ::waitpid(pid, &status, WNOHANG);
                if (r != pid) continue;  // still running, or the query failed: ask again later
                slot.pid.reset();
            }
        }
        if (replaced) {
            // A newer launch took over: this client goes on unobserved, but it is still our
            // child and must be reaped when it ends, or it lingers as a zombie.
            reap_quietly_loop(app, pid);
            return;
        }
        Json code = WIFEXITED(status) ? Json(WEXITSTATUS(status)) : Json(nullptr);
        emit_event(app, "client-exit", code);
        if (app.platform && app.platform->has_window()) app.platform->bring_to_front();
        return;
    }
}

namespace {

struct Request {
    std::string displayName;
    bool passwordLogin = false;
    std::optional<std::string> deviceTrust;
};

Result<Request> read_request(const Json& args) {
    const Json& req = args["req"];
    auto bad = [](const std::string& why) { return fail(argument_error("play", "req", why)); };
    if (!req.contains("displayName") || !req["displayName"].is_string()) return bad("displayName must be a string");
    Request r;
    r.displayName = req["displayName"].get<std::string>();
    if (req.contains("passwordLogin") && !req["passwordLogin"].is_null()) {
        if (!req["passwordLogin"].is_boolean()) return bad("passwordLogin must be a boolean");
        r.passwordLogin = req["passwordLogin"].get<bool>();
    }
    if (req.contains("deviceTrust") && !req["deviceTrust"].is_null()) {
        if (!req["deviceTrust"].is_string()) return bad("deviceTrust must be a string");
        r.deviceTrust = req["deviceTrust"].get<std::string>();
    }
    return r;
}

Result<std::string> hash_on_worker(const std::string& path) {
    auto done = std::make_shared<std::promise<Result<std::string>>>();
    auto fut = done->get_future();
    run_blocking([done, path] { done->set_value(sha256_file(path)); });
    return fut.get();
}

// Everything after the update lock was taken; the caller sends "error" on failure.
Status launch(App& app, const Request& req, const ProgressSink& sink) {
    const std::string home = app.paths.home;
    const std::string jar = (std::filesystem::absolute(home) / kClientFile).string();

    // Update, or go on with what is installed when the update server is out of reach.
    sink(ProgressEvent::status("manifest", "Checking for updates..."));
    auto fetched = fetch_manifest_for_channel(app);
    if (fetched) {
        if (auto s = update_installation(app, *fetched, sink); !s) return s;
    } else if (!read_installed(home).version) {
        return fail("Couldn't reach the update server. " + fetched.error());
    }

    sink(ProgressEvent::status("verify", "Checking the client..."));
    InstalledRecord record = read_installed(home);
    if (record.sha256) {
        auto digest = hash_on_worker(jar);
        if (!digest) return fail(digest.error());
        if (*digest != *record.sha256) {
            if (!fetched) return fail("The client files are damaged and the update server is unreachable.");
            record.version.reset();
            if (auto s = write_installed(home, record); !s) return s;
            if (auto s = update_installation(app, *fetched, sink); !s) return s;
        }
    }

    std::optional<std::string> preferred;
    if (fetched && fetched->runtime && !fetched->runtime->version.empty()) preferred = fetched->runtime->version;
    auto runtime = RuntimeLocator(app.config).locate(preferred);
    if (!runtime) return fail("No Java runtime found. Install Java 21 (or set tarnwick.java).");

    std::optional<LaunchToken> token;
    if (!req.passwordLogin) {
        sink(ProgressEvent::status("token", "Signing in..."));
        auto t = request_launch_token(app, req.deviceTrust);
        if (!t) return fail(t.error());
        token = std::move(*t);
    }
    // Blanks are no token at all.
    const bool haveToken = token && !trim_ws(token->token).empty();

    sink(ProgressEvent::status("launch", "Starting the game..."));
    const Settings settings = app.settings_copy();
    {
        auto& ctx = app.state<PlayContext>();
        std::lock_guard lock(ctx.mu);
        ctx.displayName = req.displayName;
        ctx.deviceTrust = req.deviceTrust;
    }
    std::optional<BridgeInfo> bridge;
    if (token) bridge = ensure_bridge(app);

    struct stat st{};
    if (::stat(jar.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("Client is not installed yet.");

    const std::string logPath = app.paths.clientLog();
    int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return fail(std::strerror(errno));
    int err = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (err < 0) {
        int e = errno;
        ::close(out);
        return fail(std::strerror(e));
    }

    std::vector<std::string> args = {runtime->java, "-Xmx" + std::to_string(settings.memoryMb) + "m", "-Xss2m",
                                     "-Djna.nosys=true"};
    if (haveToken) {
        args.push_back("-Dtarnwick.launchtoken=" + token->token);
        if (!trim_ws(req.displayName).empty()) args.push_back("-Dtarnwick.displayname=" + req.displayName);
        if (app.config.hollisMode) args.push_back("-Dtarnwick.hollismode=true");
    }
    args.push_back("-Dtarnwick.graphics=" + settings.graphics);
    args.push_back("-Dtarnwick.memory=" + std::to_string(settings.memoryMb));
    if (settings.look == "634") args.push_back("-Dtarnwick.look=634");
    args.push_back("-jar");
    args.push_back(jar);

    auto env = own_environment();
    for (const char* name : {"HL_SESSION_ID", "HL_CHARACTER_ID", "HL_DISPLAY_NAME", "HL_ACCESS_TOKEN", "HL_REFRESH_TOKEN",
                             "TARNWICK_LAUNCHER_BRIDGE", "TARNWICK_LAUNCHER_SECRET"})
        env.erase(name);
    if (app.config.hollisMode && haveToken) {
        env["HL_SESSION_ID"] = token->token;
        env["HL_CHARACTER_ID"] = std::to_string(token->accountId);
        env["HL_DISPLAY_NAME"] = req.displayName;
        env["HL_ACCESS_TOKEN"] = "";
        env["HL_REFRESH_TOKEN"] = "";
    }
    if (haveToken && bridge) {
        env["TARNWICK_LAUNCHER_BRIDGE"] = bridge->baseUrl;
        env["TARNWICK_LAUNCHER_SECRET"] = bridge->secret;
    }
    if (app.config.trustStore) {
        std::string value;
        if (auto it = env.find("JAVA_TOOL_OPTIONS"); it != env.end() && !it->second.empty() && valid_utf8(it->second))
            value = it->second + " ";
        value += "-Djavax.net.ssl.trustStore=\"" + *app.config.trustStore +
                 "\" -Djavax.net.ssl.trustStorePassword=" + app.config.trustStorePassword;
        env["JAVA_TOOL_OPTIONS"] = value;
    }

    std::vector<std::string> envText;
    for (auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    posix_spawn_file_actions_addchdir_np(&fa, home.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The launcher's own signal set-up is not the game's business.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    attach_game(app);
    auto& slot = app.state<GameSlot>();
    pid_t pid = 0;
    int rc;
    {
        // Spawning under the slot lock means the watcher never looks for a process not yet stored.
        std::lock_guard lock(slot.mu);
        rc = runtime->java.find('/') != std::string::npos
                 ? ::posix_spawn(&pid, runtime->java.c_str(), &fa, &attr, argv.data(), envp.data())
                 : ::posix_spawnp(&pid, runtime->java.c_str(), &fa, &attr, argv.data(), envp.data());
        if (rc == 0) slot.pid = pid;
    }
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ::close(out);
    ::close(err);
    if (rc != 0) return fail("Couldn't launch: " + std::string(std::strerror(rc)));

    std::thread([&app, pid] { watch_client(app, pid); }).detach();
    return {};
}

Result<Json> play(App& app, const Json& args) {
    auto req = read_request(args);
    if (!req) return fail(req.error());
    if (!app.updateLock.try_acquire()) return fail("Already working.");
    PermitGuard held(app.updateLock);
    const ProgressSink sink = page_progress(app);
    Status s = launch(app, *req, sink);
    if (!s) {
        sink(ProgressEvent::status("error", ""));
        return fail(s.error());
    }
    sink(ProgressEvent::status("done", ""));
    return Json(nullptr);
}

}  // namespace

void attach_game(App& app) {
    std::call_once(app.state<GameWiring>().once, [&app] {
        app.gameRunning = [&app] {
            auto& slot = app.state<GameSlot>();
            std::lock_guard lock(slot.mu);
            return slot.pid.has_value();
        };
    });
}

Status install_game_commands(CommandRouter& router) { return router.handle("play", play); }

}  // namespace tw
