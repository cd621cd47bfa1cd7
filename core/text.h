// Text helpers shared across the launcher: UTF-8, white space, ASCII case and hexadecimal.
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

// Leading and trailing Unicode white space removed; text that is not UTF-8 loses leading and
// trailing ASCII white space only.
std::string trim_unicode(std::string_view text);

// Leading and trailing characters of `chars` removed (by default ASCII white space).
std::string trim_ascii(std::string_view text, std::string_view chars = " \t\r\n\f\v");

// A to Z made lower case; every other byte kept.
std::string ascii_lower(std::string text);

// Two hexadecimal digits per byte, lower case unless asked otherwise.
std::string hex_encode(const unsigned char* bytes, size_t size, bool upper = false);

// Whole-file helpers: a missing or unreadable file gives nullopt.
std::optional<std::string> read_file(const std::string& path);

}  // namespace tw
