// The launcher window: the platform shell the core runs in. One implementation per platform
// (backends/gtk_window.cpp on Linux); the core reaches it only through Platform and EventSink.
#pragma once

#include <functional>
#include <string>

#include "core/result.h"

namespace tw {

struct App;
class CommandRouter;

inline constexpr const char* kLauncherFailure = "error while running the Tarn-Wick launcher";

struct ShellOptions {
    // Lets a WebDriver session (WebKitWebDriver) drive the window; refused otherwise.
    bool automation = false;
};

// Start-up steps 10 and 11: the single-instance guard, the window with the page, the command
// channel and the local-file protocol. Returns the process exit status: 0 when the window was
// closed or another instance was brought to the front; non-zero, after printing
// kLauncherFailure, when the window cannot be shown.
int run_shell(App& app, const CommandRouter& router, const ShellOptions& options);

// The whole window mode: start-up (configuration, home folder, session, settings), the router
// with the handlers `install` puts in, then run_shell. Does not return.
[[noreturn]] void run_window_mode(int argc, char** argv, const ShellOptions& options,
                                  const std::function<Status(CommandRouter&)>& install);

// Sets the WebKitGTK rendering defaults that keep the window from coming up blank where the
// machine's hardware paths fail; a value the user set is kept.
void apply_rendering_defaults();

}  // namespace tw
