// Small helpers every route file shares: JSON answers and errors, reading a JSON body, the
// bearer token, and the route table that registers each path at the base and under /api.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/answer.h"

namespace devserver {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using httplib::Request;
using httplib::Response;

void reply_json(Response& res, const ojson& value, int status = 200);
void reply_error(Response& res, int status, const std::string& text);
void reply_answer(Response& res, const Answer& answer);

// application/x-www-form-urlencoded and query values.
std::string url_encode(const std::string& s);
// Text for an HTML page.
std::string html_escape(const std::string& s);

// The body as a JSON object; an empty body counts as {}. On anything else answers 400 and
// gives nullopt, so a handler only has to return.
std::optional<json> json_body(const Request& req, Response& res);

// The token of "Authorization: Bearer X"; "" when there is none.
std::string bearer_token(const Request& req);

// The path without the optional "/api" prefix of browser mode.
std::string route_path(const Request& req);

// A query value; "" when it is absent.
std::string query_param(const Request& req, const char* key);
// ASCII lower case, for names compared without case.
std::string lower_ascii(std::string s);
// Without leading and trailing white space.
std::string trim_space(const std::string& s);
// "2027-06-30T20:00:00Z" in milliseconds since 1970; -1 when it is not such a text.
int64_t iso_time_ms(const ojson& v);
// Milliseconds since 1970 as "2027-06-30T20:00:00Z" (whole seconds, rounded down).
std::string iso_time(int64_t ms);

// Registers every route at the base and under /api, remembers the patterns so that a known
// path asked with another method answers 405 rather than 404, and installs the catch-alls.
// It must outlive the server's serving: the catch-alls read its table.
class Routes {
public:
    using Handler = std::function<void(const Request&, Response&)>;
    explicit Routes(httplib::Server& server) : server_(server) {}

    void get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h)); }
    void post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h)); }
    void put(const std::string& pattern, Handler h) { add("PUT", pattern, std::move(h)); }
    void del(const std::string& pattern, Handler h) { add("DELETE", pattern, std::move(h)); }

    // Call once after every route was added: the catch-all handlers must come last.
    void finish();

private:
    void add(const std::string& method, const std::string& pattern, Handler h);
    bool known_with_other_method(const std::string& method, const std::string& path) const;

    httplib::Server& server_;
    std::vector<std::pair<std::string, std::regex>> known_;  // written before listening only
};

}  // namespace devserver
