// The Trading Post as a live market: the sample offers and trades keep their ages (their times
// are moved by the time since the file's `now`), a made-up trade appears every 15 seconds after
// the start, the offers are filtered by the search, and the item-picture service has a stand-in.
#include <chrono>

#include "devserver/http_util.h"
#include "devserver/page_api.h"
#include "devserver/png.h"

namespace devserver {

namespace {

using ojson = nlohmann::ordered_json;

constexpr int64_t kTradeEveryMs = 15'000;
constexpr size_t kMostTrades = 20;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The sample's times moved so that they lie as far before now as before the file's `now`.
ojson moved(const ojson& sample, const char* list, const char* field, int64_t now) {
    ojson out = sample;
    out.erase("now");
    int64_t shift = now - sample.value("now", now);
    for (auto& row : out[list])
        if (row.contains(field) && row[field].is_number_integer()) row[field] = row[field].get<int64_t>() + shift;
    return out;
}

}  // namespace

void PageApi::install_market(Routes& routes) {
    const int64_t started = now_ms();
    routes.get("/launcher/trading-post/recent", [this, started](const Request&, Response& res) {
        int64_t now = now_ms();
        ojson answer = moved(sample("trading-post-recent"), "trades", "traded_at", now);
        const ojson& offers = sample("trading-post-offers")["offers"];
        static const char* buyers[] = {"Tester", "Ranger", "B0aty", "Settled", "Woox"};
        ojson fresh = ojson::array();
        int64_t made = (now - started) / kTradeEveryMs;
        // Only the newest ones are sent, so the older made-up trades need not be made.
        for (int64_t i = std::max<int64_t>(1, made - int64_t(kMostTrades) + 1); i <= made && !offers.empty(); ++i) {
            const ojson& o = offers[size_t(i) % offers.size()];
            fresh.push_back({{"obj", o.value("obj", -1)},
                             {"item", o.value("item", "")},
                             {"quantity", 1 + i % 5},
                             {"price", o.value("price", 0)},
                             {"seller", o.value("seller", "")},
                             {"buyer", buyers[size_t(i) % std::size(buyers)]},
                             {"traded_at", started + i * kTradeEveryMs},
                             {"side", o.value("kind", "sell")}});
        }
        ojson trades = ojson::array();
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) trades.push_back(*it);
        for (const auto& t : answer["trades"]) trades.push_back(t);
        if (trades.size() > kMostTrades) trades.erase(trades.begin() + kMostTrades, trades.end());
        answer["trades"] = trades;
        reply_json(res, answer);
    });
    routes.get("/launcher/trading-post/offers", [this](const Request& req, Response& res) {
        {
            std::lock_guard lock(mu_);
            ++offer_requests_;
        }
        ojson answer = moved(sample("trading-post-offers"), "offers", "listed_at", now_ms());
        std::string q = lower_ascii(trim_space(query_param(req, "q")));
        if (!q.empty()) {
            ojson kept = ojson::array();
            for (const auto& o : answer["offers"])
                if (lower_ascii(o.value("item", "")).find(q) != std::string::npos) kept.push_back(o);
            answer["offers"] = kept;
        }
        reply_json(res, answer);
    });
    // How many offer lists were asked since the start or the last reset: the page's search
    // waits for typing to stop, and the tests count what reached the server.
    routes.get("/__test/trading-post", [this](const Request&, Response& res) {
        std::lock_guard lock(mu_);
        reply_json(res, {{"offer_requests", offer_requests_}});
    });
    routes.del("/__test/trading-post", [this](const Request&, Response& res) {
        std::lock_guard lock(mu_);
        offer_requests_ = 0;
        reply_json(res, {{"offer_requests", 0}});
    });
    // The item-picture service's stand-in: a small picture for any item name.
    routes.get(R"(/launcher/item-pictures/([^/]{1,80})\.png)", [](const Request& req, Response& res) {
        res.set_content(placeholder_png("item " + std::string(req.matches[1]), 24, 22), "image/png");
    });
}

}  // namespace devserver
