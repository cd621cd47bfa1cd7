// The few URL pieces Discord sign-in needs: form encoding both ways and the port and path of
// the redirect address the server names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ kept, space as "+", every other byte
// as "%" and two upper-case hexadecimal digits.
std::string form_encode(std::string_view text);

// Pairs split at "&" (empty ones skipped) and at the first "="; "+" and percent escapes
// decoded, bad UTF-8 replaced. A repeated key keeps its last value.
std::map<std::string, std::string> form_decode(std::string_view query);

struct RedirectTarget {
    uint16_t port = 80;  // 80 when the address names none or its scheme's default
    std::string path;    // normalised; "/" when the address has none
};

// Parses an absolute address the way a browser's URL parser does for what matters here: the
// scheme, the port (a scheme's default port dropped) and the normalised path. nullopt when it
// does not parse.
std::optional<RedirectTarget> parse_redirect_uri(std::string_view uri);

}  // namespace tw
