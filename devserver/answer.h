// What an operation gives back to its route: a status and a JSON body. Errors are
// {"error": text}, the shape the launcher and the page show to the player unchanged.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver {

struct Answer {
    int status = 200;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
};

inline Answer answer_ok(nlohmann::ordered_json body) { return Answer{200, std::move(body)}; }
inline Answer answer_error(int status, const std::string& text) {
    return Answer{status, nlohmann::ordered_json{{"error", text}}};
}

// A member as text; "" when absent or not a string.
inline std::string str_member(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline bool bool_member(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// A whole-number member: a JSON integer, or its digits as text (the older checkout sends ids as
// text); nullopt when absent or anything else.
inline std::optional<int64_t> int_member(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_string()) {
        try {
            size_t used = 0;
            int64_t v = std::stoll(it->get<std::string>(), &used);
            if (used == it->get<std::string>().size()) return v;
        } catch (...) {
        }
    }
    return std::nullopt;
}

}  // namespace devserver
