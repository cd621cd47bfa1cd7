/*
 * Converts between UTF-8 bytes and Unicode scalars, trims white space, folds ASCII case, writes
 * hexadecimal and reads whole files. The functions that read UTF-8 share one strict decoder, which
 * moves the position past a scalar on success and leaves it in place on failure. Decoding and
 * validation stop at the first fault, while sanitising puts in a mark and goes on. Unicode
 * trimming decodes, trims and encodes again, and falls back to the ASCII form when decoding fails.
 */
#include "core/text.h"

#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

namespace tw {

namespace {

// Decodes one scalar at `i`; returns false on any ill-formed sequence.
bool decode_one(std::string_view s, size_t& i, char32_t& out) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    int len;
    // Smallest value that needs this length. C0 80 would decode to 0, which is below 0x80, so the
    // final check refuses it as overlong.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, out = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, out = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, out = b0 & 0x07;
    } else {
        return false;
    }
    // Comes before the loop so that a sequence cut off by the end of the text is not read past it.
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        out = (out << 6) | (b & 0x3F);
    }
    if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return false;
    i += len;
    return true;
}

}  // namespace

std::optional<std::u32string> utf8_decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c;
        if (!decode_one(bytes, i, c)) return std::nullopt;
        out.push_back(c);
    }
    return out;
}

bool utf8_valid(std::string_view bytes) {
    size_t i = 0;
    char32_t c;
    while (i < bytes.size())
        if (!decode_one(bytes, i, c)) return false;
    return true;
}

// The lead byte carries the length and the top bits, the others six bits each: U+20AC gives E2 82
// AC. The value is not checked, so callers must pass a valid scalar; a surrogate would give three
// bytes that utf8_decode refuses.
void utf8_append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) utf8_append(out, c);
    return out;
}

std::string utf8_sanitize(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t start = i;
        char32_t c;
        if (decode_one(bytes, i, c)) {
            out.append(bytes.substr(start, i - start));
        } else {
            out.append("\xEF\xBF\xBD");
            // decode_one left i at start, so without this step the loop could stand still. With E2
            // 82 41 the mark replaces E2 82, and 41 is then decoded as an ordinary letter.
            i = start + 1;
            // Skip the continuation bytes of the broken sequence so one fault gives one mark.
            while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // U+200B, the zero width space, lies just outside this range and is not white space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trim_unicode(std::string_view text) {
    auto decoded = utf8_decode(text);
    if (!decoded) return trim_ascii(text);
    // A view into decoded, which must outlive it; trimming moves the ends of the view and copies
    // nothing.
    std::u32string_view s = *decoded;
    while (!s.empty() && is_unicode_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_unicode_space(s.back())) s.remove_suffix(1);
    return utf8_encode(s);
}

std::string trim_ascii(std::string_view text, std::string_view chars) {
    size_t b = text.find_first_not_of(chars);
    // Empty text, or text made up wholly of these characters, ends here, so the search from the
    // back is sure to find a position at or after b.
    if (b == std::string_view::npos) return "";
    size_t e = text.find_last_not_of(chars);
    return std::string(text.substr(b, e - b + 1));
}

std::string ascii_lower(std::string text) {
    // Compares plain byte ranges and ignores the locale, so the bytes of multi-byte UTF-8
    // characters, which are 0x80 or above, pass unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string hex_encode(const unsigned char* bytes, size_t size, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first, so 0x4F gives 4f.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

std::optional<std::string> read_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    auto data = read_all(fd.get());  // fails on a folder, or on an I/O error
    if (!data) return std::nullopt;
    return std::move(*data);
}

}  // namespace tw
