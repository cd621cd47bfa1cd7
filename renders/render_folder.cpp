/*
 * Reads render folders from disk and normalises the names used to find them. read_render_folder
 * accepts a folder only when its info.json and last frame are in order; read_render_folders
 * applies it to the children of a parent, and newest_render picks among the results. name_key
 * gives the form in which names are compared, and folder_slug builds on it for folder names. The
 * stamp functions read the decimal times kept in marker files.
 */
#include "renders/render_folder.h"

#include <cwctype>
#include <filesystem>
#include <limits>

#include <locale.h>
#include <nlohmann/json.hpp>

#include "core/text.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// A JSON value that is an integer and not negative ("-0" counts as 0).
std::optional<uint64_t> non_negative_integer(const nlohmann::json& v) {
    // Parsed non-negative numbers are normally stored as unsigned; the next check covers "-0" and
    // values built as signed.
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
    return std::nullopt;
}

std::optional<nlohmann::json> parse_json(const std::string& text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {  // parse errors and numbers out of range
        return std::nullopt;
    }
}

// Unicode simple lower-case mapping; glibc's built-in C.UTF-8 locale carries the full table,
// so the result does not depend on the user's locale.
char32_t to_lower(char32_t c) {
    // Created once and kept for the life of the process. If the locale is unavailable, only A to Z
    // are lowered.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80 || !loc) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

// Removes the coloured text together with its markers: "<col=ff>Red</col> Axe" becomes " Axe". The
// 6 is the length of "</col>". The loop ends because each pass shortens the string, and it stops
// early when the first closing marker precedes the first opening one.
std::string without_colour_runs(std::string s) {
    for (;;) {
        size_t open = s.find("<col=");
        size_t close = s.find("</col>");
        if (open == std::string::npos || close == std::string::npos || close < open) return s;
        s.erase(open, close + 6 - open);
    }
}

// Drops the tags but keeps the text between them: "<b>Axe</b>" becomes "Axe".
std::string without_tags(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t lt = s.find('<', i);
        if (lt == std::string::npos) break;
        size_t gt = s.find('>', lt);
        if (gt == std::string::npos) break;  // a "<" that no ">" follows is text
        out.append(s, i, lt - i);
        i = gt + 1;
    }
    out.append(s, std::min(i, s.size()));
    return out;
}

}  // namespace

// Pads to at least two digits: 0 gives "00.png", 7 gives "07.png" and 123 gives "123.png".
std::string frame_file_name(uint64_t index) {
    std::string digits = std::to_string(index);
    if (digits.size() < 2) digits.insert(0, "0");
    return digits + ".png";
}

std::optional<RenderFolder> read_render_folder(const std::string& path) {
    // A folder named tmp is never taken for a render, even with a valid info.json.
    if (fs::path(path).filename() == "tmp") return std::nullopt;
    auto text = read_file(path + "/info.json");
    if (!text || !utf8_valid(*text)) return std::nullopt;
    auto info = parse_json(*text);
    if (!info || !info->is_object()) return std::nullopt;
    auto name = info->find("name");
    auto time = info->find("time");
    auto frames = info->find("frames");
    if (name == info->end() || !name->is_string() || time == info->end() || frames == info->end()) return std::nullopt;
    auto t = non_negative_integer(*time);
    auto n = non_negative_integer(*frames);
    if (!t || !n || *n < 1) return std::nullopt;
    std::error_code ec;
    // Only the last frame is looked for, so 12 frames require 11.png. The check for at least one
    // frame above keeps *n - 1 from wrapping.
    if (!fs::is_regular_file(path + "/" + frame_file_name(*n - 1), ec)) return std::nullopt;
    // The raw text is kept because later lookups search it and render_delays parses it again.
    // Moving it is fine here, since the parsed values are copies.
    return RenderFolder{path, name->get<std::string>(), std::move(*text), *t, *n};
}

std::vector<std::string> frame_paths(const RenderFolder& render) {
    std::vector<std::string> out;
    out.reserve(render.frames);
    for (uint64_t i = 0; i < render.frames; ++i) out.push_back(render.path + "/" + frame_file_name(i));
    return out;
}

