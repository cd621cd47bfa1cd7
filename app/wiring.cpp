#include "app/wiring.h"

#include "account/commands.h"
#include "account/session.h"
#include "core/app.h"
#include "game/game.h"
#include "install/installer.h"
#include "renders/renders.h"
#include "selfupdate/selfupdate.h"

namespace tw {

Status install_all_commands(CommandRouter& router) {
    // One entry per subsystem; each installs the handlers of the commands it owns.
    const std::initializer_list<Status (*)(CommandRouter&)> installers = {
        &install_core_commands,
        &install_account_commands,
        &install_client_commands,
        &install_game_commands,
        &install_render_commands,
        &install_selfupdate_commands,
    };
    for (auto install : installers) {
        if (auto s = install(router); !s) return s;
    }
    return {};
}

void attach_subsystems(App& app) {
    load_session(app);  // signed in or out from the first command on
    attach_game(app);
}

}  // namespace tw
