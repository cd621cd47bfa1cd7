#include "devserver/page_api.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "devserver/account_routes.h"
#include "devserver/coupons.h"
#include "devserver/crypto.h"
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
    "fc-characters", "fc-messages", "my-shop", "my-shop-reroll", "coupons", "older-store", "checkout", "config",
    "renders"};

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string param(const Request& req, const char* key) { return req.has_param(key) ? req.get_param_value(key) : ""; }

// A query number as the page sends it: leading digits, 0 when there are none, never below 0,
// at most the largest int64 (atoll leaves overflow undefined).
int64_t whole_number(const std::string& text) {
    return std::max<int64_t>(0, std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace

PageApi::PageApi(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts)
    : opts_(opts), base_(std::move(base)), accounts_(accounts) {}

tw::Status PageApi::load() {
    for (const char* name : kSampleFiles) {
        fs::path p = fs::path(opts_.sampledata) / (std::string(name) + ".json");
        std::ifstream in(p);
        if (!in) return tw::fail("Missing sample data file " + p.string() + ".");
        ojson j = ojson::parse(in, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return tw::fail("Sample data file " + p.string() + " is not a JSON object.");
        samples_[name] = std::move(j);
    }
    return {};
}

const ojson& PageApi::sample(const std::string& name) const { return samples_.at(name); }

std::vector<std::string> PageApi::sample_files() const {
    std::vector<std::string> names;
    for (const auto& [name, content] : samples_) names.push_back(name);
    return names;
}

void PageApi::reset() {
    std::lock_guard lock(mu_);
    wallets_.clear();
    checkouts_.clear();
    sold_.clear();
    channels_.clear();
}

void PageApi::set_status(ojson status) {
    std::lock_guard lock(mu_);
    status_override_ = std::move(status);
}

PageApi::Wallet& PageApi::wallet(const AccountView& a) {
    auto it = wallets_.find(a.id);
    if (it != wallets_.end()) return it->second;
    Wallet w;
    w.tokens = sample("wallet").value("tokens", int64_t(0));
    w.paid = sample("wallet").value("paid_tokens", int64_t(0));
    w.shop_cards = sample("my-shop")["cards"];
    return wallets_[a.id] = std::move(w);
}

// The sample characters, renamed after the account: the first is the account's own.
ojson PageApi::characters(const AccountView& a) const {
    ojson list = sample("profiles")["profiles"];
    for (size_t i = 0; i < list.size(); ++i) {
        std::string name = i == 0 ? a.username : (a.username + " " + std::to_string(i + 1)).substr(0, 12);
        std::string login = lower(name);
        for (char& c : login)
            if (c == ' ') c = '_';
        list[i]["account_id"] = a.id + int64_t(i) * 100000;
        list[i]["login_username"] = login;
        list[i]["display_name"] = name;
    }
    return list;
}

bool PageApi::owns_character(const AccountView& a, int64_t account_id) const {
    for (const auto& c : characters(a))
        if (c["account_id"] == account_id) return true;
    return false;
}

std::string PageApi::character_name(const AccountView& a, int64_t account_id) const {
    for (const auto& c : characters(a))
        if (c["account_id"] == account_id) return c["display_name"];
    return "";
}

std::vector<PageApi::Line>& PageApi::channel(const std::string& name) {
    std::string key = lower(name);
    auto it = channels_.find(key);
    if (it != channels_.end()) return it->second;
    std::vector<Line> lines;
    const ojson& sample_channel = sample("fc-messages");
    if (key == lower(sample("fc-characters").value("community", ""))) {
        for (ojson m : sample_channel["messages"]) {
            m["id"] = next_line_id_++;
            lines.push_back({m["id"], m});
        }
    }
    return channels_[key] = std::move(lines);
}

// Free tokens go first, so that the bought part only shrinks when it must.
bool PageApi::spend(Wallet& w, int64_t amount) {
    if (amount > w.tokens) return false;
    w.tokens -= amount;
    w.paid = std::min(w.paid, w.tokens);
    return true;
}

void PageApi::install(Routes& routes) {
    install_public(routes);
    install_account(routes);
    install_purchases(routes);
    install_checkout(routes);
    install_store(routes);
    install_chat(routes);
    install_pictures(routes);
    install_market(routes);
}

void PageApi::install_public(Routes& routes) {
    auto fixed = [this](const char* path, const char* file) {
        return std::pair{path, file};
    };
    routes.get("/launcher/status", [this](const Request&, Response& res) {
        std::lock_guard lock(mu_);
        reply_json(res, status_override_.is_null() ? sample("status") : status_override_);
    });
    for (auto [path, file] : {fixed("/launcher/news", "news"),
                              fixed("/launcher/featured", "featured"), fixed("/launcher/v2/home", "home"),
                              fixed("/launcher/v2/ui", "ui"),
                              fixed("/launcher/hiscores/meta", "hiscores-meta")}) {
        std::string name = file;
        routes.get(path, [this, name](const Request&, Response& res) { reply_json(res, sample(name)); });
    }
    routes.get(R"(/launcher/v2/pages/([A-Za-z0-9_-]{1,64}))", [this](const Request& req, Response& res) {
        const ojson& pages = sample("pages");
        auto it = pages.find(std::string(req.matches[1]));
        if (it == pages.end()) return reply_error(res, 404, "This page does not exist.");
        reply_json(res, *it);
    });
    routes.get("/launcher/hiscores/board", [this](const Request& req, Response& res) {
        ojson board = sample("hiscores-board");
        int64_t page = whole_number(param(req, "page"));
        if (!param(req, "board").empty()) board["board"] = param(req, "board");
        board["page"] = page;
        int64_t size = std::max<int64_t>(1, board.value("page_size", int64_t(25)));
        // Compared by division: page * size overflows for the pages a query can ask for.
        if (page >= (board.value("total", int64_t(0)) + size - 1) / size) board["rows"] = ojson::array();
        for (auto& row : board["rows"]) row["rank"] = row["rank"].get<int64_t>() + page * size;
        reply_json(res, board);
    });
    routes.get("/launcher/hiscores/groups", [this](const Request& req, Response& res) {
        ojson groups = sample("hiscores-groups");
        if (!param(req, "board").empty()) groups["board"] = param(req, "board");
        groups["page"] = whole_number(param(req, "page"));
        bool hardcore = param(req, "hardcore") == "1";
        ojson rows = ojson::array();
        for (const auto& r : groups["rows"])
            if (r.value("hardcore", false) == hardcore) rows.push_back(r);
        groups["rows"] = rows;
        groups["total"] = rows.size();
        reply_json(res, groups);
    });
    for (auto [path, file] : {fixed("/launcher/hiscores/player", "hiscores-player"),
                              fixed("/launcher/hiscores/activity", "hiscores-activity"),
                              fixed("/launcher/hiscores/group", "hiscores-group")}) {
        std::string name = file;
        bool named = name != "hiscores-activity";
        routes.get(path, [this, name, named](const Request& req, Response& res) {
            std::string who = trim(param(req, "name"));
            if (who.empty()) return reply_error(res, 400, "Enter a name.");
            if (who.size() > 12) return reply_error(res, 404, "No one of that name is on the hiscores.");
            ojson answer = sample(name);
            if (named) answer["name"] = who;
            reply_json(res, answer);
        });
    }
    routes.get(R"(/launcher/v2/model/(item|npc)/([0-9]{1,6}))", [this](const Request& req, Response& res) {
        const ojson& kind = sample("models")[std::string(req.matches[1])];
        auto it = kind.find(std::string(req.matches[2]));
        reply_json(res, it != kind.end() ? *it : kind["default"]);
    });
    routes.get(R"(/launcher/v2/model/podium/([0-9]{1,3}))", [this](const Request&, Response& res) {
        reply_json(res, sample("models")["podium"]);
    });
}

void PageApi::install_account(Routes& routes) {
    routes.get("/auth/profiles", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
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
        reply_json(res, {{"code", base32(random_bytes(5)).substr(0, 6)}});
    }));
    routes.get("/auth/v2/creator-code", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        reply_json(res, {{"eligible", sample("creator-code").value("eligible", true) && !wallet(a).creator_claimed}});
    }));
    routes.post("/auth/v2/creator-code", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        std::string code = trim(str_member(*body, "code"));
        if (code.empty()) return reply_error(res, 400, "Enter a creator code.");
        bool known = code.size() >= 2 && code.size() <= 24 &&
                     std::all_of(code.begin(), code.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (!known) return reply_error(res, 404, "No creator has that code.");
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        if (w.creator_claimed) return reply_error(res, 409, "This account already has a creator code.");
        w.creator_claimed = true;
        reply_json(res, sample("creator-code")["claim"]);
    }));
    routes.get("/auth/v2/vote", signed_in(accounts_, [this](const Request&, Response& res, const AccountView&) {
        reply_json(res, sample("vote"));
    }));
    routes.get(R"(/auth/v2/model/character/([^/]{1,32}))", signed_in(accounts_, [this](const Request&, Response& res, const AccountView&) {
        reply_json(res, sample("models")["character"]);
    }));
}

