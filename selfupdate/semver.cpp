/*
 * Parses semantic versions and puts them in order. Numbers stay digit strings throughout, so their
 * size has no integer limit; in return the ordering relies on parse_semver having refused leading
 * zeros. Build metadata is checked and stored, but compare_semver ignores it, so versions
 * differing only there are equal.
 */
#include "selfupdate/semver.h"

namespace tw {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty string too, so callers rule that out separately.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// A numeric part: "0" or digits without a leading zero.
bool valid_number(std::string_view s) { return !s.empty() && all_digits(s) && (s.size() == 1 || s[0] != '0'); }

bool split_identifiers(std::string_view s, bool numericLeadingZeroAllowed, std::vector<std::string>& out) {
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return false;
        for (char c : id)
            if (!is_ident_char(c)) return false;
        // "rc.01" is refused as a pre-release but allowed as build metadata.
        if (!numericLeadingZeroAllowed && all_digits(id) && !valid_number(id)) return false;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Without leading zeros the longer number is the greater: "10" beats "9", which a plain text
// comparison would reverse.
int compare_numbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    size_t plus = text.find('+');
    // The '+' is split off first because build metadata may hold a '-': "1.0.0+a-b" has no
    // pre-release.
    std::string_view head = text.substr(0, plus);
    if (plus != std::string_view::npos) {
        std::vector<std::string> build;
        if (!split_identifiers(text.substr(plus + 1), true, build)) return std::nullopt;
        v.build = std::string(text.substr(plus + 1));
    }
    size_t dash = head.find('-');
    // Only the first '-' separates; later ones belong to the identifiers.
    std::string_view core = head.substr(0, dash);
    if (dash != std::string_view::npos && !split_identifiers(head.substr(dash + 1), false, v.prerelease))
        return std::nullopt;

    std::string* parts[] = {&v.major, &v.minor, &v.patch};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = core.find('.', start);
        if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
        std::string_view n = core.substr(start, i < 2 ? dot - start : std::string_view::npos);
        if (!valid_number(n)) return std::nullopt;
        *parts[i] = std::string(n);
        start = dot + 1;
    }
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (int c = compare_numbers(a.major, b.major)) return c;
    if (int c = compare_numbers(a.minor, b.minor)) return c;
    if (int c = compare_numbers(a.patch, b.patch)) return c;
    // A release outranks its pre-releases.
    if (a.prerelease.empty() || b.prerelease.empty())
        return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
    // The first pair that differs decides.
    for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
        const std::string& x = a.prerelease[i];
        const std::string& y = b.prerelease[i];
        bool xn = all_digits(x), yn = all_digits(y);
        int c;
        if (xn && yn) c = compare_numbers(x, y);
        else if (xn != yn) c = xn ? -1 : 1;  // numeric identifiers sort below alphanumeric ones
        else c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        if (c) return c;
    }
    // With all shared identifiers equal, the longer list is greater: "1.0.0-rc" sorts below
    // "1.0.0-rc.1".
    if (a.prerelease.size() == b.prerelease.size()) return 0;
    return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace tw
