// Game launch: the `play` command, the game process slot and the client watcher.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>

#include "core/result.h"
#include "install/installer.h"

namespace tw {

struct App;
class CommandRouter;

// The one tracked game process; the watcher clears it when that process has ended.
struct GameSlot {
    std::mutex mu;  // held only to look at, store or clear the record
    std::optional<pid_t> pid;
};

// The argument of play.
struct PlayRequest {
    std::string displayName;
    bool passwordLogin = false;
    std::optional<std::string> deviceTrust;
};

// Everything play does once it holds the update lock: the update or the offline check, the
// client's digest, the runtime, the launch token, the bridge and the client process. The
// caller sends "done" or "error".
[[nodiscard]] Status launch_game(App& app, const PlayRequest& req, const ProgressSink& sink);

// Watches one launched client: sends `client-exit` when it ends while the slot still holds it;
// a client that a newer launch replaced is reaped without any event. Runs on its own thread.
void watch_client(App& app, pid_t pid);

// True while the tracked client has not ended, asked of the operating system without waiting.
bool game_running(App& app);

// Points the application's "is a game running" hook at game_running. Called once when the
// launcher is wired, before any command runs, so readers never race the assignment.
void attach_game(App& app);

// Adds play.
[[nodiscard]] Status install_game_commands(CommandRouter& router);

}  // namespace tw
