// The update archive: a ZIP that holds the new launcher executable.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace tw {

// The bytes of the entry named `name` at the archive's top level; libzip checks its CRC.
Result<std::string> extract_from_zip(std::string_view zip, const std::string& name);

}  // namespace tw
