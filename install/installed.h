// What is installed: installed.properties, and the checks of the installed client and
// runtime against the manifest.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "install/manifest.h"

namespace tw {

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

}  // namespace tw
