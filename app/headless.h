// The headless command mode: start-up without the window, one command through the router,
// events and the answer printed as JSON lines.
#pragma once

#include <string>
#include <vector>

namespace tw {

struct InvokeOptions {
    std::string command;
    std::string argsJson = "{}";
    bool follow = false;  // keep printing events until a client-exit was printed
};

// Returns the process exit status: 0 after a result, 1 after an error.
int run_invoke(int argc, char** argv, const InvokeOptions& options);

}  // namespace tw
