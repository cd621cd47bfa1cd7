/*
 * Answers the page's requests from JSON files that load() reads once into samples_, and keeps
 * per-account state in memory on top of them. load() has to succeed before a handler runs, because
 * sample() throws for a name that was not read. install() then registers the routes, and their
 * lambdas hold `this`, so the object must outlive the routes. Handlers that touch wallets or the
 * status override take mu_ first, while those that only read samples go without it. Account routes
 * are wrapped in signed_in, which hands them the AccountView that picks the wallet and names the
 * characters.
 */
#include "devserver/page_api.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "devserver/account_routes.h"
#include "devserver/coupons.h"
#include "devserver/crypto.h"
#include "devserver/http_util.h"
#include "devserver/png.h"

namespace devserver {

namespace fs = std::filesystem;
using nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Every file the endpoints read; sampledata/README.md maps them to paths.
const char* kSampleFiles[] = {
    "status", "news", "featured", "home", "ui", "pages", "store", "token-packs", "bonds",
    "hiscores-meta", "hiscores-board", "hiscores-groups", "hiscores-player", "hiscores-activity", "hiscores-group",
    "models", "trading-post-offers", "trading-post-recent", "profiles", "wallet", "creator-code", "vote",
    "fc-characters", "fc-messages", "fc-rules", "my-shop", "my-shop-reroll", "coupons", "older-store", "checkout", "config",
    "renders"};

// An absent parameter and an empty one both come back as "", so callers need a single emptiness
// check.
std::string param(const Request& req, const char* key) { return req.has_param(key) ? req.get_param_value(key) : ""; }

}  // namespace

PageApi::PageApi(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts)
    : opts_(opts), base_(std::move(base)), accounts_(accounts) {}

// Stops at the first bad file and returns its path in the message. It writes samples_ without the
// lock, so it has to finish before requests are served.
tw::Status PageApi::load() {
    for (const char* name : kSampleFiles) {
        fs::path p = fs::path(opts_.sampledata) / (std::string(name) + ".json");
        std::ifstream in(p);
        if (!in) return tw::fail("Missing sample data file " + p.string() + ".");
        // With exceptions turned off the parser returns a discarded value for broken JSON, which
        // the next line turns into a failure. Arrays and bare values are refused as well, since
        // the handlers look up members by name.
        ojson j = ojson::parse(in, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return tw::fail("Sample data file " + p.string() + " is not a JSON object.");
        samples_[name] = std::move(j);
    }
    // Comes last because the check works on the samples that the loop has just stored.
    return check_shop_sample();
}

// Throws std::out_of_range for a name not in samples_, so a new endpoint's file must also be
// listed in kSampleFiles. The reference points into the map; copy it before changing anything, as
// the hiscores handlers do.
const ojson& PageApi::sample(const std::string& name) const { return samples_.at(name); }

// The names come out sorted, as std::map keeps its keys, and not in the order of kSampleFiles.
std::vector<std::string> PageApi::sample_files() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : samples_) names.push_back(name);
    return names;
}

// Dropping the wallets also drops the shops, claimed creator codes and bond counts inside them;
// the next wallet_of() starts that account from the sample balance again. References handed out by
// wallet_of() die here, so they must not be kept once the lock is released.
void PageApi::reset() {
    std::lock_guard lock(mu_);
    wallets_.clear();
    checkouts_.clear();
    sold_.clear();
}

void PageApi::set_status(ojson status) {
    std::lock_guard lock(mu_);
    status_override_ = std::move(status);
}

// Creates the wallet on first use, with the sample's balance and 0 for a missing field. The
// reference stays good while other accounts are added, because std::map does not move its entries,
// but only until reset() clears the map.
PageApi::Wallet& PageApi::wallet_of(int64_t account) {
    auto it = wallets_.find(account);
    if (it != wallets_.end()) return it->second;
    Wallet w;
    w.tokens = sample("wallet").value("tokens", int64_t(0));
    w.paid = sample("wallet").value("paid_tokens", int64_t(0));
    return wallets_[account] = std::move(w);
}

