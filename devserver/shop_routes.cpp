// The personal shop: each account gets its own set of cards from my-shop.json (`cards` as
// dealt, `hidden` what the face-down ones turn out to be), reveals and buys them with the
// account's tokens, and may re-roll once per shop for `rerolled`, every card face down. When
// the end time passes, the next request deals a fresh shop with its re-roll unused. Tests cut
// a shop short with /__test/my-shop/ends.
#include "devserver/account_routes.h"
#include "devserver/page_api.h"

namespace devserver {

namespace {

using ojson = nlohmann::ordered_json;

constexpr int64_t kNextShopMs = 7 * 24 * 3600 * 1000LL;  // once the sample's end time is past

// A card that names nothing to hand over: its product left the store.
bool deliverable(const ojson& card) {
    for (const char* key : {"product", "item", "bundle", "cosmetic"})
        if (card.contains(key) && !card[key].is_null()) return true;
    return false;
}

}  // namespace

tw::Status PageApi::check_shop_sample() const {
    const ojson& s = sample("my-shop");
    // A face-down card without a face would reveal as an empty card.
    for (const auto& card : s["cards"]) {
        if (card.value("revealed", false)) continue;
        bool found = false;
        for (const auto& face : s["hidden"]) found = found || face["slot"] == card["slot"];
        if (!found) return tw::fail("Sample data file my-shop.json has no hidden card for slot " + card["slot"].dump() + ".");
    }
    if (!s.contains("rerolled") || !s["rerolled"].is_array() || s["rerolled"].empty())
        return tw::fail("Sample data file my-shop.json needs the cards a re-roll deals (\"rerolled\").");
    return {};
}

// One way to deal, for a fresh shop and a re-roll alike: the cards shown, and under each
// face-down one the face of its slot.
void PageApi::deal(Shop& shop, const ojson& shown, const ojson& faces) const {
    shop.cards = shown;
    shop.faces.clear();
    for (const auto& face : faces) {
        ojson card = face;
        card["revealed"] = true;
        card["bought"] = false;
        shop.faces[face["slot"].get<int64_t>()] = std::move(card);
    }
}

PageApi::Shop& PageApi::shop_of(int64_t account) {
    Shop& shop = wallet_of(account).shop;
    int64_t now = opts_.now_ms();
    if (shop.dealt && (shop.ends_ms < 0 || now < shop.ends_ms)) return shop;
    const ojson& s = sample("my-shop");
    deal(shop, s["cards"], s["hidden"]);
    shop.dealt = true;
    shop.reroll_used = false;
    int64_t ends = iso_time_ms(s["ends_at"]);
    shop.ends_ms = s["ends_at"].is_null() ? -1 : ends > now ? ends : now + kNextShopMs;
    return shop;
}

void PageApi::install_shop(Routes& routes) {
    routes.get("/auth/v2/my-shop", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        Shop& shop = shop_of(a.id);
        ojson ends = shop.ends_ms < 0 ? ojson() : ojson(iso_time(shop.ends_ms));
        reply_json(res, {{"enabled", sample("my-shop").value("enabled", true)}, {"ends_at", ends}, {"cards", shop.cards}});
    }));

    // Revealing a card again gives the same card: a second click or a second window is no error.
    routes.post("/auth/v2/my-shop/reveal", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto slot = int_member(*body, "slot");
        std::lock_guard lock(mu_);
        Shop& shop = shop_of(a.id);
        for (auto& card : shop.cards) {
            if (!slot || card["slot"] != *slot) continue;
            if (!card.value("revealed", false)) card = shop.faces.at(*slot);
            return reply_json(res, {{"card", card}});
        }
        reply_error(res, 404, "There is no card in that place.");
    }));

    // Every refusal of a card that exists answers 409 with the balance, which the page takes over.
    routes.post("/auth/v2/my-shop/buy", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto slot = int_member(*body, "slot");
        auto account_id = int_member(*body, "account_id");
        if (!account_id || !owns_character(a, *account_id)) return reply_error(res, 403, "Pick one of your own characters.");
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        Shop& shop = shop_of(a.id);
        for (auto& card : shop.cards) {
            if (!slot || card["slot"] != *slot) continue;
            int64_t price = card.value("price_tokens", int64_t(0));
            ojson refused = balance(w);
            if (!card.value("revealed", false)) refused["error"] = "Reveal this card first.";
            else if (card.value("bought", false)) refused["error"] = "You bought this already.";
            else if (!deliverable(card)) refused["error"] = "This offer is no longer in the store.";
            else if (!spend(w, price))
                refused["error"] = "You need " + std::to_string(price) + " tokens for this and have " + std::to_string(w.tokens) + ".";
            if (refused.contains("error")) return reply_json(res, refused, 409);
            card["bought"] = true;
            ojson answer = balance(w);
            answer["message"] = card.value("title", std::string("Your offer")) + " is on its way to " + character_name(a, *account_id) + ".";
            answer["card"] = card;
            return reply_json(res, answer);
        }
        reply_error(res, 404, "There is no card in that place.");
    }));

    routes.get("/auth/v2/my-shop/reroll", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        ojson offer = sample("my-shop-reroll");
        offer["used"] = shop_of(a.id).reroll_used;
        reply_json(res, offer);
    }));

    routes.post("/auth/v2/my-shop/reroll", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        Shop& shop = shop_of(a.id);
        const ojson& offer = sample("my-shop-reroll");
        int64_t price = offer.value("price_tokens", int64_t(0));
        if (!offer.value("enabled", true)) return reply_error(res, 409, "Re-rolls are off for this shop.");
        // Without a balance: the page reads a 409 with `tokens` as too few tokens.
        if (shop.reroll_used) return reply_error(res, 409, "You used your re-roll for this shop.");
        if (!spend(w, price)) {
            ojson refused = balance(w);
            refused["price_tokens"] = price;
            refused["error"] = "A re-roll costs " + std::to_string(price) + " tokens and you have " + std::to_string(w.tokens) + ".";
            return reply_json(res, refused, 409);
        }
        shop.reroll_used = true;
        const ojson& fresh = sample("my-shop")["rerolled"];
        ojson face_down = ojson::array();
        for (const auto& card : fresh) face_down.push_back({{"slot", card["slot"]}, {"revealed", false}});
        deal(shop, face_down, fresh);
        reply_json(res, balance(w));
    }));

    // Ends the account's shop `in_ms` from now, on a whole second as the page sees it, so that a
    // test sees the end time pass and a fresh shop dealt.
    routes.post("/__test/my-shop/ends", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        auto account = int_member(*body, "account_id");
        auto in_ms = int_member(*body, "in_ms");
        if (!account || !in_ms || *in_ms < 0) return reply_error(res, 400, "Give \"account_id\" and \"in_ms\" as numbers.");
        std::lock_guard lock(mu_);
        Shop& shop = shop_of(*account);
        shop.ends_ms = (opts_.now_ms() + *in_ms + 999) / 1000 * 1000;
        reply_json(res, {{"ends_at", iso_time(shop.ends_ms)}});
    });
}

}  // namespace devserver
