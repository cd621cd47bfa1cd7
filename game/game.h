// Game launch: the `play` command, the game process slot and the client watcher.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

#include "core/result.h"

namespace tw {

struct App;
class CommandRouter;

// The one tracked game process; the watcher clears it when that process has ended.
struct GameSlot {
    std::mutex mu;  // held only to look at, store or clear the record
    std::optional<pid_t> pid;
};

// Watches one launched client: sends `client-exit` when it ends while the slot still holds it;
// a client that a newer launch replaced is reaped without any event. Runs on its own thread.
void watch_client(App& app, pid_t pid);

// Points the application's "is a game running" hook at the slot; safe to call more than once.
void attach_game(App& app);

// Installs play.
[[nodiscard]] Status install_game_commands(CommandRouter& router);

}  // namespace tw
