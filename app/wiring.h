// Wires the subsystems into the core before any command runs: every subsystem's commands into
// the router; on the App, each subsystem's start-up state (the session) and the hooks the core
// asks through (whether a game runs).
#pragma once

#include "core/router.h"

namespace tw {

struct App;

[[nodiscard]] Status install_all_commands(CommandRouter& router);
void attach_subsystems(App& app);

}  // namespace tw
