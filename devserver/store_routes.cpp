// The store's endpoints: the catalogue with its stock as purchases leave it, buying with tokens,
// the older store (its `admin` is the signed-in account's), and the descriptions of server
// renders (renders.json: how many frames each render has).
#include "devserver/account_routes.h"
#include "devserver/page_api.h"

namespace devserver {

namespace {

using ojson = nlohmann::ordered_json;

// The id's JSON text, used as the key into sold_. A number 12 gives 12 and a string "12" keeps its
// quotes, so the two never share a count.
std::string product_key(const ojson& p) { return p["id"].dump(); }

}  // namespace

// Subtracts the counts in sold_ from a copy of the sample, which itself stays unchanged. The
// caller must hold mu_, since sold_ is read here without a lock.
ojson PageApi::store_now() const {
    ojson store = sample("store");
    for (auto& p : store["products"]) {
        auto stock = p.find("stock_left");
        auto sold = sold_.find(product_key(p));
        // Only an integer stock is lowered; a product with a missing or null stock_left passes
        // through as it is. With 5 in the sample and 2 sold the answer shows 3, and it never goes
        // below 0.
        if (stock != p.end() && stock->is_number_integer() && sold != sold_.end())
            *stock = std::max<int64_t>(0, stock->get<int64_t>() - sold->second);
    }
    return store;
}

void PageApi::install_store(Routes& routes) {
    routes.get("/launcher/v2/store", [this](const Request&, Response& res) {
        std::lock_guard lock(mu_);
        reply_json(res, store_now());
    });

    routes.post("/auth/v2/store/buy", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto product_id = int_member(*body, "product_id");
        auto account_id = int_member(*body, "account_id");
        int64_t quantity = int_member(*body, "quantity").value_or(1);
        // Held from reading the stock until the sale is counted, so two orders at once cannot both
        // take the last item.
        std::lock_guard lock(mu_);
        ojson store = store_now();
        // Points into the local store, so it is valid only while that copy lives. Without a
        // product_id nothing matches and the answer is 404.
        const ojson* product = nullptr;
        for (const auto& p : store["products"])
            if (product_id && p["id"] == *product_id) product = &p;
        if (!product) return reply_error(res, 404, "That product is not in the store.");
        if (!account_id || !owns_character(a, *account_id)) return reply_error(res, 403, "Pick one of your own characters.");
        // A product without max_quantity, or with one below 1, sells one per order.
        int64_t max_q = std::max<int64_t>(1, product->value("max_quantity", int64_t(1)));
        if (quantity < 1 || quantity > max_q) return reply_error(res, 400, "Order 1 to " + std::to_string(max_q) + " of this.");
        int64_t price = product->contains("price_now_tokens") ? (*product)["price_now_tokens"].get<int64_t>()
                                                               : product->value("price_tokens", int64_t(0));
        Wallet& w = wallet(a);
        // Taken before spending, so a refusal reports the balance as it stood.
        ojson refused = balance(w);
        auto stock = product->find("stock_left");
        bool counted = stock != product->end() && stock->is_number_integer();
        // A negative time skips the end check below; an offer whose end equals the current time is
        // already over.
        int64_t ends = iso_time_ms(product->value("available_until", ojson()));
        // Spending comes last in this chain, so tokens are taken only once stock and end time have
        // passed. At 50 tokens each, an order of 3 must cover 150.
        if (counted && *stock == 0) refused["error"] = "Sold out.";
        else if (counted && stock->get<int64_t>() < quantity) refused["error"] = "Only " + stock->dump() + " left.";
        else if (ends >= 0 && ends <= opts_.now_ms()) refused["error"] = "This offer has ended.";
        else if (!spend(w, price * quantity))
            refused["error"] = "You need " + std::to_string(price * quantity) + " tokens for this and have " + std::to_string(w.tokens) + ".";
        if (refused.contains("error")) return reply_json(res, refused, 409);
        // Uses the same key as store_now, so the next catalogue and the next order see the smaller
        // stock.
        if (counted) sold_[product_key(*product)] += quantity;
        std::string title = product->value("title", "");
        std::string label = quantity > 1 ? std::to_string(quantity) + " x " + title : title;
        ojson answer = balance(w);
        answer["message"] = label + " is on its way to " + character_name(a, *account_id) + ".";
        reply_json(res, answer);
    }));

    routes.get("/auth/store", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        ojson store = sample("older-store");
        store["admin"] = a.admin;
        if (opts_.test_purchases) {
            store["payments"] = false;
            store["test_purchases"] = true;
        }
        reply_json(res, store);
    }));

    routes.get(R"(/launcher/v2/render/([0-9]{1,9})/([a-z]{1,16})\.json)", [this](const Request& req, Response& res) {
        reply_json(res, render_description(req.matches[1], req.matches[2]));
    });
}

// The description of a server render: its frame count and delay from renders.json (by id, else
// "default"), frames at <kind>/frame/<i> beside it.
ojson PageApi::render_description(const std::string& id, const std::string& kind) const {
    // The sample needs a "default" entry, because operator[] on a const object cannot insert a
    // missing key.
    const ojson& all = sample("renders");
    const ojson& r = all.contains(id) ? all[id] : all["default"];
    // There is at least one frame, and delays gets one entry per frame: 3 frames without a delay
    // give [5, 5, 5].
    int64_t frames = std::max<int64_t>(1, r.value("frames", int64_t(1)));
    ojson delays = ojson::array();
    for (int64_t i = 0; i < frames; ++i) delays.push_back(r.value("delay", int64_t(5)));
    return {{"frames", frames}, {"frame_url", "/launcher/v2/render/" + id + "/" + kind + "/frame/"}, {"info", {{"delays", delays}}}};
}

}  // namespace devserver
