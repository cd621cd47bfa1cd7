/*
 * Parses with nlohmann::json while a callback watches for repeated member names. It keeps a stack
 * with one set of names per open object, so {"a":1,"b":{"a":2}} passes and {"a":1,"a":2} is
 * flagged.
 */
#include "core/json_strict.h"

#include <set>
#include <vector>

namespace tw {

std::optional<StrictJson> parse_json_strict(const std::string& text) {
    StrictJson out;
    std::vector<std::set<std::string>> seen;
    auto cb = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (ev == E::object_start) {
            seen.emplace_back();
        } else if (ev == E::object_end) {
            if (!seen.empty()) seen.pop_back();
        } else if (ev == E::key && !seen.empty()) {
            if (!seen.back().insert(parsed.get<std::string>()).second) out.duplicateMember = true;
        }
        // True keeps the value; the callback only observes.
        return true;
    };
    try {
        out.value = nlohmann::json::parse(text, cb);
    } catch (const nlohmann::json::exception&) {  // also number overflow
        return std::nullopt;
    }
    return out;
}

}  // namespace tw
