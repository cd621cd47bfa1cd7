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
    explicit ShellOptions(bool automation = false) : automation(automation) {}

    // Lets a WebDriver session (WebKitWebDriver) drive the window; refused otherwise.
    bool automation = false;
    // Told when a later start has brought the window to the front: the activation token it
    // passed on ("" for none) and the display that took the token ("wayland", "x11", or "" when
    // none did). Only the window suite's launcher listens; the product leaves it unset.
    std::function<void(const std::string& activationToken, const std::string& display)> onLaterStart;
};

// The window's part of start-up, once the App and the command table are built: the
// single-instance guard, the window with the page, the command channel and the local-file
// protocol; it runs until the window closes. Returns the process exit status: 0 when the window was
// closed or another instance was brought to the front; non-zero, after printing
// kLauncherFailure, when the window cannot be shown.
int run_shell(App& app, const CommandRouter& router, const ShellOptions& options);

// The window itself (the platform backend): what run_shell runs once the window's code is
// loaded. Only the backend and run_shell call it.
int run_window(App& app, const CommandRouter& router, const ShellOptions& options);

// The versions of the window's libraries ("WebKitGTK" and "GTK" with their numbers, one per
// line), loading the window's code if need be; or why they could not be had.
Result<std::string> window_library_versions();

// Sets the WebKitGTK rendering defaults that keep the window from coming up blank where the
// machine's hardware paths fail; a value the user set is kept.
void apply_rendering_defaults();

}  // namespace tw