void PageApi::install_purchases(Routes& routes) {
    routes.get("/auth/v2/my-shop", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        const ojson& s = sample("my-shop");
        reply_json(res, {{"enabled", s.value("enabled", true)}, {"ends_at", s["ends_at"]}, {"cards", wallet(a).shop_cards}});
    }));
    routes.post("/auth/v2/my-shop/reveal", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto slot = int_member(*body, "slot");
        std::lock_guard lock(mu_);
        for (auto& card : wallet(a).shop_cards) {
            if (!slot || card["slot"] != *slot) continue;
            if (!card.value("revealed", false)) {
                for (const auto& hidden : sample("my-shop")["hidden"])
                    if (hidden["slot"] == *slot) card = hidden;
                card["revealed"] = true;
            }
            return reply_json(res, {{"card", card}});
        }
        reply_error(res, 404, "There is no card in that place.");
    }));
    routes.post("/auth/v2/my-shop/buy", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto slot = int_member(*body, "slot");
        auto account_id = int_member(*body, "account_id");
        if (!account_id || !owns_character(a, *account_id)) return reply_error(res, 403, "Pick one of your own characters.");
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        for (auto& card : w.shop_cards) {
            if (!slot || card["slot"] != *slot) continue;
            if (!card.value("revealed", false)) return reply_error(res, 409, "Reveal this card first.");
            if (card.value("bought", false)) return reply_error(res, 409, "You bought this already.");
            int64_t price = card.value("price_tokens", int64_t(0));
            if (!spend(w, price)) {
                ojson refused = balance(w);
                refused["error"] = "You need " + std::to_string(price) + " tokens for this and have " + std::to_string(w.tokens) + ".";
                return reply_json(res, refused, 409);
            }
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
        offer["used"] = wallet(a).reroll_used;
        reply_json(res, offer);
    }));
    routes.post("/auth/v2/my-shop/reroll", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        std::lock_guard lock(mu_);
        Wallet& w = wallet(a);
        int64_t price = sample("my-shop-reroll").value("price_tokens", int64_t(0));
        if (w.reroll_used) return reply_error(res, 409, "You used your re-roll for this shop.");
        if (!spend(w, price)) {
            ojson refused = balance(w);
            refused["price_tokens"] = price;
            refused["error"] = "A re-roll costs " + std::to_string(price) + " tokens and you have " + std::to_string(w.tokens) + ".";
            return reply_json(res, refused, 409);
        }
        w.reroll_used = true;
        ojson fresh = ojson::array();
        for (const auto& card : w.shop_cards) fresh.push_back({{"slot", card["slot"]}, {"revealed", false}});
        w.shop_cards = fresh;
        reply_json(res, balance(w));
    }));

    routes.post("/auth/v2/coupons/check", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView&) {
        auto body = json_body(req, res);
        if (!body) return;
        CouponQuote q = quote_coupon(sample("coupons"), sample("token-packs"), str_member(*body, "code"), int_member(*body, "pack_id"));
        reply_json(res, q.body, q.status);
    }));
}

