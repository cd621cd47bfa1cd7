/*
 * Turns the text of an update feed into an AvailableUpdate, an empty result when the feed has no
 * greater version, or a sentence saying what is wrong. read_feed compares the versions first and
 * looks at the remaining fields only when the feed's is greater, so a bad date or a lacking
 * download goes unreported to a launcher that is up to date. Dates are checked and rewritten by
 * hand in format_feed_date. The signature is handed on as text, without being decoded here.
 */
#include "selfupdate/feed.h"

#include <nlohmann/json.hpp>

#include "selfupdate/semver.h"

namespace tw {

namespace {

// Reads `n` digits at `pos` into `out`.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
    // The length is tested before any character is read, so a caller may name a position near or
    // past the end.
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// A missing or null field is simply absent; only a value of another type sets `bad`. It is never
// cleared here, so the caller starts it as false.
std::optional<std::string> optional_text(const nlohmann::json& doc, const char* name, bool& bad) {
    auto it = doc.find(name);
    if (it == doc.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        bad = true;
        return std::nullopt;
    }
    return it->get<std::string>();
}

}  // namespace

std::optional<std::string> format_feed_date(std::string_view s) {
    int y, mo, d, h, mi, sec;
    // The order of the tests matters: the first proves four characters only, and the size test
    // must pass before s[4] and later ones are indexed. 19 is the length of "2026-12-14T09:05:00".
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
        s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    // The month's range is tested before days_in_month, which uses it as an array index.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || sec > 59) return std::nullopt;

    size_t pos = 19;
    std::string fraction;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') fraction.push_back(s[pos++]);
        if (fraction.empty()) return std::nullopt;
        // Further digits are cut, not rounded. Trailing zeros go next, so ".120" ends as "12" and
        // ".000" as "0".
        if (fraction.size() > 9) fraction.resize(9);  // nanoseconds are the finest kept
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty()) fraction.push_back('0');

    char sign = '+';
    int oh = 0, om = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        sign = s[pos];
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;

    auto two = [](int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
    // The year is built in pieces to keep four digits: 987 gives "0987". The hour has no padding,
    // and the offset is printed as given, with no conversion to UTC.
    return std::to_string(y / 1000) + std::to_string(y / 100 % 10) + two(y % 100) + "-" + two(mo) + "-" + two(d) + " " +
           std::to_string(h) + ":" + two(mi) + ":" + two(sec) + "." + fraction + " " + sign + two(oh) + ":" + two(om) +
           ":00";
}

Result<std::optional<AvailableUpdate>> read_feed(std::string_view body, const std::string& current,
                                                 const std::string& target) {
    // The false turns exceptions off: malformed JSON comes back as a discarded value, tested next.
    auto doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("The launcher update feed is not a JSON object.");

    auto ver = doc.find("version");
    if (ver == doc.end() || !ver->is_string()) return fail("The launcher update feed names no version.");
    std::string offered = ver->get<std::string>();
    auto theirs = parse_semver(offered);
    if (!theirs) return fail("The launcher update feed's version \"" + offered + "\" is not a semantic version.");
    auto ours = parse_semver(current);
    if (!ours) return fail("The launcher's own version \"" + current + "\" is not a semantic version.");
    if (compare_semver(*theirs, *ours) <= 0) return std::optional<AvailableUpdate>();

    AvailableUpdate u;
    u.version = offered;
    bool bad = false;
    u.notes = optional_text(doc, "notes", bad);
    if (bad) return fail("The launcher update feed's notes are not text.");
    // A pub_date that is not text gives nullopt and skips this block, so `bad` is tested again
    // after it.
    if (auto date = optional_text(doc, "pub_date", bad)) {
        u.date = format_feed_date(*date);
        if (!u.date) return fail("The launcher update feed's pub_date \"" + *date + "\" is not an RFC 3339 date and time.");
    }
    if (bad) return fail("The launcher update feed's pub_date is not text.");

    const nlohmann::json* source = &doc;
    if (auto p = doc.find("platforms"); p != doc.end() && !p->is_null()) {
        if (!p->is_object()) return fail("The launcher update feed's platforms are not an object.");
        if (auto e = p->find(target); e != p->end()) {
            if (!e->is_object()) return fail("The launcher update feed's entry for " + target + " is not an object.");
            // An entry for the target replaces the document's own fields altogether: if it lacks a
            // url or signature the read fails, with no fallback. The pointer refers into `doc`.
            source = &*e;
        }
    }
    auto url = source->find("url");
    auto sig = source->find("signature");
    if (url == source->end() || sig == source->end() || !url->is_string() || !sig->is_string())
        return fail("The launcher update feed offers no download for " + target + ".");
    u.url = url->get<std::string>();
    u.signature = sig->get<std::string>();
    return std::optional<AvailableUpdate>(std::move(u));
}

}  // namespace tw
