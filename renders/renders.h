// Renders: render folders on disk, the lookup of renders for the page (render_set), the wanted
// list for the game client and publishing (renders_want), and the server's copies under
// defaults/. The rest of the launcher needs only the commands.
#pragma once

#include "core/router.h"

namespace tw {

// Adds render_set and renders_want.
[[nodiscard]] Status install_render_commands(CommandRouter& router);

}  // namespace tw
