// The two checks that keep an archive's entries inside the scratch folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tw::install_detail {

// The entry name as a path relative to the top, with "." and ".." resolved; nothing when the
// name is absolute or climbs above the top. "" names the top itself.
std::optional<std::string> contained_path(const std::string& name);

// The entry names exactly as the archive's central directory stores them (NUL bytes kept), in
// its order; empty when the directory cannot be found or read.
std::vector<std::optional<std::string>> central_directory_names(int fd);

}  // namespace tw::install_detail
