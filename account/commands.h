// The account subsystem's commands: api_request, session_get, session_last_profile, sign_out,
// account_auth and discord_sign_in.
#pragma once

#include "core/router.h"

namespace tw {

[[nodiscard]] Status install_account_commands(CommandRouter& router);

// Cancels a waiting Discord sign-in, tells the server (when signed in; the outcome does not
// matter), forgets the whole session and deletes its file.
void sign_out(App& app);

}  // namespace tw
