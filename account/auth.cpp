/*
 * Posts an account request to the server and, when the answer is an object with a string
 * `session`, moves that token into the session store before handing the rest back. An answer of
 * another shape is returned as it came, and nothing is stored.
 */
#include "account/auth.h"

#include "account/api.h"
#include "account/session.h"

namespace tw {

bool is_account_path(const std::string& path) {
    return path == "/auth/account/sign-in" || path == "/auth/account/register" || path == "/auth/account/recover";
}

Result<Json> account_auth(App& app, const std::string& path, const Json& body) {
    if (!is_account_path(path)) return fail("Not an account call.");
    auto answer = ApiClient(app).api_json("POST", path, body);
    if (!answer) return answer;
    Json value = std::move(answer).value();
    if (!value.is_object()) return value;
    auto session = value.find("session");
    if (session == value.end() || !session->is_string()) return value;

    std::string name = "Player";
    if (auto account = value.find("account"); account != value.end() && account->is_object()) {
        if (auto u = account->find("username"); u != account->end() && u->is_string()) name = u->get<std::string>();
    }
    // Must come before the erase, which invalidates the iterator `session`. The absent avatar
    // overwrites one left by an earlier sign-in.
    SessionStore(app).record_session(session->get<std::string>(), name, std::nullopt);
    value.erase("session");
    return value;
}

}  // namespace tw
