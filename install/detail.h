// Helpers shared by the files of this folder, not part of its interface.
#pragma once

#include <string>
#include <string_view>

namespace tw::install_detail {

// Leading and trailing Unicode white space removed; invalid UTF-8 is trimmed of ASCII space only.
std::string trim(std::string_view text);

std::string ascii_lower(std::string text);

}  // namespace tw::install_detail
