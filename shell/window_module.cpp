// The entry points of the window module: the window's code and the toolkit and web engine it
// links, loaded by run_shell only when a window is wanted (window_loader.cpp).
#include <cstring>
#include <string>

#include "shell/shell.h"

namespace tw {
std::string window_versions_text();
}

extern "C" __attribute__((visibility("default"))) int tw_window_run(tw::App& app, const tw::CommandRouter& router,
                                                                    const tw::ShellOptions& options) {
    return tw::run_window(app, router, options);
}

extern "C" __attribute__((visibility("default"))) void tw_window_versions(char* out, std::size_t size) {
    std::string text = tw::window_versions_text();
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}
