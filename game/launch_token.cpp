/*
 * Requests a launch token through ApiClient and checks the reply before play or the bridge uses
 * it. The token must be a string or the call fails; an unusable account id becomes 0 and a name
 * that is not a string is left out.
 */
#include "game/launch_token.h"

#include <cmath>
#include <limits>

#include "account/api.h"
#include "core/app.h"

namespace tw {
namespace {

int64_t account_id_of(const Json& v) {
    // Must come before the integer test, which is true for unsigned values as well and would let
    // one above the int64 range wrap.
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? 0 : int64_t(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        // 42.0 gives 42 and 1.5 gives 0. The upper bound is 2^63, excluded because it does not fit
        // in int64_t.
        double d = v.get<double>();
        // Whole numbers written with a fraction part still name an account; anything else does not.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return int64_t(d);
    }
    return 0;
}

}  // namespace

Result<LaunchToken> request_launch_token(App& app, const std::optional<std::string>& deviceTrust) {
    Json body = Json::object();
    if (deviceTrust && !deviceTrust->empty()) body["device_trust"] = *deviceTrust;
    auto r = ApiClient(app).api_json("POST", "/auth/launch-token", body);
    if (!r) return Error{r.error()};
    const Json& j = *r;
    if (!j.is_object() || !j.contains("token") || !j["token"].is_string())
        return Error{"The server did not return a launch token."};
    LaunchToken t;
    t.token = j["token"].get<std::string>();
    if (j.contains("account_id")) t.accountId = account_id_of(j["account_id"]);
    if (j.contains("display_name") && j["display_name"].is_string()) t.displayName = j["display_name"].get<std::string>();
    return t;
}

}  // namespace tw
