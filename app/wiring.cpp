#include "app/wiring.h"

#include "renders/renders.h"

namespace tw {

Status install_all_commands(CommandRouter& router) {
    // One line per subsystem; each installs the handlers of the commands it owns.
    for (auto install : {&install_core_commands, &install_render_commands}) {
        if (auto s = install(router); !s) return s;
    }
    return {};
}

}  // namespace tw
