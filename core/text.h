// UTF-8 helpers shared by the file readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Strict decode: overlong forms, surrogates and values above U+10FFFF are refused.
std::optional<std::u32string> utf8_decode(std::string_view bytes);
bool utf8_valid(std::string_view bytes);
std::string utf8_encode(std::u32string_view text);
void utf8_append(std::string& out, char32_t c);

// Decodes with every bad sequence replaced by U+FFFD, as a body text read off the network is.
std::string utf8_sanitize(std::string_view bytes);

// Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// Whole-file helpers: a missing or unreadable file gives nullopt.
std::optional<std::string> read_file(const std::string& path);

}  // namespace tw
