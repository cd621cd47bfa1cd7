/*
 * Text helpers that trim white space and lower ASCII letters; trimming works on decoded code
 * points, so multi-byte spaces go too, and falls back to bytes when decoding fails.
 */
#include "install/detail.h"

#include "core/text.h"

namespace tw::install_detail {

std::string trim(std::string_view text) {
    auto decoded = utf8_decode(text);
    if (!decoded) {
        size_t b = text.find_first_not_of(" \t\r\n\f\v");
        // Text of nothing but spaces ends here; substr would throw on npos.
        if (b == std::string_view::npos) return "";
        size_t e = text.find_last_not_of(" \t\r\n\f\v");
        return std::string(text.substr(b, e - b + 1));
    }
    std::u32string_view s = *decoded;
    while (!s.empty() && is_unicode_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_unicode_space(s.back())) s.remove_suffix(1);
    return utf8_encode(s);
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace tw::install_detail
