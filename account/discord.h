// Discord sign-in: the authorisation-code flow with PKCE. The game server holds the Discord
// application; the launcher sends the browser to the authorisation page, catches the redirect
// on loopback and trades the code for a launcher session.
#pragma once

#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tw {

struct App;
using Json = nlohmann::ordered_json;

// Made fresh for every attempt from the system's secure random source.
struct PkceParams {
    std::string verifier;   // 64 random bytes, URL-safe Base64 without padding: 86 characters
    std::string challenge;  // SHA-256 of the verifier, encoded the same way: 43 characters
    std::string state;      // 24 random bytes: 32 characters
};

[[nodiscard]] Result<PkceParams> make_pkce();

std::string base64url(const unsigned char* data, size_t size);

// URL-safe Base64 of the SHA-256 of the verifier's text.
std::string code_challenge(const std::string& verifier);

// `origin` + "/oauth2/authorize?client_id=..." with the query members in their fixed order.
std::string authorization_url(const std::string& origin, const std::string& clientId,
                              const std::string& redirectUri, const PkceParams& pkce);

// Set by sign_out to end a Discord sign-in that waits for its redirect; one flag per launcher.
std::atomic<bool>& discord_cancel(App& app);

// The whole command: {id, username, avatar_url} or one error text. Emits "signin-opened"
// with the address once the browser was asked to open it.
[[nodiscard]] Result<Json> discord_sign_in(App& app);

}  // namespace tw
