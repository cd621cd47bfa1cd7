/*
 * Turns the launcher's settings into JSON text and back, and keeps them in a file under the given
 * home directory. Text passes a strict parse and then a type check of each known member; a failure
 * in either gives no settings, which loading turns into defaults. Migration and normalisation
 * happen on loading, while saving writes the values as given.
 */
#include "core/settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "core/json_strict.h"
#include "core/text.h"

namespace tw {

namespace fs = std::filesystem;
using nlohmann::json;

nlohmann::ordered_json settings_to_json(const Settings& s) {
    nlohmann::ordered_json j;
    j["graphics"] = s.graphics;
    j["memoryMb"] = s.memoryMb;
    j["channel"] = s.channel;
    j["closeOnPlay"] = s.closeOnPlay;
    j["look"] = s.look;
    j["memoryRaised"] = s.memoryRaised;
    return j;
}

std::optional<Settings> settings_from_json(const json& v) {
    if (!v.is_object()) return std::nullopt;
    Settings s;
    // The struct's own default is true, for fresh settings. A file without the member has to read
    // as false, or load_settings would skip its migration.
    s.memoryRaised = false;
    for (const char* name : {"graphics", "channel", "look"}) {
        auto it = v.find(name);
        if (it == v.end()) continue;
        if (!it->is_string()) return std::nullopt;
        std::string& field = std::string(name) == "graphics" ? s.graphics
                             : std::string(name) == "channel" ? s.channel
                                                              : s.look;
        field = it->get<std::string>();
    }
    if (auto it = v.find("memoryMb"); it != v.end()) {
        // Only whole, non-negative numbers that fit 32 bits; fractions and floats are refused.
        if (!it->is_number_unsigned() || it->get<uint64_t>() > 4294967295ULL) return std::nullopt;
        s.memoryMb = static_cast<uint32_t>(it->get<uint64_t>());
    }
    for (auto [name, field] : {std::pair{"closeOnPlay", &s.closeOnPlay}, std::pair{"memoryRaised", &s.memoryRaised}}) {
        auto it = v.find(name);
        if (it == v.end()) continue;
        if (!it->is_boolean()) return std::nullopt;
        *field = it->get<bool>();
    }
    return s;
}

std::optional<Settings> settings_from_text(const std::string& text) {
    if (!utf8_valid(text)) return std::nullopt;
    auto parsed = parse_json_strict(text);
    if (!parsed || parsed->duplicateMember) return std::nullopt;
    return settings_from_json(parsed->value);
}

// The comparison is exact, so "Beta" becomes "stable". Memory is left as it is.
void normalise_settings(Settings& s) {
    if (s.graphics != "classic") s.graphics = "hd";
    if (s.channel != "beta") s.channel = "stable";
    if (s.look != "634") s.look = "vale";
}

std::string settings_text(const Settings& s) { return settings_to_json(s).dump(2); }

Settings load_settings(const std::string& home) {
    std::string path = home + "/launcher-v2-settings.json";
    auto text = read_file(path);
    if (!text) return Settings{};
    auto stored = settings_from_text(*text);
    if (!stored) return Settings{};
    Settings s = *stored;
    // The flag is set whatever the size was: 768 becomes 2048, 4096 stays, and a 768 chosen later
    // is kept because the flag is then stored as true.
    if (!s.memoryRaised) {
        if (s.memoryMb == 768) s.memoryMb = 2048;
        s.memoryRaised = true;
        (void)save_settings(path, s);  // best effort; memory already holds the migrated values
    }
    // Comes after the save, so the migrated file keeps its names as they were written.
    normalise_settings(s);
    return s;
}

Status save_settings(const std::string& path, const Settings& s) {
    return write_file_whole(path, settings_text(s));
}

}  // namespace tw