// Unusable entries are skipped instead of failing the list: [100, -1, 50] gives 100 and 50. The
// result can thus be shorter than the number of frames.
std::optional<std::vector<uint32_t>> render_delays(const RenderFolder& render) {
    auto info = parse_json(render.info);
    if (!info || !info->is_object()) return std::nullopt;
    auto delays = info->find("delays");
    if (delays == info->end() || !delays->is_array()) return std::nullopt;
    std::vector<uint32_t> out;
    for (const auto& d : *delays) {
        auto v = non_negative_integer(d);
        if (v && *v <= std::numeric_limits<uint32_t>::max()) out.push_back(static_cast<uint32_t>(*v));
    }
    return out;
}

// Works on code points because some Unicode spaces take several bytes. Text that is not valid
// UTF-8 comes back unchanged.
std::string trim_space(std::string_view text) {
    auto chars = utf8_decode(text);
    if (!chars) return std::string(text);
    size_t b = 0, e = chars->size();
    while (b < e && is_unicode_space((*chars)[b])) ++b;
    while (e > b && is_unicode_space((*chars)[e - 1])) --e;
    return utf8_encode(std::u32string_view(*chars).substr(b, e - b));
}

std::string name_key(std::string_view name) {
    // Colour runs must go first: without_tags would remove their markers and leave the coloured
    // text in the key. "<col=ff>Old</col><b>Iron Axe</b>" gives "iron axe".
    std::string s = without_tags(without_colour_runs(std::string(name)));
    auto chars = utf8_decode(s);
    if (!chars) return s;  // names come from JSON text, so this does not happen
    // No-break spaces become plain ones inside the name too, so both spellings give the same key.
    for (char32_t& c : *chars)
        if (c == 0xA0) c = U' ';
    std::u32string trimmed = utf8_decode(trim_space(utf8_encode(*chars))).value_or(U"");
    for (char32_t& c : trimmed) c = to_lower(c);
    return utf8_encode(trimmed);
}

// Each other code point becomes one underscore: "Iron Axe (5)" gives "iron_axe__5_". No slash or
// dot survives, so the result stays a single path component, but different names can share a slug.
std::string folder_slug(std::string_view name) {
    auto chars = utf8_decode(name_key(name)).value_or(U"");
    std::string out;
    for (char32_t c : chars) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        out.push_back(keep ? static_cast<char>(c) : '_');
    }
    return out;
}

// `keep` sees the bare folder name before info.json is read, which spares reading unwanted
// folders. A missing parent gives an empty list, and an error midway ends the scan with what was
// found. The order is that of the directory, not sorted.
std::vector<RenderFolder> read_render_folders(const std::string& parent,
                                              const std::function<bool(const std::string&)>& keep) {
    std::vector<RenderFolder> out;
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code dirEc;
        if (!keep(name) || !it->is_directory(dirEc)) continue;
        if (auto r = read_render_folder(parent + "/" + name)) out.push_back(std::move(*r));
    }
    return out;
}

// On equal times the later element wins. An empty list gives nullopt.
std::optional<RenderFolder> newest_render(const std::vector<RenderFolder>& renders) {
    const RenderFolder* best = nullptr;
    for (const auto& r : renders)
        if (!best || r.time >= best->time) best = &r;
    if (!best) return std::nullopt;
    return *best;
}

// Accepts outer spaces and one leading plus: "+42" followed by a line feed gives 42, while "-1",
// "4 2" and "+" give nullopt.
std::optional<uint64_t> parse_stamp(std::string_view text) {
    std::string t = trim_space(text);
    std::string_view digits(t);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so v never wraps. With v at 1844674407370955161, a next digit
        // of 5 reaches exactly the maximum and 6 is refused.
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// A missing or malformed file counts as 0, earlier than any positive render time, so publishing
// treats such a render as unsent.
uint64_t read_stamp_file(const std::string& path) {
    auto text = read_file(path);
    if (!text) return 0;
    return parse_stamp(*text).value_or(0);
}

}  // namespace tw
