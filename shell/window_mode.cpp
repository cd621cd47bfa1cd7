#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "core/app.h"
#include "core/router.h"
#include "shell/shell.h"

namespace tw {

void apply_rendering_defaults() {
    // With NVIDIA's own driver, WebKitGTK's DMA-BUF renderer shows a blank or white window;
    // its shared-memory path works there. Elsewhere the DMA-BUF renderer stays: it falls back
    // to shared memory by itself where no GPU buffer device exists (virtual machines, Xvfb),
    // and WebDriver screenshots need it. A value the user set wins either way.
    const bool nvidia = ::access("/proc/driver/nvidia/version", F_OK) == 0 || ::access("/sys/module/nvidia", F_OK) == 0;
    if (nvidia) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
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
