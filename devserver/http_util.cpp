/*
 * Gives the route handlers their common ways to read a request and write an answer, and keeps the
 * table behind 404 and 405. Handlers answer through reply_json(), which the error and answer
 * helpers also use. Routes::add() registers a path twice and notes its pattern; after the last
 * route, finish() installs catch-alls that look the path up in those notes.
 */
#include "devserver/http_util.h"

#include <ctime>

namespace devserver {

void reply_json(Response& res, const ojson& value, int status) {
    res.status = status;
    // Queries echoed into answers may carry bytes that are not UTF-8: they are replaced, so
    // that an answer can always be written.
    res.set_content(value.dump(-1, ' ', false, ojson::error_handler_t::replace), "application/json");
}

void reply_error(Response& res, int status, const std::string& text) {
    reply_json(res, ojson{{"error", text}}, status);
}

void reply_answer(Response& res, const Answer& answer) { reply_json(res, answer.body, answer.status); }

std::string url_encode(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned keeps c >> 4 within 0 to 15 for UTF-8 text. A slash, 0x2F, splits
    // into 2 and 15 and becomes "%2F".
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') out += char(c);
        else if (c == ' ') out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Works one character at a time on the input, so the "&" of an entity it has written is not
// escaped again. Both quote marks are covered, so the result also fits in an attribute.
std::string html_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<json> json_body(const Request& req, Response& res) {
    if (req.body.empty()) return json::object();
    // With exceptions switched off, broken JSON comes back as a discarded value, which is tested
    // before the type.
    json value = json::parse(req.body, nullptr, false);
    if (value.is_discarded()) {
        reply_error(res, 400, "The request body is not valid JSON.");
        return std::nullopt;
    }
    if (!value.is_object()) {
        reply_error(res, 400, "The request body must be a JSON object.");
        return std::nullopt;
    }
    return value;
}

std::string bearer_token(const Request& req) {
    std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // A header of just "Bearer " has no token and counts as absent.
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return "";
    std::string token = h.substr(prefix.size());
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    return token;
}

// "/api/news" becomes "/news", while "/apix" stays whole because the slash is part of the prefix.
std::string route_path(const Request& req) {
    const std::string& p = req.path;
    if (p == "/api") return "/";
    if (p.rfind("/api/", 0) == 0) return p.substr(4);
    return p;
}

std::string query_param(const Request& req, const char* key) { return req.has_param(key) ? req.get_param_value(key) : ""; }

std::string lower_ascii(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// For text that is all white space both searches give npos, so a is tested before the length is
// worked out.
std::string trim_space(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

void Routes::add(const std::string& method, const std::string& pattern, Handler h) {
    // The pattern is noted without "/api", so a lookup must go through route_path() first.
    known_.emplace_back(method, std::regex(pattern));
    for (const std::string& p : {pattern, "/api" + pattern}) {
        if (method == "GET") server_.Get(p, h);
        else if (method == "POST") server_.Post(p, h);
        else if (method == "PUT") server_.Put(p, h);
        else if (method == "DELETE") server_.Delete(p, h);
    }
}

bool Routes::known_with_other_method(const std::string& method, const std::string& path) const {
    for (const auto& [m, re] : known_)
        if (m != method && std::regex_match(path, re)) return true;
    return false;
}

void Routes::finish() {
    auto fallback = [this](const std::string& method) {
        return [this, method](const Request& req, Response& res) {
            // A GET for "/api/auth/discord/exchange" is looked up as "/auth/discord/exchange",
            // matches the pattern noted for POST and answers 405.
            if (known_with_other_method(method, route_path(req)))
                reply_error(res, 405, "Method not allowed.");
            else
                reply_error(res, 404, "Not found.");
        };
    };
    server_.Get(".*", fallback("GET"));
    server_.Post(".*", fallback("POST"));
    server_.Put(".*", fallback("PUT"));
    server_.Delete(".*", fallback("DELETE"));
    server_.Patch(".*", fallback("PATCH"));
    server_.Options(".*", fallback("OPTIONS"));
}

int64_t iso_time_ms(const ojson& v) {
    if (!v.is_string()) return -1;
    std::tm tm{};
    if (!strptime(v.get<std::string>().c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) return -1;
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
    return int64_t(timegm(&tm)) * 1000;
}

std::string iso_time(int64_t ms) {
    // Whole seconds only: 1999 ms is written as second 1.
    std::time_t t = ms / 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace devserver
