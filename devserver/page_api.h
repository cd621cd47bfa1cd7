// The page's endpoints, answered from the shared sample data (sampledata/), with a little
// state where the page writes: the token balance and purchases, the creator code, the
// personal shop (shop_routes.cpp) and checkouts. Kept in memory: a restart starts afresh. The hiscores boards,
// the vote card and the friends chat have rooms of their own (social_routes.h, chat.h).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/http_util.h"

namespace devserver {

class PageApi {
public:
    PageApi(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts);

    // Reads every sample file; a missing or broken one stops the start with its name.
    [[nodiscard]] tw::Status load();
    void install(Routes& routes);
    void reset();  // forgets the per-account state
    // A sample file's content by its name without ".json"; valid after load().
    const nlohmann::ordered_json& sample(const std::string& name) const;
    // The names of the sample files read, without ".json".
    std::vector<std::string> sample_files() const;
    // Replaces the world status answer (a restart, a full world); null goes back to the sample.
    void set_status(nlohmann::ordered_json status);
    // The sample characters renamed after the account: the first is the account's own.
    nlohmann::ordered_json characters(const AccountView& a) const;
    bool owns_character(const AccountView& a, int64_t account_id) const;

private:
    using ojson = nlohmann::ordered_json;
    // An account's personal shop (shop_routes.cpp): the cards as the page sees them, what each
    // face-down one turns out to be, the re-roll and the end time, when a new shop is dealt.
    struct Shop {
        bool dealt = false;
        ojson cards = ojson::array();
        std::map<int64_t, ojson> faces;  // slot -> the card once revealed
        bool reroll_used = false;
        int64_t ends_ms = -1;  // -1: no end time
    };
    struct Wallet {
        int64_t tokens = 0;
        int64_t paid = 0;
        bool creator_claimed = false;
        Shop shop;
        std::map<int64_t, int64_t> bonds;  // character account id -> bonds handed out
    };
    // A purchase in the development card checkout (checkout_routes.cpp): "pending" until its
    // page's Pay or Fail is pressed, then "paid" for a few status asks and "claimed", which
    // delivers the goods; or "failed".
    struct Checkout {
        int64_t account_id = 0;
        int64_t character = 0;  // the receiving character's account id
        int64_t tokens = 0;     // credited to the account when it is claimed
        int64_t bonds = 0;      // handed to the character when it is claimed
        std::string state = "pending";
        int asks_since_paid = 0;
        ojson delivered;    // what the claim handed out, shown in the status answer
        std::string order;  // what the checkout page shows: the goods and, when known, the price
    };

    // All with mu_ held.
    Wallet& wallet(const AccountView& a) { return wallet_of(a.id); }
    Wallet& wallet_of(int64_t account);
    std::string character_name(const AccountView& a, int64_t account_id) const;
    bool spend(Wallet& w, int64_t amount);
    ojson balance(const Wallet& w) const { return {{"tokens", w.tokens}, {"paid_tokens", w.paid}}; }

    void install_public(Routes& routes);
    void install_account(Routes& routes);
    void install_purchases(Routes& routes);
    void install_shop(Routes& routes);  // shop_routes.cpp
    Shop& shop_of(int64_t account);     // the account's current shop, dealt afresh once it ended; mu_ held
    void deal(Shop& shop, const ojson& shown, const ojson& faces) const;
    tw::Status check_shop_sample() const;  // every face-down card has a face
    void install_store(Routes& routes);  // store_routes.cpp
    ojson store_now() const;             // the catalogue with the stock left; mu_ held
    ojson render_description(const std::string& id, const std::string& kind) const;
    void install_pictures(Routes& routes);
    void install_market(Routes& routes);  // market_routes.cpp
    void install_checkout(Routes& routes);  // checkout_routes.cpp
    Answer start_checkout(const AccountView& a, Checkout c, const std::string& label, std::optional<int64_t> priceCents);
    std::string checkout_status(const AccountView& a, Checkout& c);  // mu_ held
    void deliver(const AccountView& a, Checkout& c);                  // mu_ held
    std::string checkout_page(const std::string& id);

    const DevServerOptions& opts_;
    std::function<std::string()> base_;
    AccountStore& accounts_;
    int64_t offer_requests_ = 0;  // mu_ held
    std::map<std::string, ojson> samples_;  // file stem -> content; read-only after load()

    // Guards everything below; held for a lookup or a change, never while answering.
    std::mutex mu_;
    std::map<int64_t, Wallet> wallets_;
    std::map<std::string, Checkout> checkouts_;
    std::map<std::string, int64_t> sold_;  // product id (as JSON text) -> units sold
    ojson status_override_;
};

}  // namespace devserver
