// installed.properties, and the checks of what is installed against the manifest.
#include <filesystem>

#include "core/file_io.h"
#include "core/props.h"
#include "core/text.h"
#include "install/download.h"
#include "install/installed.h"
#include "install/runtime.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledFile = "installed.properties";
constexpr const char* kHeader = "Tarn-Wick launcher - installed client version";

// A missing key and a value of only white space both count as absent, so callers never see an
// empty string.
std::optional<std::string> non_empty(const PropertiesMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    std::string v = trim_unicode(it->second);
    if (v.empty()) return std::nullopt;
    return v;
}

}  // namespace

// The version is reported only if the client file is there, so deleting the file makes
// client_is_current false and leads to a new install even though the properties still name a
// version. The digest and runtime version are reported either way.
InstalledRecord read_installed(const std::string& home) {
    PropertiesMap map = read_properties_file((fs::path(home) / kInstalledFile).string());
    InstalledRecord r;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(home) / kClientFile, ec)) r.version = non_empty(map, "version");
    if (auto sha = non_empty(map, "sha256")) r.sha256 = ascii_lower(*sha);
    r.runtimeVersion = non_empty(map, "runtime.version");
    return r;
}

// Fields without a value are left out of the file, and the old file is not merged in. To change
// one field, start from a record that read_installed filled, or the others are lost.
Status write_installed(const std::string& home, const InstalledRecord& record) {
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) return fail(os_error_text(ec.value()));
    PropertiesMap map;
    if (record.runtimeVersion) map["runtime.version"] = *record.runtimeVersion;
    if (record.sha256) map["sha256"] = *record.sha256;
    if (record.version) map["version"] = *record.version;
    // A full disk or a crash never leaves half a record behind.
    return replace_file_atomically((fs::path(home) / kInstalledFile).string(), format_properties(kHeader, map));
}

// Compares cheapest first: the version, then the digest, which is computed from the file only if
// the record has none. A manifest without a digest is satisfied by the version alone.
bool client_is_current(const std::string& home, InstalledRecord& record, const ClientManifest& manifest) {
    if (!record.version || *record.version != manifest.version) return false;
    if (manifest.sha256.empty()) return true;
    if (!record.sha256) {
        auto digest = sha256_file((fs::path(home) / kClientFile).string());
        // A client file that cannot be read counts as not current.
        if (!digest) return false;
        record.sha256 = *digest;
        (void)write_installed(home, record);  // only saves work next time
    }
    return *record.sha256 == manifest.sha256;
}

// The recorded version alone is not enough: the java executable must still be found in that
// version's folder, so a deleted runtime is noticed.
bool runtime_is_current(const std::string& home, const InstalledRecord& record, const ClientManifest& manifest) {
    if (!manifest.runtime) return true;
    // A runtime without a version has no folder to live in; there is nothing to install.
    if (manifest.runtime->version.empty()) return true;
    if (!record.runtimeVersion || *record.runtimeVersion != manifest.runtime->version) return false;
    return runtime_java(home, manifest.runtime->version).has_value();
}

}  // namespace tw
