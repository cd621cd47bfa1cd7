// Child processes. Every child the launcher starts (the game client, the system opener, the
// Java probes) gets the standard descriptors 0, 1 and 2 and nothing else: a socket or file the
// launcher holds must not live on in a program that may outlast it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace tw {

struct SpawnSpec {
    // A path, or a name looked up on PATH when it holds no "/".
    std::string program;
    std::vector<std::string> args;  // after the program itself
    // "NAME=value" entries; nullopt passes the launcher's own environment.
    std::optional<std::vector<std::string>> env;
    std::string workDir;  // empty: the launcher's
    // Descriptors to become the child's 1 and 2; -1 passes the launcher's own. Standard input is
    // always the null device.
    int stdoutFd = -1;
    int stderrFd = -1;
    // Default signal dispositions and an empty mask: the launcher's set-up is not the child's.
    bool resetSignals = false;
};

// Starts the child; fails with the operating system's message ("... (os error N)") when it
// cannot be started.
[[nodiscard]] Result<pid_t> spawn_process(const SpawnSpec& spec);

// Starts `program` found on PATH with `args`, without a shell, detached; the child is reaped.
// Fails with a sentence when it cannot be started.
[[nodiscard]] Status spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Hands an address to the system's opener (the default browser for web links).
[[nodiscard]] Status open_outside_address(const std::string& url);

// Marks every descriptor above 2 close-on-exec, for a process about to replace itself; they
// stay usable should the exec fail.
void close_descriptors_on_exec();

}  // namespace tw
