// The player's launcher settings and their file launcher-v2-settings.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tw {

struct Settings {
    std::string graphics = "hd";
    uint32_t memoryMb = 2048;
    std::string channel = "stable";
    bool closeOnPlay = false;
    std::string look = "vale";
    bool memoryRaised = true;

    bool operator==(const Settings&) const = default;
};

// Members in the stored order.
nlohmann::ordered_json settings_to_json(const Settings& s);

// Reads a settings object: unknown members ignored, missing ones defaulted (memoryRaised false
// when missing). A wrong type, a bad memoryMb or a duplicate member makes the whole input
// invalid (nullopt). `text` is parsed here so duplicates can be seen.
std::optional<Settings> settings_from_text(const std::string& text);
std::optional<Settings> settings_from_json(const nlohmann::json& value);

void normalise_settings(Settings& s);

// The stored text: two-space indent, one member per line, no final line break.
std::string settings_text(const Settings& s);

// Defaults for a missing or invalid file (left untouched); otherwise the one-time memory
// migration (saved, failure ignored) and normalisation (not saved).
Settings load_settings(const std::string& home);

Status save_settings(const std::string& path, const Settings& s);

}  // namespace tw
