// Client installation, the public face: the page's client_state and client_update commands,
// and (through the headers below, one per concept) what play in the game subsystem runs the
// same way: the manifest, downloads, the Java runtime, the installed record and the update.
#pragma once

#include "core/router.h"
#include "install/client_state.h"
#include "install/download.h"
#include "install/installed.h"
#include "install/manifest.h"
#include "install/runtime.h"

namespace tw {

// Adds client_state and client_update.
[[nodiscard]] Status install_client_commands(CommandRouter& router);

}  // namespace tw
