// A stand-in for Discord's authorisation page and the server's code exchange: the page
// (GET shows a small form, or redirects at once with auto=1) sends the browser back to the
// redirect address with a code and the state; the exchange checks the code, the redirect
// address and the PKCE verifier, then signs the Discord user in.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/http_util.h"

namespace devserver {

class DiscordSim {
public:
    DiscordSim(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts, Clock now_ms);
    void install(Routes& routes);

    std::string web_redirect_uri() const;

private:
    void authorize(const Request& req, Response& res);
    void exchange(const Request& req, Response& res);
    void avatar(const Request& req, Response& res);
    bool redirect_allowed(const std::string& uri) const;

    struct Grant {
        std::string redirect_uri;
        std::string challenge;
        std::string discord_id;
        std::string username;
        int64_t expires_ms = 0;
    };

    const DevServerOptions& opts_;
    std::function<std::string()> base_;
    AccountStore& accounts_;
    Clock now_ms_;
    std::mutex mu_;  // guards grants_; held only to add or take a grant
    std::map<std::string, Grant> grants_;  // key: SHA-256 of the code
};

// The Discord-style id the simulation gives a user name: stable, 18 digits.
std::string discord_id_for(const std::string& username);

}  // namespace devserver