// The sample characters, renamed after the account: the first is the account's own.
ojson PageApi::characters(const AccountView& a) const {
    // A copy, so that renaming for one account leaves the shared sample as it is. Only samples and
    // the given account are read, so no lock is needed.
    ojson list = sample("profiles")["profiles"];
    for (size_t i = 0; i < list.size(); ++i) {
        // Account 7 named "Tester" gets "Tester" with id 7, then "Tester 2" with login "tester_2"
        // and id 100007. The cut keeps the numbered names within 12 characters.
        std::string name = i == 0 ? a.username : (a.username + " " + std::to_string(i + 1)).substr(0, 12);
        std::string login = lower_ascii(name);
        for (char& c : login)
            if (c == ' ') c = '_';
        list[i]["account_id"] = a.id + int64_t(i) * 100000;
        list[i]["login_username"] = login;
        list[i]["display_name"] = name;
    }
    return list;
}

// Compares with the ids that characters() derives, so an account owns exactly as many characters
// as the profiles sample lists.
bool PageApi::owns_character(const AccountView& a, int64_t account_id) const {
    for (const auto& c : characters(a))
        if (c["account_id"] == account_id) return true;
    return false;
}

// Returns "" when the id is not one of this account's characters.
std::string PageApi::character_name(const AccountView& a, int64_t account_id) const {
    for (const auto& c : characters(a))
        if (c["account_id"] == account_id) return c["display_name"];
    return "";
}

// Free tokens go first, so that the bought part only shrinks when it must.
bool PageApi::spend(Wallet& w, int64_t amount) {
    // An amount equal to the balance is allowed and leaves 0. On false nothing has changed, so the
    // caller can refuse the purchase without undoing anything.
    if (amount > w.tokens) return false;
    w.tokens -= amount;
    // With 100 tokens of which 60 are paid, spending 30 leaves 70 and 60; spending another 20
    // leaves 50, and the paid part drops to 50 with it.
    w.paid = std::min(w.paid, w.tokens);
    return true;
}

void PageApi::install(Routes& routes) {
    install_public(routes);
    install_account(routes);
    install_purchases(routes);
    install_shop(routes);
    install_checkout(routes);
    install_store(routes);
    install_pictures(routes);
    install_market(routes);
}

void PageApi::install_public(Routes& routes) {
    // Only pairs a path with a sample name; the loops below do the registering.
    auto fixed = [this](const char* path, const char* file) {
        return std::pair{path, file};
    };
    routes.get("/launcher/status", [this](const Request&, Response& res) {
        // set_status() may swap the override from another thread, so the lock covers both the null
        // test and the reading.
        std::lock_guard lock(mu_);
        reply_json(res, status_override_.is_null() ? sample("status") : status_override_);
    });
    for (auto [path, file] : {fixed("/launcher/news", "news"),
                              fixed("/launcher/featured", "featured"), fixed("/launcher/v2/home", "home"),
                              fixed("/launcher/v2/ui", "ui"),
                              fixed("/launcher/hiscores/meta", "hiscores-meta")}) {
        // The handler runs long after this loop has ended, so it captures a string of its own.
        std::string name = file;
        routes.get(path, [this, name](const Request&, Response& res) { reply_json(res, sample(name)); });
    }
    routes.get(R"(/launcher/v2/pages/([A-Za-z0-9_-]{1,64}))", [this](const Request& req, Response& res) {
        const ojson& pages = sample("pages");
        auto it = pages.find(std::string(req.matches[1]));
        // Unlike the model route below, an unknown page has no fallback and gets a 404.
        if (it == pages.end()) return reply_error(res, 404, "This page does not exist.");
        reply_json(res, *it);
    });
    for (auto [path, file] : {fixed("/launcher/hiscores/player", "hiscores-player"),
                              fixed("/launcher/hiscores/activity", "hiscores-activity"),
                              fixed("/launcher/hiscores/group", "hiscores-group")}) {
        std::string name = file;
        // The activity answer goes out without the name that was asked for; the other two get it
        // written into their copy of the sample.
        bool named = name != "hiscores-activity";
        routes.get(path, [this, name, named](const Request& req, Response& res) {
            std::string who = trim_space(param(req, "name"));
            if (who.empty()) return reply_error(res, 400, "Enter a name.");
            // Longer names cannot match a character, so they take the "not found" path; this is
            // also the way to see that answer on the page. The length is counted in bytes after
            // trimming.
            if (who.size() > 12) return reply_error(res, 404, "No one of that name is on the hiscores.");
            ojson answer = sample(name);
            if (named) answer["name"] = who;
            reply_json(res, answer);
        });
    }
    // The id is looked up as text, so "007" does not find an entry "7" and gets the default. The
    // models sample must hold "item" and "npc", each with a "default", because the const lookup
    // does not create missing keys.
    routes.get(R"(/launcher/v2/model/(item|npc)/([0-9]{1,6}))", [this](const Request& req, Response& res) {
        const ojson& kind = sample("models")[std::string(req.matches[1])];
        auto it = kind.find(std::string(req.matches[2]));
        reply_json(res, it != kind.end() ? *it : kind["default"]);
    });
}

