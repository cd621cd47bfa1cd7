/*
 * Brings the client up to date, checks it, starts it and watches it until it ends. launch_game
 * runs these steps in order and returns at the first failure it cannot work round, then stores the
 * new pid in GameSlot and starts watch_client on a separate thread. The watcher, game_running and
 * later launches share that slot under its mutex, and a watcher learns that its client was
 * replaced by finding another pid there. PlayContext is filled before the client starts, so the
 * bridge can repeat the token request on the same terms.
 */
#include "game/game.h"

#include <fcntl.h>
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
#include "core/file_io.h"
#include "core/process.h"
#include "core/text.h"
#include "game/bridge.h"
#include "game/launch_token.h"
#include "install/installer.h"

extern char** environ;

namespace tw {
namespace {

// The launcher's environment as an ordered map, so changes are simple and the order stable.
std::map<std::string, std::string> own_environment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        // Entries without a name or without '=' are skipped. Only the first '=' splits, so "A=b=c"
        // gives A the value "b=c", and the first of two equal names is kept.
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
        // ECHILD means there is no such child left to collect; without this check the loop would
        // poll forever.
        if (r == pid || (r < 0 && errno == ECHILD)) return;
        app.clock->sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace

void watch_client(App& app, pid_t pid) {
    auto& slot = app.state<GameSlot>();
    for (;;) {
        // The pause comes first so that the continue below also waits before it asks again.
        app.clock->sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        bool replaced = false;
        {
            std::lock_guard lock(slot.mu);
            replaced = !slot.pid || *slot.pid != pid;
            if (!replaced) {
                // Collecting the exit and clearing the slot happen under one lock. Otherwise
                // game_running or a new launch could see a pid that is already reaped and that the
                // system may give to another process.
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
        // An exit with code 3 is reported as 3; a client ended by a signal has no exit code and is
        // reported as null.
        Json code = WIFEXITED(status) ? Json(WEXITSTATUS(status)) : Json(nullptr);
        emit_event(app, "client-exit", code);
        if (app.platform && app.platform->has_window()) app.platform->bring_to_front();
        return;
    }
}

namespace {

Result<std::string> hash_on_worker(const std::string& path) {
    // A promise cannot be copied, so the job shares it through a pointer, which also keeps it
    // alive until the job is done with it. The caller blocks on the future until the digest or its
    // error is there.
    auto done = std::make_shared<std::promise<Result<std::string>>>();
    auto fut = done->get_future();
    run_blocking([done, path] { done->set_value(sha256_file(path)); });
    return fut.get();
}

}  // namespace

Status launch_game(App& app, const PlayRequest& req, const ProgressSink& sink) {
    const std::string home = app.paths.home;
    // Made absolute because the client runs with home as its working directory, where a relative
    // path would be resolved a second time.
    const std::string jar = (std::filesystem::absolute(home) / kClientFile).string();

    // Update, or go on with what is installed when the update server is out of reach.
    sink(ProgressEvent::status("manifest", "Checking for updates..."));
    auto fetched = fetch_manifest_for_channel(app);
    if (fetched) {
        // Only a failed manifest fetch falls back to the installed client; an update that fails
        // after a good fetch ends the launch.
        if (auto s = update_installation(app, *fetched, sink); !s) return s;
    } else if (!read_installed(home).version) {
        return fail("Couldn't reach the update server. " + fetched.error());
    }

    sink(ProgressEvent::status("verify", "Checking the client..."));
    // Read after the update, so the digest belongs to the files now in place. Without a recorded
    // digest there is nothing to compare and the check is skipped.
    InstalledRecord record = read_installed(home);
    if (record.sha256) {
        auto digest = hash_on_worker(jar);
        if (!digest) return fail(digest.error());
        if (*digest != *record.sha256) {
            if (!fetched) return fail("The client files are damaged and the update server is unreachable.");
            // The version is dropped from the record before the repair. If the repair fails, a
            // later launch without the update server stops at the version check above instead of
            // going on with the damaged client.
            record.version.reset();
            if (auto s = write_installed(home, record); !s) return s;
            if (auto s = update_installation(app, *fetched, sink); !s) return s;
        }
    }

    std::optional<std::string> preferred;
    // An empty version counts as no preference, as does a launch without a manifest.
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
    const bool haveToken = token && !trim_ascii(token->token).empty();

    sink(ProgressEvent::status("launch", "Starting the game..."));
    const Settings settings = app.settings_copy();
    {
        // Stored on every launch, password logins included, so the bridge does not go on using the
        // values of an earlier play.
        auto& ctx = app.state<PlayContext>();
        std::lock_guard lock(ctx.mu);
        ctx.displayName = req.displayName;
        ctx.deviceTrust = req.deviceTrust;
    }
    std::optional<BridgeInfo> bridge;
    if (token) bridge = ensure_bridge(app);

    struct stat st{};
    // Checked before the log is opened, since O_TRUNC would wipe the previous run's log for a
    // launch that cannot happen.
    if (::stat(jar.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("Client is not installed yet.");

    const std::string logPath = app.paths.clientLog();
    int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return fail(os_error_text(errno));
    // A duplicate shares the file offset with the first descriptor, so stdout and stderr follow
    // each other in the log instead of overwriting one another.
    int err = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (err < 0) {
        // Saved first because close may change errno.
        int e = errno;
        ::close(out);
        return fail(os_error_text(e));
    }

    std::vector<std::string> args = {runtime->java, "-Xmx" + std::to_string(settings.memoryMb) + "m", "-Xss2m",
                                     "-Djna.nosys=true"};
    if (haveToken) {
        args.push_back("-Dtarnwick.launchtoken=" + token->token);
        if (!trim_ascii(req.displayName).empty()) args.push_back("-Dtarnwick.displayname=" + req.displayName);
        if (app.config.hollisMode) args.push_back("-Dtarnwick.hollismode=true");
    }
    args.push_back("-Dtarnwick.graphics=" + settings.graphics);
    args.push_back("-Dtarnwick.memory=" + std::to_string(settings.memoryMb));
    if (settings.look == "634") args.push_back("-Dtarnwick.look=634");
    // Java passes whatever follows the jar path to the client as program arguments, so JVM options
    // must be added before this point.
    args.push_back("-jar");
    args.push_back(jar);

    auto env = own_environment();
    // Values inherited from the launcher's own environment are removed first, so a password login
    // does not carry the session or bridge of some outer run.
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
        if (auto it = env.find("JAVA_TOOL_OPTIONS"); it != env.end() && !it->second.empty() && utf8_valid(it->second))
            value = it->second + " ";
        // Options already set stay in front, separated by a blank. The quotes keep a path with
        // blanks together as one option.
        value += "-Djavax.net.ssl.trustStore=\"" + *app.config.trustStore +
                 "\" -Djavax.net.ssl.trustStorePassword=" + app.config.trustStorePassword;
        env["JAVA_TOOL_OPTIONS"] = value;
    }

    std::vector<std::string> envText;
    for (auto& [k, v] : env) envText.push_back(k + "=" + v);
    const std::string program = args.front();
    // The program travels in its own field, so it is taken off the front and args holds only what
    // follows it.
    args.erase(args.begin());
    SpawnSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.env = std::move(envText);
    spec.workDir = home;
    spec.stdoutFd = out;
    spec.stderrFd = err;
    spec.resetSignals = true;

    auto& slot = app.state<GameSlot>();
    pid_t pid = 0;
    Result<pid_t> spawned = fail("");
    {
        // Spawning under the slot lock means the watcher never looks for a process not yet stored.
        std::lock_guard lock(slot.mu);
        spawned = spawn_process(spec);
        // Overwriting an earlier pid is what tells that client's watcher to go on without sending
        // an event.
        if (spawned) slot.pid = pid = *spawned;
    }
    ::close(out);
    ::close(err);
    if (!spawned) return fail("Couldn't launch: " + spawned.error());

    std::thread([&app, pid] { watch_client(app, pid); }).detach();
    return {};
}

bool game_running(App& app) {
    auto& slot = app.state<GameSlot>();
    std::lock_guard lock(slot.mu);
    if (!slot.pid) return false;
    // Asked without waiting and without reaping (WNOWAIT): the watcher still collects the exit
    // status for client-exit, and "running" turns false as soon as the game has ended.
    siginfo_t info{};
    // With WNOHANG the call also succeeds when nothing has ended and then leaves si_pid at 0,
    // which means still running. An ended client puts its own pid there, and a failed query counts
    // as not running.
    if (::waitid(P_PID, static_cast<id_t>(*slot.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void attach_game(App& app) {
    app.gameRunning = [&app] { return game_running(app); };
}

}  // namespace tw
