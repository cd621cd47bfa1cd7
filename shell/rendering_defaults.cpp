#include <cstdlib>
#include <unistd.h>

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

}  // namespace tw