void PageApi::install_account(Routes& routes) {
    routes.get("/auth/profiles", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        // Held until the answer is built, since `w` refers into wallets_ and another request could
        // change the balance between the two reads.
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        ojson answer = {{"discord", a.to_json()}, {"tokens", w.tokens}, {"paid_tokens", w.paid}, {"profiles", characters(a)}};
        reply_json(res, answer);
    }));
    routes.get("/auth/v2/wallet", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        reply_json(res, balance(wallet(a)));
    }));
    routes.post("/auth/link-code", signed_in(accounts_, [](const Request&, Response& res, const AccountView&) {
        // Five random bytes are 40 bits, which base32 writes as 8 characters; the first 6 become
        // the code. It is not stored here.
        reply_json(res, {{"code", base32(random_bytes(5)).substr(0, 6)}});
    }));
    routes.get("/auth/v2/creator-code", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        // Eligible only while the sample allows it (a missing field counts as yes) and this
        // account has not claimed a code yet.
        reply_json(res, {{"eligible", sample("creator-code").value("eligible", true) && !wallet(a).creator_claimed}});
    }));
    routes.post("/auth/v2/creator-code", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        std::string code = trim_space(str_member(*body, "code"));
        if (code.empty()) return reply_error(res, 400, "Enter a creator code.");
        // Any 2 to 24 letters or digits pass as a known code, so "ab1" works while "a" or "a-b"
        // gives a 404. The cast matters because isalnum is undefined for negative char values.
        bool known = code.size() >= 2 && code.size() <= 24 &&
                     std::all_of(code.begin(), code.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (!known) return reply_error(res, 404, "No creator has that code.");
        // The test and the setting of creator_claimed share one lock, so of two simultaneous
        // claims one gets the 409. The checks above need no shared state and stay outside it.
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        if (w.creator_claimed) return reply_error(res, 409, "This account already has a creator code.");
        w.creator_claimed = true;
        reply_json(res, sample("creator-code")["claim"]);
    }));
    routes.get(R"(/auth/v2/model/character/([^/]{1,32}))", signed_in(accounts_, [this](const Request&, Response& res, const AccountView&) {
        // The same model is sent whichever character name stands in the path.
        reply_json(res, sample("models")["character"]);
    }));
}

void PageApi::install_purchases(Routes& routes) {
    routes.post("/auth/v2/coupons/check", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView&) {
        auto body = json_body(req, res);
        if (!body) return;
        // The quote carries its own HTTP status, so a refused code and an accepted one leave
        // through the same reply. Only samples are passed in, hence no lock.
        CouponQuote q = quote_coupon(sample("coupons"), sample("token-packs"), str_member(*body, "code"), int_member(*body, "pack_id"));
        reply_json(res, q.body, q.status);
    }));
}

void PageApi::install_pictures(Routes& routes) {
    routes.get(R"(/launcher/v2/sprite/([A-Za-z0-9_-]{1,32})\.png)", [](const Request& req, Response& res) {
        // The picture depends on nothing but the name in the path, so the browser may keep it for
        // an hour.
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(sprite_png("sprite " + std::string(req.matches[1]), 32), "image/png");
    });
    routes.get(R"(/launcher/v2/ui/media/([A-Za-z0-9_-]{1,64}))", [](const Request& req, Response& res) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(placeholder_png("media " + std::string(req.matches[1]), 320, 180), "image/png");
    });
    routes.get(R"(/launcher/v2/render/([0-9]{1,9})/([a-z]{1,16})\.png)", [](const Request& req, Response& res) {
        // Only the id seeds the picture; the second path part is matched but does not change it.
        res.set_content(placeholder_png("render " + std::string(req.matches[1]), 96, 96), "image/png");
    });
    routes.get(R"(/launcher/v2/render/([0-9]{1,9})/([a-z]{1,16})/frame/([0-9]{1,3}))", [](const Request& req, Response& res) {
        // The pattern allows at most three digits, so atoi stays within 0 to 999. Frame 0 equals
        // the still render above, which uses the default frame.
        res.set_content(placeholder_png("render " + std::string(req.matches[1]), 96, 96, std::atoi(std::string(req.matches[3]).c_str())),
                        "image/png");
    });
}

}  // namespace devserver
