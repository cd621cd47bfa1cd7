// Installs every subsystem's command handlers into the router.
#pragma once

#include "core/router.h"

namespace tw {
Status install_all_commands(CommandRouter& router);
}
