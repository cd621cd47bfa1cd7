/*
 * Prices a token pack under a discount code: the code is tidied and looked up, the pack is found
 * by id, and the code either lowers the price or adds tokens. Refusals use the same struct, so
 * callers must check `status` before reading prices from `body`. Nothing is stored, so a quote
 * does not use a code up.
 */
#include "devserver/coupons.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace devserver {

using ojson = nlohmann::ordered_json;

namespace {

CouponQuote refusal(int status, const std::string& text) { return {status, ojson{{"error", text}}}; }

}  // namespace

std::string euro_money(int64_t cents) {
    char buf[32];
    // Cents are padded to two digits: 1205 gives "€12.05". The checkout page's money() cuts the
    // leading "€" off, so it must stay in front.
    std::snprintf(buf, sizeof buf, "€%lld.%02lld", static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    return buf;
}

CouponQuote quote_coupon(const ojson& coupons, const ojson& packs, const std::string& code, std::optional<int64_t> packId) {
    size_t a = code.find_first_not_of(" \t\r\n"), b = code.find_last_not_of(" \t\r\n");
    // For a blank code `a` is npos, and substr would throw.
    std::string upper = a == std::string::npos ? "" : code.substr(a, b - a + 1);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const ojson* pack = nullptr;
    for (const auto& p : packs["packs"])
        if (packId && p["id"] == *packId) pack = &p;
    auto it = coupons["codes"].find(upper);
    if (it == coupons["codes"].end()) return refusal(404, coupons.value("unknown_error", "That code is not valid."));
    if (!pack) return refusal(404, "That pack is not on sale.");
    // `pack` was found, so packId holds a value here. A code without a `packs` list fits every
    // pack.
    if (it->contains("packs") && std::find((*it)["packs"].begin(), (*it)["packs"].end(), *packId) == (*it)["packs"].end())
        return refusal(400, coupons.value("wrong_pack_error", "That code does not apply to this pack."));

    int64_t list = (*pack)["price_cents"], price = list, tokens = (*pack)["total_tokens"];
    int64_t percent = it->value("percent_off", int64_t(0)), bonus = it->value("bonus_tokens", int64_t(0));
    // Adding 50 rounds the discount to the nearest cent: 15% of 999 is (14985 + 50) / 100 = 150,
    // so the price is 849. Other kinds keep the list price.
    if ((*it)["kind"] == "percent_off") price = list - (list * percent + 50) / 100;
    else tokens += bonus;
    return {200, ojson{{"code", upper}, {"kind", (*it)["kind"]}, {"percent_off", percent}, {"bonus_tokens", bonus},
                       {"list_price_cents", list}, {"list_price", euro_money(list)}, {"price_cents", price},
                       {"price", euro_money(price)}, {"discount", euro_money(list - price)}, {"tokens", tokens}}};
}

}  // namespace devserver
