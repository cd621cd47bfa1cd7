/*
 * Reads and writes key=value text as an ordered map of strings. Reading decodes the text to code
 * points, joins lines that end in an odd number of backslashes into one logical line, splits that
 * at its first unescaped separator, and unescapes key and value last, so an escaped separator
 * cannot cut a key short. Writing escapes each entry so that the reader gives the same strings
 * back for valid UTF-8. A change to one side's rules must therefore be matched on the other.
 */
#include "core/props.h"

#include <optional>

#include "core/text.h"

namespace tw {

namespace {

// Skips white space from `i`, never past `end`: a run of blank lines is then walked once, not
// once per line.
size_t skip_space(const std::u32string& s, size_t i, size_t end) {
    while (i < end && is_unicode_space(s[i])) ++i;
    return i;
}

std::optional<char32_t> hex_scalar(std::u32string_view digits) {
    // Up to four digits, an optional leading "+", as an integer parser of the platform reads them.
    if (!digits.empty() && digits[0] == U'+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint32_t v = 0;
    for (char32_t c : digits) {
        uint32_t d;
        if (c >= U'0' && c <= U'9') d = c - U'0';
        else if (c >= U'a' && c <= U'f') d = c - U'a' + 10;
        else if (c >= U'A' && c <= U'F') d = c - U'A' + 10;
        else return std::nullopt;
        v = v * 16 + d;
    }
    // A surrogate is no character by itself and has no valid UTF-8 form, so a pair of escapes
    // spelling one character loses both halves.
    if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(v);
}

std::string unescape(const std::u32string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c != U'\\') {
            utf8_append(out, c);
            continue;
        }
        if (++i >= s.size()) break;  // a trailing backslash gives nothing
        switch (char32_t e = s[i]) {
            case U't': out.push_back('\t'); break;
            case U'n': out.push_back('\n'); break;
            case U'r': out.push_back('\r'); break;
            case U'f': out.push_back('\f'); break;
            case U'u': {
                size_t take = std::min<size_t>(4, s.size() - (i + 1));
                if (auto v = hex_scalar(std::u32string_view(s).substr(i + 1, take))) utf8_append(out, *v);
                i += take;  // consumed whether or not they made a character
                break;
            }
            default: utf8_append(out, e); break;
        }
    }
    return out;
}

void store_logical_line(const std::u32string& line, PropertiesMap& map) {
    std::u32string key;
    size_t i = 0;
    size_t value_start = line.size();
    while (i < line.size()) {
        char32_t c = line[i];
        // The backslash and its successor are copied as a pair, so an escaped separator stays in
        // the key: "a\=b=c" gives key "a=b" and value "c".
        if (c == U'\\') {
            key.push_back(c);
            if (i + 1 < line.size()) key.push_back(line[i + 1]);
            i += 2;
            continue;
        }
        if (c == U'=' || c == U':') {
            value_start = i + 1;
            break;
        }
        // White space ends the key and may surround one "=" or ":", so "a b", "a=b" and "a = b"
        // store the same entry.
        if (c == U' ' || c == U'\t') {
            size_t j = skip_space(line, i, line.size());
            if (j < line.size() && (line[j] == U'=' || line[j] == U':')) ++j;
            value_start = j;
            break;
        }
        key.push_back(c);
        ++i;
    }
    std::u32string value = value_start < line.size() ? line.substr(skip_space(line, value_start, line.size())) : U"";
    // Keys are compared after unescaping, and the last of several equal keys wins.
    map[unescape(key)] = unescape(value);
}

}  // namespace

PropertiesMap parse_properties(std::string_view text) {
    PropertiesMap map;
    auto decoded = utf8_decode(text);
    if (!decoded) return map;
    const std::u32string& all = *decoded;

    std::u32string logical;
    bool continuing = false;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find(U'\n', pos);
        size_t end = nl == std::u32string::npos ? all.size() : nl;
        size_t next = nl == std::u32string::npos ? all.size() : nl + 1;
        // A "\r" counts as part of the line end only before a "\n".
        if (nl != std::u32string::npos && end > pos && all[end - 1] == U'\r') --end;
        size_t start = skip_space(all, pos, end);
        // Must come before the continue statements below, or a skipped line would be read again
        // for ever.
        pos = next;
        // Inside a continuation "#" and "!" are ordinary content, not the start of a comment.
        if (!continuing && (start == end || all[start] == U'#' || all[start] == U'!')) continue;
        std::u32string line = all.substr(start, end - start);

        if (line.empty()) {  // inside a continuation: ends the logical line
            store_logical_line(logical, map);
            logical.clear();
            continuing = false;
            continue;
        }
        // Two backslashes are one escaped backslash, so an even run ends the line and an odd one
        // continues it. Only the last is dropped; the pairs stay for unescape().
        size_t slashes = 0;
        while (slashes < line.size() && line[line.size() - 1 - slashes] == U'\\') ++slashes;
        if (slashes % 2 == 1) {
            logical.append(line, 0, line.size() - 1);
            continuing = true;
        } else {
            logical.append(line);
            store_logical_line(logical, map);
            logical.clear();
            continuing = false;
        }
    }
    // The text ended on a continuing line; what was gathered still counts.
    if (continuing) store_logical_line(logical, map);
    return map;
}

namespace {

void escape_into(std::string& out, std::string_view text, bool is_key) {
    static const char* hex = "0123456789ABCDEF";
    auto decoded = utf8_decode(text);
    std::u32string chars = decoded ? *decoded : *utf8_decode(utf8_sanitize(text));
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        switch (c) {
            case U'\t': out += "\\t"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'!': case U'#': case U':': case U'=':
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
                continue;
            case U'\\': out += "\\\\"; continue;
            case U' ':
                // A bare space would end a key, and the reader skips white space before a value.
                // Escaping a value's first space is enough, as the skipping stops at the
                // backslash.
                out += (is_key || i == 0) ? "\\ " : " ";
                continue;
            default: break;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else if (c > 0xFFFF) {
            // The reader takes four hex digits at most and drops surrogates, so characters beyond
            // the basic plane are stored as plain UTF-8, which it accepts.
            utf8_append(out, c);
        } else {
            out += "\\u";
            // Highest digit first: U+00E9 gives 0, 0, E, 9.
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
        }
    }
}

}  // namespace

// The header is written unescaped, so it must be a single line for the reader to skip it as a
// comment.
std::string format_properties(std::string_view header, const PropertiesMap& map) {
    std::string out = "#";
    out += header;
    out += '\n';
    for (const auto& [key, value] : map) {
        escape_into(out, key, true);
        out += '=';
        escape_into(out, value, false);
        out += '\n';
    }
    return out;
}

PropertiesMap read_properties_file(const std::string& path) {
    auto data = read_file(path);
    if (!data || !utf8_valid(*data)) return {};
    return parse_properties(*data);
}

}  // namespace tw
