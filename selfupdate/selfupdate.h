// The launcher's self-update: the commands launcher_update_check and launcher_update_install,
// the pending update they share, and the build's updater settings.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/router.h"

namespace tw {

struct App;

// What a feed offers when its version is newer than the running one.
struct AvailableUpdate {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> date;  // already in the page's date format
    std::string url;
    std::string signature;  // Base64 of the minisign signature file
};

// The last update a check found; App keeps one (app.state<PendingLauncherUpdate>()).
struct PendingLauncherUpdate {
    std::mutex mu;  // held only to store or to take the update
    std::optional<AvailableUpdate> update;

    void store(AvailableUpdate u);
    std::optional<AvailableUpdate> take();
};

// The result of launcher_update_check.
struct LauncherUpdateStatus {
    std::string current;
    bool available = false;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::optional<std::string> error;
    // False when this launcher cannot replace its own file (a package's install in a folder
    // only the system writes, a read-only mount): the page then leaves the update to the
    // system's packages and never starts the install.
    bool canInstall = true;
};
Json to_json(const LauncherUpdateStatus& s);

inline constexpr const char* kCheckFailedText = "Couldn't check for launcher updates.";
inline constexpr const char* kNoUpdateText = "No launcher update available.";

// How this build updates itself. The defaults come from the build (key, version, feed key);
// tests swap in their own.
struct SelfUpdateOptions {
    std::string defaultFeed;  // used when tarnwick.launcherfeed is not set
    std::string publicKey;    // Base64 of a minisign public-key file, 152 characters
    std::string currentVersion;
    std::string target;          // the feed's platform key, e.g. "linux-x86_64"
    std::string executableName;  // the file inside the update archive
    std::chrono::milliseconds timeout{30'000};  // feed request and archive download, each
    // The file to replace; empty for this process's own executable.
    std::string executable;
    // Hides the window and starts the new executable; returns only when that failed. Empty
    // for the real restart (exec with the process's arguments).
    std::function<Status(App&, const std::string& executable)> restart;
};

// The build's settings: the compiled-in release key, the version, the feed key.
SelfUpdateOptions default_selfupdate_options();

// Installs launcher_update_check and launcher_update_install.
Status install_selfupdate_commands(CommandRouter& router);
Status install_selfupdate_commands_with(CommandRouter& router, SelfUpdateOptions options);

}  // namespace tw
