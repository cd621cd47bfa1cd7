// The account, session, two-factor and launch-token paths of the REST interface, and
// /launcher/config.
#pragma once

#include <functional>
#include <string>

#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/discord_sim.h"
#include "devserver/http_util.h"

namespace devserver {

// Wraps a handler that needs a signed-in account; answers 401 without one.
using AccountHandler = std::function<void(const Request&, Response&, const AccountView&)>;
Routes::Handler signed_in(AccountStore& accounts, AccountHandler h);

// `config` is the sample answer of /launcher/config; the server puts its own Discord client,
// redirect address and origin in.
void install_account_routes(Routes& routes, AccountStore& accounts, const DevServerOptions& opts,
                            std::function<std::string()> base, DiscordSim& discord, nlohmann::ordered_json config);

}  // namespace devserver
