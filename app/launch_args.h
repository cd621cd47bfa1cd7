// The launcher's own command-line options; configuration arguments (-Dtarnwick.KEY=VALUE,
// --tarnwick.KEY=VALUE) are left to start-up, which reads them from the whole list.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace tw {

struct LaunchArgs {
    // Set: the headless command mode with this command name.
    std::optional<std::string> invoke;
    std::string invokeArgs = "{}";  // JSON text, checked
    bool follow = false;
    bool automation = false;
    // --commands: print the command table and stop.
    bool commands = false;
};

// Fails with the usage problem as a sentence. Only the headless mode refuses options it does
// not know (and --follow without it): a window start ignores them, as desktop entries pass
// their own (-Dsun.java2d...).
[[nodiscard]] Result<LaunchArgs> parse_launch_args(int argc, const char* const* argv);

}  // namespace tw
