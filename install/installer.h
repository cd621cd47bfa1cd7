// Client installation: the update manifest, resumable verified downloads, the Java runtime,
// what is installed, and the client_state / client_update commands. The play command of the
// game subsystem runs the same update (`update_installation`) with the same progress events.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/events.h"
#include "core/result.h"
#include "core/runtime.h"

namespace tw {

struct App;
class CommandRouter;

// ---- Update manifest ------------------------------------------------------------------------

struct RuntimeEntry {
    std::string version;  // may be empty
    std::string url;      // never empty
    std::string sha256;   // as written; compared without regard to case
};

struct ClientManifest {
    std::string version;
    std::string url;
    std::string sha256;  // lower case; empty when no digest is checked
    std::string changelog;
    std::optional<RuntimeEntry> runtime;
};

// The build's platform name, used in the manifest's runtime keys.
const char* install_platform();

// Turns the manifest's text into a record, or "Manifest is missing 'version' or 'url'.".
[[nodiscard]] Result<ClientManifest> parse_manifest(const std::string& text, const std::string& platform);

// One fetch of one address, cache-busted, with the launcher's standard client settings.
[[nodiscard]] Result<ClientManifest> fetch_manifest(const std::string& url);

// The manifest of the player's release channel, falling back from beta to stable.
[[nodiscard]] Result<ClientManifest> fetch_manifest_for_channel(App& app);

// The first address asked for on a channel.
std::string channel_manifest_url(const std::string& manifestUrl, const std::string& channel);

// ---- Download and verification --------------------------------------------------------------

using ProgressSink = std::function<void(const ProgressEvent&)>;

struct DownloadOptions {
    Clock* clock = &real_clock();  // backoff pauses and the progress throttle
    std::chrono::milliseconds connectTimeout{20'000};
    std::chrono::seconds stallTimeout{60};  // a transfer ends after this long without data
};

// Brings `url` to `destination` through destination + ".download", resuming it, retrying with
// 2/4/8 s pauses, checking `expectedSha256` (empty: no check) and renaming into place only
// after the check passed.
[[nodiscard]] Status download_file(const std::string& url, const std::string& destination,
                                   const std::string& expectedSha256, const std::string& label,
                                   const ProgressSink& sink, const DownloadOptions& options = {});

// 64 lower-case hex digits of the file's SHA-256, or the I/O error's text.
[[nodiscard]] Result<std::string> sha256_file(const std::string& path);

// True when the two digests have the same length and equal characters, ASCII case ignored.
bool digests_match(const std::string& a, const std::string& b);

// ---- Java runtime -----------------------------------------------------------------------------

// home/runtime/<safe-version>; nothing for an empty version.
std::optional<std::string> runtime_folder(const std::string& home, const std::string& version);

// folder/bin/java, else folder/Contents/Home/bin/java, when it is a regular file.
std::optional<std::string> find_java_in(const std::string& folder);

// The java of the managed runtime of that version, when it is there.
std::optional<std::string> runtime_java(const std::string& home, const std::string& version);

struct JavaRuntime {
    std::string java;   // the executable
    std::string label;  // what the page shows
};

// The ordered search for the java the launcher uses. The surroundings it reads are members so
// tests can point them at their own folders.
class RuntimeLocator {
public:
    explicit RuntimeLocator(const LauncherConfig& config);

    std::optional<JavaRuntime> locate(const std::optional<std::string>& preferredVersion) const;

    std::string home;
    std::optional<std::string> configuredJava;
    std::function<std::optional<std::string>(const std::string&)> getenv;
    // The user's home folder: HOME when set and non-empty, else the user database.
    std::function<std::optional<std::string>()> userHome;
    std::string systemBundleRuntime = "/Applications/Tarn-Wick.app/Contents/runtime";
    std::string userBundleRuntime = "Applications/Tarn-Wick.app/Contents/runtime";  // under userHome
    std::string javaHomeTool = "/usr/libexec/java_home";
};

// Unpacks a runtime ZIP archive into runtime_folder(home, version) through a scratch folder and
// returns that folder. Deletes the archive when done.
[[nodiscard]] Result<std::string> extract_runtime(const std::string& home, const std::string& archive,
                                                  const std::string& version);

// ---- What is installed ----------------------------------------------------------------------

inline constexpr const char* kClientFile = "dudadod-client.jar";

struct InstalledRecord {
    std::optional<std::string> version;  // only while the client file exists
    std::optional<std::string> sha256;   // lower case
    std::optional<std::string> runtimeVersion;
};

InstalledRecord read_installed(const std::string& home);
// Replaces installed.properties whole; a failed write leaves the old file as it was.
[[nodiscard]] Status write_installed(const std::string& home, const InstalledRecord& record);

// May compute the client's digest once and write it into the record and its file.
bool client_is_current(const std::string& home, InstalledRecord& record, const ClientManifest& manifest);
bool runtime_is_current(const std::string& home, const InstalledRecord& record, const ClientManifest& manifest);

bool game_is_running(App& app);

// ---- Client state and update ----------------------------------------------------------------

struct ClientState {
    std::optional<std::string> installed;
    std::optional<std::string> remote;
    bool upToDate = false;
    bool offline = false;
    std::optional<std::string> runtime;
    bool running = false;
    bool canPlay = false;
    std::optional<std::string> message;
    std::optional<std::string> changelog;
};

// Members in the page's order.
nlohmann::ordered_json to_json(const ClientState& s);

ClientState compute_client_state(App& app, const Result<ClientManifest>& fetched);

// Brings runtime and then client in line with the manifest, writing the record after each.
[[nodiscard]] Status update_installation(App& app, const ClientManifest& manifest, const ProgressSink& sink);

// The progress sink of the commands: every event goes to the page.
ProgressSink page_progress(App& app);

// Installs client_state and client_update.
[[nodiscard]] Status install_client_commands(CommandRouter& router);

}  // namespace tw
