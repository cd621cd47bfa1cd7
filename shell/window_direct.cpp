// The window linked into the executable (the test launcher): no module to load.
#include <string>

#include "shell/shell.h"

namespace tw {

std::string window_versions_text();

int run_shell(App& app, const CommandRouter& router, const ShellOptions& options) {
    return run_window(app, router, options);
}

Result<std::string> window_library_versions() { return window_versions_text(); }

}  // namespace tw
