// Putting a new launcher executable in place of the running one, and starting it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tw {

// The running executable's file, with links resolved.
Result<std::string> running_executable();

// Whether this process may put a new file in place of `target`: its folder must take a new
// file and the rename, and the file itself must be writable (an immutable file or one on a
// read-only mount is not), as when the system's package manager installed it. Fails with
// the sentence the install then gives; nothing is written.
Status check_replaceable(const std::string& target);

// Writes `bytes` beside `target`, checks that the written file is whole and executable, and
// renames it over `target` in one step. On any failure `target` is left as it was and the
// written file is removed.
Status replace_executable(const std::string& target, std::string_view bytes);

// The arguments a restart passes. They are the process's own, except that a headless
// `--invoke launcher_update_install` becomes `--invoke app_info`: running the install again
// would only find the version just installed (or loop on a feed that keeps offering one),
// while app_info tells the caller which version now runs.
std::vector<std::string> restart_arguments(const std::vector<std::string>& args);

// Replaces this process by `executable` with `args` (the program path first). Returns only
// when that failed.
Status exec_executable(const std::string& executable, const std::vector<std::string>& args);

}  // namespace tw
