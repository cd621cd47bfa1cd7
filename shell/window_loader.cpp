// run_shell for the launcher executable: the window's code (shell/backends) is a module kept
// inside the executable and loaded from memory when a window is wanted. Linking GTK and
// WebKitGTK into the executable itself made every headless `--invoke` command bind their 183
// libraries first (about 60 ms of each command); the launcher stays one file.
#include <iostream>
#include <string>
#include <string_view>

#include <dlfcn.h>

#include "shell/module_file.h"
#include "shell/shell.h"

extern "C" const unsigned char tw_window_module_start[];
extern "C" const unsigned char tw_window_module_end[];

namespace tw {
namespace {

// The loaded module, or why it could not be loaded. Loaded once per process and kept.
Result<void*> window_module() {
    static void* handle = nullptr;
    if (handle) return handle;
    std::string_view bytes(reinterpret_cast<const char*>(tw_window_module_start),
                           static_cast<std::size_t>(tw_window_module_end - tw_window_module_start));
    auto loaded = load_module_bytes(bytes, "the window module");
    if (!loaded) return fail(loaded.error());
    handle = *loaded;
    return handle;
}

template <typename Fn>
Result<Fn*> entry(const char* name) {
    auto module = window_module();
    if (!module) return fail(module.error());
    void* symbol = ::dlsym(*module, name);
    if (!symbol) return fail(std::string("the window module has no ") + name);
    return reinterpret_cast<Fn*>(symbol);
}

}  // namespace

int run_shell(App& app, const CommandRouter& router, const ShellOptions& options) {
    auto run = entry<int(App&, const CommandRouter&, const ShellOptions&)>("tw_window_run");
    if (!run) {
        std::cerr << kLauncherFailure << "\n(" << run.error() << ")\n";
        return 1;
    }
    return (*run)(app, router, options);
}

Result<std::string> window_library_versions() {
    auto versions = entry<void(char*, std::size_t)>("tw_window_versions");
    if (!versions) return fail(versions.error());
    char text[256];
    (*versions)(text, sizeof text);
    return std::string(text);
}

}  // namespace tw
