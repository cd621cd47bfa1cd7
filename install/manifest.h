// The update manifest: the key=value text the update host publishes, fetched per release
// channel and read into a record.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace tw {

struct App;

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

}  // namespace tw
