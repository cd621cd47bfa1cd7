// installed.properties, and the checks of what is installed against the manifest.
#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "core/app.h"
#include "core/file_io.h"
#include "core/props.h"
#include "install/detail.h"
#include "install/installer.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledFile = "installed.properties";
constexpr const char* kHeader = "Tarn-Wick launcher - installed client version";

std::optional<std::string> non_empty(const PropertiesMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    std::string v = install_detail::trim(it->second);
    if (v.empty()) return std::nullopt;
    return v;
}

// Writes through a temporary file and a rename, so a full disk or a crash never leaves half a
// record behind. Each write has a temporary file of its own: client_state may record a computed
// digest while an update writes its record.
Status replace_file(const std::string& path, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(os_error_text(errno));
    size_t off = 0;
    int err = 0;
    while (off < content.size()) {
        ssize_t n = ::write(fd, content.data() + off, content.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        off += static_cast<size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        return fail(os_error_text(err));
    }
    return {};
}

}  // namespace

InstalledRecord read_installed(const std::string& home) {
    PropertiesMap map = read_properties_file((fs::path(home) / kInstalledFile).string());
    InstalledRecord r;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(home) / kClientFile, ec)) r.version = non_empty(map, "version");
    if (auto sha = non_empty(map, "sha256")) r.sha256 = install_detail::ascii_lower(*sha);
    r.runtimeVersion = non_empty(map, "runtime.version");
    return r;
}

Status write_installed(const std::string& home, const InstalledRecord& record) {
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) return fail(os_error_text(ec.value()));
    PropertiesMap map;
    if (record.runtimeVersion) map["runtime.version"] = *record.runtimeVersion;
    if (record.sha256) map["sha256"] = *record.sha256;
    if (record.version) map["version"] = *record.version;
    return replace_file((fs::path(home) / kInstalledFile).string(), format_properties(kHeader, map));
}

bool client_is_current(const std::string& home, InstalledRecord& record, const ClientManifest& manifest) {
    if (!record.version || *record.version != manifest.version) return false;
    if (manifest.sha256.empty()) return true;
    if (!record.sha256) {
        auto digest = sha256_file((fs::path(home) / kClientFile).string());
        if (!digest) return false;
        record.sha256 = *digest;
        (void)write_installed(home, record);  // only saves work next time
    }
    return *record.sha256 == manifest.sha256;
}

bool runtime_is_current(const std::string& home, const InstalledRecord& record, const ClientManifest& manifest) {
    if (!manifest.runtime) return true;
    // A runtime without a version has no folder to live in; there is nothing to install.
    if (manifest.runtime->version.empty()) return true;
    if (!record.runtimeVersion || *record.runtimeVersion != manifest.runtime->version) return false;
    return runtime_java(home, manifest.runtime->version).has_value();
}

bool game_is_running(App& app) { return app.game_is_running(); }

}  // namespace tw
