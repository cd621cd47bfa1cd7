// The headless command mode: one command through the router without the window, events and
// the answer printed as JSON lines.
#pragma once

#include <string>

namespace tw {

struct App;
class CommandRouter;

struct InvokeOptions {
    std::string command;
    std::string argsJson = "{}";
    bool follow = false;  // keep printing events until a client-exit was printed
};

// `options.argsJson` is JSON text (the option reader checks). Returns the process exit
// status: 0 after a result, 1 after an error.
int run_invoke(App& app, const CommandRouter& router, const InvokeOptions& options);

// --commands: the router's table as one JSON array on standard output. Returns 0.
int print_command_table(const CommandRouter& router);

}  // namespace tw
