// Game-account sign-in, registration and recovery: the page's request goes to one of three
// fixed server paths; a session token in the answer is stored and kept from the page.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tw {

struct App;
using Json = nlohmann::ordered_json;

bool is_account_path(const std::string& path);

// The server's answer, without `session` when one was stored. Fails with "Not an account call."
// before anything is sent, or with the server client's text.
[[nodiscard]] Result<Json> account_auth(App& app, const std::string& path, const Json& body);

}  // namespace tw
