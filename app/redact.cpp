// What the report hides in the client's log. A secret option's value runs to the end of that
// option, however it is written: the launcher puts the trust store password into
// JAVA_TOOL_OPTIONS as it is (blanks, ';' and '&' included), a player may quote it there or in
// _JAVA_OPTIONS, and the JVM and clients echo those options, their own arguments and JSON.
#include <cctype>
#include <regex>
#include <string_view>

#include "app/report.h"

namespace tw {

namespace {

// Longer lines are cut: nobody reads them in a report, and the pattern matcher recurses once per
// character, so a line of some ten thousand characters would overflow its stack.
constexpr size_t kLongestLine = 2000;
// Shorter values would hide ordinary words and numbers all over the log.
constexpr size_t kShortestSecret = 4;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool is_key_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
}
bool is_quote(char c) { return c == '"' || c == '\''; }

// Names whose value is a secret: they end in one of these words, in any case.
bool is_secret_name(std::string_view name) {
    static constexpr std::string_view words[] = {"password", "passwd", "secret", "token", "session_id", "apikey", "api_key"};
    for (auto word : words) {
        if (name.size() < word.size()) continue;
        std::string_view end = name.substr(name.size() - word.size());
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(end[i])) == word[i];
        if (same) return true;
    }
    return false;
}

// Just past the quote that closes the one opened at `at` (a backslash escapes in double quotes,
// as in JSON and the shell), or the end of the line.
size_t past_quote(std::string_view s, size_t at) {
    const char q = s[at];
    for (size_t i = at + 1; i < s.size(); ++i) {
        if (q == '"' && s[i] == '\\') {
            ++i;
        } else if (s[i] == q) {
            return i + 1;
        }
    }
    return s.size();
}

// Whether the next option or assignment starts at `at` (or the line ends there): "-x...", a
// quoted "-x...", "NAME=", "NAME:", "\"name\":".
bool next_option_at(std::string_view s, size_t at) {
    if (at >= s.size()) return true;
    size_t i = at;
    char q = is_quote(s[i]) ? s[i++] : 0;
    if (i >= s.size()) return false;
    if (s[i] == '-') return i + 1 < s.size() && (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '-');
    if (!std::isalpha(static_cast<unsigned char>(s[i])) && s[i] != '_') return false;
    while (i < s.size() && is_key_char(s[i])) ++i;
    if (q) {
        if (i >= s.size() || s[i] != q) return false;
        ++i;
    }
    return i < s.size() && (s[i] == '=' || s[i] == ':');
}

// Where an unquoted option's value that starts at `at` ends: quoted parts belong to it (the JVM
// joins `a"b c"d` into one option), and a blank ends it only where the next option begins, since
// a value put into JAVA_TOOL_OPTIONS as it is may hold blanks.
size_t value_end(std::string_view s, size_t at) {
    size_t i = at;
    while (i < s.size()) {
        if (is_quote(s[i])) {
            i = past_quote(s, i);
        } else if (is_blank(s[i])) {
            size_t next = i;
            while (next < s.size() && is_blank(s[next])) ++next;
            if (next_option_at(s, next)) return i;
            i = next;
        } else {
            ++i;
        }
    }
    return i;
}

// Hides the value of every secret option or assignment in `line`.
std::string hide_secret_options(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    std::string_view s(line);
    size_t copied = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (!is_key_char(s[i]) || (i > 0 && is_key_char(s[i - 1]))) {
            ++i;
            continue;
        }
        const size_t keyStart = i;
        while (i < s.size() && is_key_char(s[i])) ++i;
        if (!is_secret_name(s.substr(keyStart, i - keyStart))) continue;
        // The whole option may sit in quotes ('-Dx.password=a b'); a quote right after the
        // name closes a quoted name instead ("password": ...).
        char optionQuote = keyStart > 0 && is_quote(s[keyStart - 1]) ? s[keyStart - 1] : 0;
        size_t j = i;
        if (j < s.size() && is_quote(s[j])) {
            if (s[j] == optionQuote) optionQuote = 0;
            ++j;
        }
        while (j < s.size() && is_blank(s[j])) ++j;
        if (j >= s.size() || (s[j] != '=' && s[j] != ':')) continue;
        const size_t afterSign = ++j;
        while (j < s.size() && is_blank(s[j])) ++j;
        if (j > afterSign && next_option_at(s, j)) continue;  // no value: the next option follows
        size_t end = j;
        if (optionQuote) {
            for (; end < s.size() && s[end] != optionQuote; ++end)
                if (optionQuote == '"' && s[end] == '\\') ++end;
            end = std::min(end, s.size());
        } else {
            end = value_end(s, j);
        }
        if (end == j) continue;
        out.append(s.substr(copied, j - copied));
        out += "[hidden]";
        copied = i = end;
    }
    out.append(s.substr(copied));
    return out;
}

}  // namespace

std::string redact_log_line(std::string line, const std::vector<std::string>& secrets) {
    static const std::regex bearer(R"((bearer\s+)[^\s"',;]+)", std::regex::icase);
    for (const auto& s : secrets) {
        if (s.size() < kShortestSecret) continue;
        for (size_t at = line.find(s); at != std::string::npos; at = line.find(s, at + 8))
            line.replace(at, s.size(), "[hidden]");
    }
    // Before the cut, so that a value is hidden whole however long the line.
    line = hide_secret_options(line);
    if (line.size() > kLongestLine) {
        size_t cut = kLongestLine;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut) + " ... (" + std::to_string(line.size() - cut) + " more characters)";
    }
    line = std::regex_replace(line, bearer, "$1[hidden]");
    return line;
}

}  // namespace tw
