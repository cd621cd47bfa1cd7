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
    app.discordCancel = true;
    SessionStore store(app);
    if (store.token()) {
        auto ignored = ApiClient(app).api_call("POST", "/auth/logout", std::string("{}"));
        (void)ignored;  // signing out works without the server
    }
    store.clear();
}

Status install_account_commands(CommandRouter& r) {
    for (auto& [name, handler] : std::vector<std::pair<std::string, Handler>>{
             {"api_request", api_request},
             {"session_get", [](App& app, const Json&) -> Result<Json> { return SessionStore(app).view(); }},
             {"session_last_profile",
              [](App& app, const Json& args) -> Result<Json> {
                  SessionStore(app).set_last_profile(args["name"].get<std::string>());
                  return Json(nullptr);
              }},
             {"sign_out",
              [](App& app, const Json&) -> Result<Json> {
                  sign_out(app);
                  return Json(nullptr);
              }},
             {"account_auth",
              [](App& app, const Json& args) -> Result<Json> {
                  return account_auth(app, args["path"].get<std::string>(), args["body"]);
              }},
             {"discord_sign_in", [](App& app, const Json&) -> Result<Json> { return discord_sign_in(app); }},
         }) {
        if (auto s = r.handle(name, handler); !s) return s;
    }
    return {};
}

}  // namespace tw
