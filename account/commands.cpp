/*
 * Ties command names to the account code: each table row gives a name, its typed arguments, where
 * it runs and the function that answers. Rows that call the server are marked Runs::Task, while
 * the two that just use the session store are marked Runs::Dispatcher.
 */
#include "account/commands.h"

#include "account/api.h"
#include "account/auth.h"
#include "account/discord.h"
#include "account/session.h"
#include "core/app.h"

namespace tw {

namespace {

Result<Json> api_request(App& app, const Json& args) {
    std::optional<std::string> body;
    // A null body leaves the optional empty and sends no Content-Type; an empty string still
    // counts as a body and sends one.
    if (args["body"].is_string()) body = args["body"].get<std::string>();
    auto resp = ApiClient(app).api_call(args["method"].get<std::string>(), args["path"].get<std::string>(), body);
    if (!resp) return fail(resp.error());
    Json j;
    j["status"] = resp->status;
    j["body"] = resp->body;
    return j;
}

}  // namespace

void sign_out(App& app) {
    // Raised before the logout request, so a waiting sign-in need not sit through that call before
    // it ends.
    discord_cancel(app) = true;
    SessionStore store(app);
    if (store.token()) {
        auto ignored = ApiClient(app).api_call("POST", "/auth/logout", std::string("{}"));
        (void)ignored;  // signing out works without the server
    }
    // Comes after the logout request, because api_call reads the token from the store to build its
    // Authorization header.
    store.clear();
}

Status install_account_commands(CommandRouter& r) {
    using A = ArgType;
    return add_commands(r, {
        {"api_request", {{"method", A::String}, {"path", A::String}, {"body", A::StringOrNull}}, Runs::Task, api_request},
        {"session_get", {}, Runs::Dispatcher, [](App& app, const Json&) -> Result<Json> { return SessionStore(app).view(); }},
        {"session_last_profile", {{"name", A::String}}, Runs::Dispatcher,
         [](App& app, const Json& args) -> Result<Json> {
             SessionStore(app).set_last_profile(args["name"].get<std::string>());
             return Json(nullptr);
         }},
        {"sign_out", {}, Runs::Task,
         [](App& app, const Json&) -> Result<Json> {
             sign_out(app);
             return Json(nullptr);
         }},
        {"account_auth", {{"path", A::String}, {"body", A::Any}}, Runs::Task,
         [](App& app, const Json& args) -> Result<Json> {
             return account_auth(app, args["path"].get<std::string>(), args["body"]);
         }},
        {"discord_sign_in", {}, Runs::Task, [](App& app, const Json&) -> Result<Json> { return discord_sign_in(app); }},
    });
}

}  // namespace tw
