// Start-up configuration: resolved once from process arguments, the environment,
// launcher-v2.properties and built-in defaults, then read-only for the life of the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/props.h"

namespace tw {

// A test build may report another version (the self-update end-to-end test builds a second
// launcher that does).
#ifdef TARNWICK_VERSION_OVERRIDE
inline constexpr const char* kVersion = TARNWICK_VERSION_OVERRIDE;
#else
inline constexpr const char* kVersion = "2.0.34";
#endif
inline constexpr const char* kProductName = "Tarn-Wick";
inline constexpr const char* kAppIdentifier = "net.tarnwick.launcher";

struct LauncherConfig {
    std::string home;
    std::string apiBase;
    std::string manifestUrl;
    bool hollisMode = true;
    std::optional<std::string> trustStore;
    std::string trustStorePassword;
    std::optional<std::string> javaPath;
    std::optional<std::string> launcherFeed;
    std::string webClientUrl;
    std::string discordInvite;
    bool mock = false;
    // Where Discord's authorisation page lives; the development deployment points it at itself.
    std::string discordOrigin;
};

// Fixed names of the files and folders in the home folder.
struct LauncherPaths {
    std::string home;
    std::string sessionFile() const { return home + "/session.properties"; }
    std::string settingsFile() const { return home + "/launcher-v2-settings.json"; }
    std::string installedFile() const { return home + "/installed.properties"; }
    std::string clientLog() const { return home + "/client.log"; }
    std::string renders() const { return home + "/renders"; }
    std::string items() const { return home + "/items"; }
    std::string defaults() const { return home + "/defaults"; }
    std::string wantedFile() const { return items() + "/wanted.txt"; }
};

// What start-up reads about its surroundings; tests supply their own.
struct StartupInputs {
    std::vector<std::string> args;  // the program path included
    std::function<std::optional<std::string>(const std::string&)> getenv;
    std::optional<std::string> userHome;  // nullopt when it cannot be determined
};

StartupInputs process_inputs(int argc, char** argv);

// The default home: ".tarn-wick" in the user's home folder, or in "." without one.
std::string default_home(const StartupInputs& in);

// One key's text, first match wins: -D arguments, -- arguments, environment, the properties map.
std::optional<std::string> config_value(const std::string& key, const StartupInputs& in,
                                        const PropertiesMap& props);

LauncherConfig resolve_config(const StartupInputs& in, const PropertiesMap& props);

// The environment name of a key: upper case, "." replaced by "_".
std::string config_env_name(const std::string& key);

}  // namespace tw
