// Money purchases: the token packs and bonds on offer, buying them (and the older store's money
// products), the purchase status the launcher watches, and a card checkout page of our own at
// the checkout address we hand out. A purchase waits at "pending" until its page's "Pay" or
// "Fail" is pressed; once paid it answers the steps of checkout.json's `statuses` after the
// leading "pending" ones, one per status ask, and delivers when it reaches "claimed". With
// --test-purchases payments are off and staff get the goods free: claimed at once, no page.
#include "devserver/account_routes.h"
#include "devserver/coupons.h"
#include "devserver/crypto.h"
#include "devserver/page_api.h"

namespace devserver {

namespace {

using ojson = nlohmann::ordered_json;

const char* kTestOnly = "Test purchases are for staff only.";

// "1 bond", "3 bonds"
std::string bonds_label(int64_t q) { return std::to_string(q) + (q == 1 ? " bond" : " bonds"); }

std::string money(const ojson& offer, int64_t cents) {
    std::string code = offer.value("currency", std::string("eur"));
    for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string amount = euro_money(cents).substr(std::string("€").size());
    if (code == "EUR") return "€" + amount;
    if (code == "USD") return "$" + amount;
    if (code == "GBP") return "£" + amount;
    return code + " " + amount;
}

}  // namespace

Answer PageApi::start_checkout(const AccountView& a, Checkout c, const std::string& label, std::optional<int64_t> priceCents) {
    std::string id = "cs_dev_" + base64url(random_bytes(12));
    c.account_id = a.id;
    c.order = label + (priceCents ? ", " + euro_money(*priceCents) : "");
    bool test = opts_.test_purchases;
    {
        std::lock_guard lock(mu_);
        if (test) {
            c.state = "claimed";
            deliver(a, c);
        }
        checkouts_[id] = c;
    }
    if (test) return answer_ok({{"session_id", id}, {"message", label + ": a free test purchase."}});
    return answer_ok({{"session_id", id},
                      {"checkout_url", base_() + "/checkout/" + id},
                      {"message", "Finish paying for " + label + " in your browser."}});
}

void PageApi::deliver(const AccountView& a, Checkout& c) {
    Wallet& w = wallet(a);
    w.tokens += c.tokens;
    w.paid += c.tokens;
    if (c.bonds > 0) w.bonds[c.character] += c.bonds;
    c.delivered = {{"account_id", c.character}, {"tokens", c.tokens}, {"bonds", c.bonds}};
    c.tokens = 0;
    c.bonds = 0;
}

std::string PageApi::checkout_status(const AccountView& a, Checkout& c) {
    if (c.state != "paid") return c.state;
    // The steps after the leading "pending" ones, the last repeated; a list without any ends paid.
    const ojson& statuses = sample("checkout")["statuses"];
    std::vector<std::string> after;
    for (const auto& s : statuses)
        if (!after.empty() || s != "pending") after.push_back(s);
    std::string status = after.empty() ? "claimed" : after[std::min<size_t>(size_t(c.asks_since_paid++), after.size() - 1)];
    if (status == "claimed" || status == "failed" || status == "expired") {
        if (status == "claimed") deliver(a, c);
        c.state = status;
    }
    return status;
}

std::string PageApi::checkout_page(const std::string& id) {
    std::string order, state;
    {
        std::lock_guard lock(mu_);
        auto it = checkouts_.find(id);
        if (it == checkouts_.end()) state = "missing";
        else {
            order = it->second.order;
            state = it->second.state;
        }
    }
    std::string body;
    if (state == "missing") body = "<p>There is no such checkout.</p>";
    else {
        body = "<p>Order: " + html_escape(order) + ".</p>";
        if (state == "pending")
            body += "<p>This development checkout takes no card: press Pay to pay, or Fail for a payment that does not go through.</p>"
                    "<form method=post action=\"/checkout/" + id + "/pay\" style=\"display:inline\"><button>Pay</button></form> "
                    "<form method=post action=\"/checkout/" + id + "/fail\" style=\"display:inline\"><button>Fail</button></form>";
        else if (state == "failed" || state == "expired")
            body += "<p id=state>The payment did not go through. Nothing was charged.</p>";
        else
            body += "<p id=state>Paid. You can close this tab and go back to the launcher.</p>";
    }
    return "<!doctype html><meta charset=utf-8><title>Checkout</title><body style=\"font:16px sans-serif\">"
           "<h2>Development checkout</h2>" + body + "</body>";
}

void PageApi::install_checkout(Routes& routes) {
    // The offers say whether payments are open: with test purchases they are not.
    routes.get("/launcher/v2/token-packs", [this](const Request&, Response& res) {
        ojson packs = sample("token-packs");
        if (opts_.test_purchases) packs["payments"] = false;
        reply_json(res, packs);
    });
    routes.get("/launcher/v2/bonds", [this](const Request&, Response& res) {
        ojson bonds = sample("bonds");
        if (opts_.test_purchases) bonds["payments"] = false;
        reply_json(res, bonds);
    });

    // The tokens, the price and the character as the page sends them; a code applies exactly
    // as its check answered, and a code that does not check refuses the purchase.
    routes.post("/auth/v2/token-packs/buy", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto pack_id = int_member(*body, "pack_id");
        const ojson* pack = nullptr;
        for (const auto& p : sample("token-packs")["packs"])
            if (pack_id && p["id"] == *pack_id) pack = &p;
        if (!pack) return reply_error(res, 404, "That pack is not on sale.");
        auto account_id = int_member(*body, "account_id");
        if (!account_id || !owns_character(a, *account_id)) return reply_error(res, 403, "Pick one of your own characters.");
        if (opts_.test_purchases && !a.admin) return reply_error(res, 403, kTestOnly);
        int64_t tokens = pack->value("total_tokens", int64_t(0)), price = pack->value("price_cents", int64_t(0));
        if (body->contains("code") && !(*body)["code"].is_null()) {
            CouponQuote q = quote_coupon(sample("coupons"), sample("token-packs"), str_member(*body, "code"), pack_id);
            if (q.status != 200) return reply_json(res, q.body, q.status);
            tokens = q.body["tokens"];
            price = q.body["price_cents"];
        }
        Checkout c;
        c.character = *account_id;
        c.tokens = tokens;
        reply_answer(res, start_checkout(a, c, std::to_string(tokens) + " tokens", price));
    }));
    routes.post("/auth/v2/bonds/buy", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        const ojson& offer = sample("bonds");
        int64_t q = int_member(*body, "quantity").value_or(0), max_q = offer.value("max_quantity", int64_t(1));
        if (q < 1 || q > max_q) return reply_error(res, 400, "Order 1 to " + std::to_string(max_q) + " bonds.");
        auto account_id = int_member(*body, "account_id");
        if (!account_id || !owns_character(a, *account_id)) return reply_error(res, 403, "Pick one of your own characters.");
        if (opts_.test_purchases && !a.admin) return reply_error(res, 403, kTestOnly);
        Checkout c;
        c.character = *account_id;
        c.bonds = q;
        std::string label = bonds_label(q);
        Answer answer = start_checkout(a, c, label, std::nullopt);
        // The checkout page shows the bonds' own currency.
        {
            std::lock_guard lock(mu_);
            if (auto it = checkouts_.find(answer.body.value("session_id", "")); it != checkouts_.end())
                it->second.order = label + ", " + money(offer, q * offer.value("price_cents", int64_t(0)));
        }
        reply_answer(res, answer);
    }));
    routes.post("/auth/store/buy", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        std::string id = str_member(*body, "product_id");
        auto account_id = int_member(*body, "account_id");
        if (!account_id || !owns_character(a, *account_id)) return reply_error(res, 403, "Pick one of your own characters.");
        if (opts_.test_purchases && !a.admin) return reply_error(res, 403, kTestOnly);
        for (const auto& item : sample("older-store")["items"])
            if (item["id"] == id) {
                Checkout c;
                c.character = *account_id;
                c.tokens = item.value("obj_id", 0) < 0 ? item.value("count", int64_t(0)) : 0;
                auto cents = item.contains("price_cents") && item["price_cents"].is_number_integer()
                                 ? std::optional<int64_t>(item["price_cents"].get<int64_t>()) : std::nullopt;
                return reply_answer(res, start_checkout(a, c, item.value("name", ""), cents));
            }
        reply_error(res, 404, "That product is not in the store.");
    }));
    routes.get("/auth/store/status", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        auto it = checkouts_.find(req.has_param("session") ? req.get_param_value("session") : "");
        if (it == checkouts_.end() || it->second.account_id != a.id) return reply_error(res, 404, "No such purchase.");
        ojson answer = {{"status", checkout_status(a, it->second)}};
        if (!it->second.delivered.is_null()) answer["delivered"] = it->second.delivered;
        reply_json(res, answer);
    }));

    // The checkout page: the session id in its address is what lets the payer in, as with a
    // hosted checkout.
    routes.get(R"(/checkout/([A-Za-z0-9_-]{1,64}))", [this](const Request& req, Response& res) {
        res.set_content(checkout_page(req.matches[1].str()), "text/html; charset=utf-8");
    });
    routes.post(R"(/checkout/([A-Za-z0-9_-]{1,64})/(pay|fail))", [this](const Request& req, Response& res) {
        std::string id = req.matches[1].str();
        {
            std::lock_guard lock(mu_);
            auto it = checkouts_.find(id);
            if (it == checkouts_.end()) return reply_error(res, 404, "There is no such checkout.");
            // Only a pending purchase moves: a second press changes nothing.
            if (it->second.state == "pending") it->second.state = req.matches[2].str() == "pay" ? "paid" : "failed";
        }
        res.status = 303;
        res.set_header("Location", "/checkout/" + id);
    });
}

}  // namespace devserver
