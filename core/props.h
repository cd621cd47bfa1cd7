// The key=value text format of session.properties, installed.properties,
// launcher-v2.properties and the update manifest. One reader and one writer for all of them:
// files written by one version are read by the next, so the rules here are fixed.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tw {

// Ordered by the keys' UTF-8 bytes, which std::string's ordering is.
using PropertiesMap = std::map<std::string, std::string>;

// Never fails: malformed escapes vanish, lines without a separator give an empty value.
// `text` must be valid UTF-8 (callers check; see read_properties_file).
PropertiesMap parse_properties(std::string_view text);

// "#" + header + "\n", then one escaped key=value line per entry in key order.
std::string format_properties(std::string_view header, const PropertiesMap& map);

// A missing, unreadable or non-UTF-8 file reads as an empty map.
PropertiesMap read_properties_file(const std::string& path);

}  // namespace tw