void PageApi::install_chat(Routes& routes) {
    routes.get("/auth/v2/fc/characters", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        ojson answer = sample("fc-characters");
        ojson chars = characters(a);
        for (size_t i = 0; i < answer["characters"].size() && i < chars.size(); ++i) {
            answer["characters"][i]["account_id"] = chars[i]["account_id"];
            answer["characters"][i]["name"] = chars[i]["display_name"];
        }
        reply_json(res, answer);
    }));
    // A character that may talk: one of the account's, and one that has played.
    auto speaker = [this](const AccountView& a, std::optional<int64_t> id, Response& res) -> std::optional<std::string> {
        if (!id || !owns_character(a, *id)) {
            reply_json(res, {{"error", "That character is not yours."}, {"code", "not_yours"}}, 403);
            return std::nullopt;
        }
        ojson chars = characters(a);
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i]["account_id"] != *id) continue;
            const ojson& sample_char = sample("fc-characters")["characters"];
            if (i < sample_char.size() && !sample_char[i].value("played", true)) {
                reply_json(res, {{"error", "Log in to the game with this character first."}, {"code", "never_played"}}, 403);
                return std::nullopt;
            }
            return chars[i]["display_name"].get<std::string>();
        }
        return std::nullopt;
    };
    routes.get("/auth/v2/fc/messages", signed_in(accounts_, [this, speaker](const Request& req, Response& res, const AccountView& a) {
        auto id = int_member(json{{"id", param(req, "account_id")}}, "id");
        std::string name = trim(param(req, "channel"));
        if (name.empty() || name.size() > 12) return reply_json(res, {{"error", "Enter a channel owner's name."}, {"code", "bad_channel"}}, 400);
        if (!speaker(a, id, res)) return;
        int64_t after = whole_number(param(req, "after"));
        std::lock_guard lock(mu_);
        ojson answer = sample("fc-messages");
        answer["channel"]["name"] = name;
        answer["channel"]["owner"] = name;
        ojson lines = ojson::array();
        int64_t last = after;
        for (const auto& l : channel(name)) {
            if (l.id > after) lines.push_back(l.json);
            last = std::max(last, l.id);
        }
        answer["messages"] = lines;
        answer["last_id"] = last;
        reply_json(res, answer);
    }));
    routes.post("/auth/v2/fc/send", signed_in(accounts_, [this, speaker](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto who = speaker(a, int_member(*body, "account_id"), res);
        if (!who) return;
        std::string text = trim(str_member(*body, "text")), name = trim(str_member(*body, "channel"));
        int64_t max_len = sample("fc-characters").value("max_length", int64_t(80));
        if (name.empty()) return reply_json(res, {{"error", "Join a channel first."}, {"code", "bad_channel"}}, 400);
        if (text.empty()) return reply_json(res, {{"error", "Type a message first."}, {"code", "empty"}}, 400);
        if (int64_t(text.size()) > max_len)
            return reply_json(res, {{"error", "Messages are at most " + std::to_string(max_len) + " characters."}, {"code", "too_long"}}, 400);
        std::lock_guard lock(mu_);
        auto& lines = channel(name);
        ojson line = {{"id", next_line_id_++}, {"at", opts_.now_ms()}, {"sender", *who}, {"crown", 0},
                      {"text", text}, {"launcher", true}, {"icons", ojson::array()}};
        lines.push_back({line["id"], line});
        reply_json(res, {{"message", line}});
    }));
    routes.post("/auth/v2/fc/leave", signed_in(accounts_, [](const Request&, Response& res, const AccountView&) {
        reply_json(res, ojson::object());
    }));
}

void PageApi::install_pictures(Routes& routes) {
    routes.get(R"(/launcher/v2/sprite/([A-Za-z0-9_-]{1,32})\.png)", [](const Request& req, Response& res) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(sprite_png("sprite " + std::string(req.matches[1]), 32), "image/png");
    });
    routes.get(R"(/launcher/v2/ui/media/([A-Za-z0-9_-]{1,64}))", [](const Request& req, Response& res) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(placeholder_png("media " + std::string(req.matches[1]), 320, 180), "image/png");
    });
    routes.get(R"(/launcher/v2/render/([0-9]{1,9})/([a-z]{1,16})\.png)", [](const Request& req, Response& res) {
        res.set_content(placeholder_png("render " + std::string(req.matches[1]), 96, 96), "image/png");
    });
    routes.get(R"(/launcher/v2/render/([0-9]{1,9})/([a-z]{1,16})/frame/([0-9]{1,3}))", [](const Request& req, Response& res) {
        res.set_content(placeholder_png("render " + std::string(req.matches[1]), 96, 96, std::atoi(std::string(req.matches[3]).c_str())),
                        "image/png");
    });
}

}  // namespace devserver
