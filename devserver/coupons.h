// Discount codes on token packs. The code check and the purchase share this one quote, so a
// purchase changes the price or the tokens exactly as the check answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver {

struct CouponQuote {
    int status = 200;             // 200 for a quote, else the refusal's status
    nlohmann::ordered_json body;  // the quote as POST /auth/v2/coupons/check answers it, or {"error"}
};

// `coupons` and `packs` are the sample files coupons.json and token-packs.json; the code is
// trimmed and read without regard to case.
CouponQuote quote_coupon(const nlohmann::ordered_json& coupons, const nlohmann::ordered_json& packs,
                         const std::string& code, std::optional<int64_t> packId);

// "€12.34" for 1234.
std::string euro_money(int64_t cents);

}  // namespace devserver
