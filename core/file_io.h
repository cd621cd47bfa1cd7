// Whole-file writes for the small state files.
#pragma once

#include <string>

#include "core/result.h"

namespace tw {

// Creates the parent folders, then creates or truncates the file and writes `content` in one
// go. Errors are the operating system's message text.
Status write_file_whole(const std::string& path, const std::string& content, int mode = 0644);

// The operating system's message for an errno value, e.g. "Permission denied (os error 13)".
std::string os_error_text(int err);

}  // namespace tw
