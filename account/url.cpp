/*
 * Converts text to and from form encoding and works out the port and path at which a redirect
 * arrives. Decoding splits the query first and unescapes each piece afterwards. Address parsing
 * peels the input from the outside in: scheme, then query and fragment, authority, user info and
 * port, with the remaining path going through normalise_path. The functions keep no state, and bad
 * addresses are reported as nullopt.
 */
#include "account/url.h"

#include <vector>

#include "core/text.h"

namespace tw {

namespace {

constexpr const char* kHex = "0123456789ABCDEF";

// Returns -1 for anything but a hexadecimal digit, which lets the caller check and convert with
// one function.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass over the input, so decoded characters are not decoded again: "x%2By+z" gives "x+y z",
// the escaped plus staying a plus. A "%" without two hexadecimal digits after it is copied as it
// stands.
std::string form_unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // Checked only once the whole text is decoded, because one character may be spread over
    // several escapes.
    return utf8_sanitize(out);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Having a default port also marks a scheme as special in parse_redirect_uri.
std::optional<uint16_t> default_port(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// "%" is not in the set, so escapes already in the path are not encoded twice.
bool in_path_encode_set(unsigned char c) {
    return c < 0x20 || c >= 0x7F || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
           c == '`' || c == '{' || c == '}';
}

bool is_dot(std::string_view seg) { return seg == "." || lower(seg) == "%2e"; }

// Escaped dots count as dots, in either case, so "%2e%2E" also climbs one level.
bool is_dot_dot(std::string_view seg) {
    std::string l = lower(seg);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Dot segments resolved and the path percent-encode set applied; never empty.
std::string normalise_path(std::string_view raw, bool special) {
    std::string p(raw);
    if (special)
        for (char& c : p)
            if (c == '\\') c = '/';
    std::vector<std::string> segs;
    // Skips the leading slash, which would otherwise yield an empty first segment.
    size_t start = p.empty() || p[0] != '/' ? 0 : 1;
    bool trailingSlash = false;
    // "<=" lets the empty piece after a final slash through as a segment, so "/a/" keeps its slash
    // and "/" gives "/".
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string seg = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool last = slash == std::string::npos;
        if (is_dot_dot(seg)) {
            // At the root there is nothing to remove, so extra ".." segments are ignored.
            if (!segs.empty()) segs.pop_back();
            // A dot segment at the end leaves a folder: "/a/b/.." becomes "/a/".
            trailingSlash = last;
        } else if (is_dot(seg)) {
            trailingSlash = last;
        } else {
            segs.push_back(seg);
            trailingSlash = false;
        }
        if (last) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : segs) {
        out.push_back('/');
        // Unsigned, so bytes from 0x80 up give a valid index into kHex.
        for (unsigned char c : s) {
            if (in_path_encode_set(c)) {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    if (trailingSlash || out.empty()) out.push_back('/');
    return out;
}

}  // namespace

std::string form_encode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::map<std::string, std::string> form_decode(std::string_view query) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    // Also true at the very end, so a query ending in "&" yields one last empty pair, which is
    // skipped.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        std::string_view pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            // Splitting comes before unescaping, so "%26" and "%3D" stay part of the key or value.
            // Without "=", the whole pair is the key.
            std::string key = form_unescape(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : form_unescape(pair.substr(eq + 1));
            out[key] = value;
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

std::optional<RedirectTarget> parse_redirect_uri(std::string_view input) {
    // A browser's parser drops surrounding spaces and controls, and tabs and line breaks inside.
    std::string s;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') s.push_back(c);
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    s = s.substr(b, e - b);

    size_t colon = s.find(':');
    // Rejects relative addresses such as "/callback", as well as empty input.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(s[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    const std::string scheme = lower(s.substr(0, colon));
    const auto defPort = default_port(scheme);
    // Special schemes treat a backslash as a slash and, except for file, must have a host.
    const bool special = defPort.has_value() || scheme == "file";
    std::string rest = s.substr(colon + 1);
    // Query and fragment play no part in where the redirect arrives.
    rest = rest.substr(0, rest.find_first_of("?#"));

    RedirectTarget t;
    auto isSlash = [&](char c) { return c == '/' || (special && c == '\\'); };
    bool hasAuthority = special ? scheme != "file" : rest.rfind("//", 0) == 0;
    if (scheme == "file" && rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        size_t slash = rest.find_first_of("/\\");
        t.path = normalise_path(slash == std::string::npos ? "" : rest.substr(slash), true);
        return t;
    }
    if (!hasAuthority) {
        // Without an authority, a scheme that is not special keeps its path untouched, apart from
        // "/" for an empty one.
        t.path = special ? normalise_path(rest, true) : (rest.empty() ? "/" : rest);
        return t;
    }
    size_t i = 0;
    while (i < rest.size() && isSlash(rest[i])) ++i;
    size_t end = i;
    while (end < rest.size() && !isSlash(rest[end])) ++end;
    std::string authority = rest.substr(i, end - i);
    std::string path = rest.substr(end);
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);

    std::string host = authority, port;
    size_t close = authority.rfind(']');
    size_t pc = authority.rfind(':');
    // Colons inside brackets belong to an IPv6 address: "[::1]:8080" has port 8080, "[::1]" has
    // none.
    if (pc != std::string::npos && (close == std::string::npos || pc > close)) {
        host = authority.substr(0, pc);
        port = authority.substr(pc + 1);
    }
    if (special && host.empty()) return std::nullopt;
    for (unsigned char c : host)
        if (c <= 0x20 || c == '<' || c == '>' || c == '^' || c == '|' || c == '%' || c == '#' || c == '?') return std::nullopt;
    if (!port.empty()) {
        unsigned long v = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned long>(c - '0');
            // Tested after each digit, so a long run of digits cannot overflow v; 99999 is refused
            // at its fifth digit.
            if (v > 65535) return std::nullopt;
        }
        if (!defPort || v != *defPort) t.port = static_cast<uint16_t>(v);
    }
    t.path = normalise_path(path, special);
    return t;
}

}  // namespace tw
