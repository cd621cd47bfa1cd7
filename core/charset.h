// Body text of a network answer, decoded by the character set its Content-Type names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The charset parameter of a Content-Type value, unquoted and in lower case.
std::optional<std::string> content_type_charset(std::string_view contentType);

// UTF-8 text of `bytes`: decoded by the named charset (UTF-8 when none is named or the name is
// unknown); bytes that do not decode become U+FFFD.
std::string decode_body(std::string_view bytes, const std::optional<std::string>& contentType);

}  // namespace tw
