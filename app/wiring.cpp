#include "app/wiring.h"

#include "install/installer.h"

namespace tw {

Status install_all_commands(CommandRouter& router) {
    // One line per subsystem; each installs the handlers of the commands it owns.
    for (auto install : {&install_core_commands, &install_client_commands}) {
        if (auto s = install(router); !s) return s;
    }
    return {};
}

}  // namespace tw
