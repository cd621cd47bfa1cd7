#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/app.h"
#include "core/router.h"
#include "shell/shell.h"

namespace tw {

void apply_rendering_defaults() {
    // The DMA-BUF renderer shows a blank window with some GPU drivers (and in virtual
    // machines); the older shared-memory path works everywhere and keeps WebGL.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

void run_window_mode(int argc, char** argv, const ShellOptions& options,
                     const std::function<Status(CommandRouter&)>& install) {
    auto built = build_app(process_inputs(argc, argv));
    if (!built) {
        std::cerr << built.error() << "\n";
        std::exit(1);
    }
    CommandRouter router;
    if (auto s = install(router); !s) {
        std::cerr << s.error() << "\n";
        std::exit(1);
    }
    int code = run_shell(**built, router, options);
    // Tasks may still run (a sign-in waiting for its redirect, a watcher of a game that keeps
    // running); leave without tearing down the state they use.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace tw
