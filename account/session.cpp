/*
 * Keeps the session as a key-value map in the app's state and mirrors it to a properties file.
 * load_session fills the map, and the SessionStore methods that change it update the file before
 * they release the lock, so file writes follow the order of the changes. The mutex is not
 * recursive: no method here calls another while holding it, and save_session relies on its
 * caller's lock.
 */
#include "account/session.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app.h"

namespace tw {

SessionState& session_state(App& app) { return app.state<SessionState>(); }

void load_session(App& app) {
    auto& st = session_state(app);
    std::lock_guard lock(st.mu);
    st.map = read_properties_file(app.paths.sessionFile());
}

void save_session(const std::string& path, const PropertiesMap& map) {
    std::error_code ec;
    std::filesystem::path p(path);
    // The error is ignored here because a directory that is still missing makes the open below
    // fail, which ends the save.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    const std::string text = format_properties(kSessionHeader, map);
    // Created owner-only, and narrowed before the token is written when an older file was wider.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // O_TRUNC has already emptied the file, so giving up here leaves it without a token.
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return;
    }
    size_t off = 0;
    while (off < text.size()) {
        // A write may take just part of the text; the offset carries on from there.
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::optional<std::string> SessionStore::token() const {
    std::lock_guard lock(session_state(app_).mu);
    auto it = session_state(app_).map.find("session");
    if (it == session_state(app_).map.end()) return std::nullopt;
    return it->second;
}

void SessionStore::record_session(const std::string& token, const std::string& username,
                                  const std::optional<std::string>& avatar) const {
    std::lock_guard lock(session_state(app_).mu);
    auto& m = session_state(app_).map;
    m["session"] = token;
    m["discord.username"] = username;
    m["discord.avatar"] = avatar.value_or("");
    save_session(app_.paths.sessionFile(), m);
}

void SessionStore::forget_token() const {
    std::lock_guard lock(session_state(app_).mu);
    if (session_state(app_).map.erase("session") > 0) save_session(app_.paths.sessionFile(), session_state(app_).map);
}

void SessionStore::set_last_profile(const std::string& name) const {
    std::lock_guard lock(session_state(app_).mu);
    session_state(app_).map["profile"] = name;
    save_session(app_.paths.sessionFile(), session_state(app_).map);
}

Json SessionStore::view() const {
    // Copied under the lock and read after it, so all four fields describe the same moment.
    PropertiesMap copy;
    {
        std::lock_guard lock(session_state(app_).mu);
        copy = session_state(app_).map;
    }
    auto get = [&](const char* key) -> Json {
        auto it = copy.find(key);
        return it == copy.end() ? Json(nullptr) : Json(it->second);
    };
    Json j;
    j["signedIn"] = copy.count("session") > 0;
    j["username"] = get("discord.username");
    // Empty text after a sign-in without an avatar, null when the key is not in the map.
    j["avatarUrl"] = get("discord.avatar");
    j["lastProfile"] = get("profile");
    return j;
}

void SessionStore::clear() const {
    std::lock_guard lock(session_state(app_).mu);
    session_state(app_).map.clear();
    std::error_code ec;
    // Removed under the lock, so no save can fall between clearing the map and deleting the file.
    // A file that does not exist is not an error.
    std::filesystem::remove(app_.paths.sessionFile(), ec);
}

}  // namespace tw
