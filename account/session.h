// The sign-in session kept across launches: the account subsystem's map (behind its lock)
// mirrored in session.properties. Deleting the file signs the player out.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/props.h"

namespace tw {

struct App;
using Json = nlohmann::ordered_json;

struct SessionState {
    std::mutex mu;  // held only to copy or replace the map, and to write its file right after
    PropertiesMap map;
};

SessionState& session_state(App& app);

// Start-up: reads session.properties; a missing or unreadable file means signed out.
void load_session(App& app);

inline constexpr const char* kSessionHeader = "Tarn-Wick launcher session - delete this file to sign out.";

// Writes the whole map to `path`, owner-only (0600) from its first byte. Never reports failure:
// the session then lives in memory until the next start. The caller holds the session lock.
void save_session(const std::string& path, const PropertiesMap& map);

class SessionStore {
public:
    explicit SessionStore(App& app) : app_(app) {}

    // The bearer token, copied under the lock; nullopt when signed out.
    std::optional<std::string> token() const;

    // A successful sign-in: token, display name and avatar (empty text when none) replace the
    // earlier ones, every other key stays, and the file is written.
    void record_session(const std::string& token, const std::string& username,
                        const std::optional<std::string>& avatar) const;

    // The server ended the session (401): only the token goes; the file is rewritten only when
    // there was one.
    void forget_token() const;

    void set_last_profile(const std::string& name) const;

    // {signedIn, username, avatarUrl, lastProfile}; never the token.
    Json view() const;

    // Forgets every key and deletes the file.
    void clear() const;

private:
    App& app_;
};

}  // namespace tw
