// Loading a shared module whose bytes the executable carries: from a sealed memory file, or,
// where the system refuses memory files, from a private file checked against the bytes' digest.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tw {

struct ModuleFileOptions {
    // memfd_create; null means the system's. Tests refuse it to reach the private file.
    int (*createMemoryFile)(const char* name, unsigned int flags) = nullptr;
    // The folders tried in turn for the private file; empty means the user's runtime folder,
    // then the user's cache folder.
    std::vector<std::string> privateFolders;
    // Runs once the private file is written, before it is checked (tests alter it here).
    std::function<void(const std::string& path)> afterPrivateWrite;
};

// dlopen's handle of the module made of `bytes`; `what` names it in the error texts ("the
// window module").
[[nodiscard]] Result<void*> load_module_bytes(std::string_view bytes, const std::string& what,
                                              const ModuleFileOptions& options = {});

// The folders under which the private file goes when memory files are refused: a folder of
// ours under $XDG_RUNTIME_DIR, then under the cache folder ($XDG_CACHE_HOME or ~/.cache).
std::vector<std::string> module_private_folders();

}  // namespace tw
