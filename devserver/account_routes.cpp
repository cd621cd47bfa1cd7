/*
 * Connects URL paths to the account store: a handler reads the bearer token or JSON body, calls
 * one store operation and sends back the Answer it returns. Paths for a signed-in player go
 * through signed_in, which turns the token into an AccountView first, so the account id comes from
 * the session and not from the body. The handlers hold references to the store, the options and
 * the Discord simulator, so all three must outlive the routes.
 */
#include "devserver/account_routes.h"

namespace devserver {

Routes::Handler signed_in(AccountStore& accounts, AccountHandler h) {
    // account_for_session has released the store's mutex by the time h runs. That matters because
    // h usually calls the store again, and a std::mutex cannot be locked twice by one thread.
    return [&accounts, h = std::move(h)](const Request& req, Response& res) {
        auto account = accounts.account_for_session(bearer_token(req));
        if (!account) return reply_error(res, 401, "Your session has ended. Sign in again.");
        h(req, res, *account);
    };
}

void install_account_routes(Routes& routes, AccountStore& accounts, const DevServerOptions& opts,
                            std::function<std::string()> base, DiscordSim& discord, nlohmann::ordered_json config) {
    routes.get("/launcher/config", [&opts, base, &discord, config](const Request& req, Response& res) {
        // The page in a browser asks under /api and must get the browser back to itself;
        // the launcher asks at the base and listens on its loopback port.
        bool browser = req.path.starts_with("/api/");
        // A fresh copy for each request, so the captured sample stays as it was given.
        ojson answer = config;
        answer["discord_client_id"] = opts.discord_client_id;
        answer["redirect_uri"] = browser ? discord.web_redirect_uri() : opts.redirect_uri;
        // Asked for at request time, not when the routes are installed.
        answer["discord_origin"] = base();
        reply_json(res, answer);
    });

    auto with_body = [&accounts](Answer (AccountStore::*op)(const nlohmann::json&)) {
        // op is captured by value because the returned handler outlives this call.
        return [&accounts, op](const Request& req, Response& res) {
            auto body = json_body(req, res);
            if (body) reply_answer(res, (accounts.*op)(*body));
        };
    };
    routes.post("/auth/account/sign-in", with_body(&AccountStore::sign_in));
    routes.post("/auth/account/register", with_body(&AccountStore::register_account));
    routes.post("/auth/account/recover", with_body(&AccountStore::recover));
    // Not wrapped in signed_in: logout itself answers 401 when the token matches no session.
    routes.post("/auth/logout", [&accounts](const Request& req, Response& res) {
        reply_answer(res, accounts.logout(bearer_token(req)));
    });

    routes.post("/auth/launch-token", signed_in(accounts, [&accounts](const Request& req, Response& res, const AccountView&) {
        // The store gets the token again and looks the session up under its own lock, so one that
        // ended in between still gets a 401.
        auto body = json_body(req, res);
        if (body) reply_answer(res, accounts.launch_token(bearer_token(req), *body));
    }));
    // For the game client: who a launch token stands for.
    routes.post("/game/verify-launch-token", [&accounts](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (body) reply_answer(res, accounts.verify_launch_token(str_member(*body, "token")));
    });

    routes.get("/auth/v2/2fa/status", signed_in(accounts, [&accounts](const Request&, Response& res, const AccountView& a) {
        reply_answer(res, accounts.twofa_status(a.id));
    }));
    auto twofa = [&accounts](Answer (AccountStore::*op)(int64_t, const nlohmann::json&)) {
        return signed_in(accounts, [&accounts, op](const Request& req, Response& res, const AccountView& a) {
            auto body = json_body(req, res);
            if (body) reply_answer(res, (accounts.*op)(a.id, *body));
        });
    };
    routes.post("/auth/v2/2fa/setup", signed_in(accounts, [&accounts](const Request&, Response& res, const AccountView& a) {
        reply_answer(res, accounts.twofa_setup(a.id));
    }));
    routes.post("/auth/v2/2fa/confirm", twofa(&AccountStore::twofa_confirm));
    routes.post("/auth/v2/2fa/remember", twofa(&AccountStore::twofa_remember));
    // Written out because twofa_device is const, and a pointer to a const member function does not
    // fit the parameter type of the twofa helper.
    routes.post("/auth/v2/2fa/device", signed_in(accounts, [&accounts](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (body) reply_answer(res, accounts.twofa_device(a.id, *body));
    }));
    routes.post("/auth/v2/2fa/forget-devices", signed_in(accounts, [&accounts](const Request&, Response& res, const AccountView& a) {
        reply_answer(res, accounts.twofa_forget(a.id));
    }));
    routes.post("/auth/v2/2fa/disable", twofa(&AccountStore::twofa_disable));
}

}  // namespace devserver
