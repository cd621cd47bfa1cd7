// JSON parsing that also reports members that occur twice in one object, which the plain
// parser silently collapses.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tw {

struct StrictJson {
    nlohmann::json value;
    bool duplicateMember = false;
};

// nullopt when the text is not JSON.
std::optional<StrictJson> parse_json_strict(const std::string& text);

}  // namespace tw
