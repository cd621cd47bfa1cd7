// The Trading Post's stand-in: ages kept from the sample, the search filter, the count of offer
// requests that the page's search tests read, and the item-picture service.
#include <chrono>

#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class MarketRoutesTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        start();
    }
};

TEST_F(MarketRoutesTest, TimesKeepTheSampleAgesAndTheFileClockIsNotSent) {
    int64_t before = now_ms();
    json trades = get("/launcher/trading-post/recent").js();
    json offers = get("/api/launcher/trading-post/offers?kind=all").js();
    int64_t after = now_ms();
    EXPECT_FALSE(trades.contains("now"));
    // The second sample trade is 59 minutes old, the third 61 (no made-up trade yet at the start).
    ASSERT_GE(trades["trades"].size(), 3u);
    int64_t at = trades["trades"][1]["traded_at"].get<int64_t>();
    EXPECT_GE(at, before - 59 * 60'000);
    EXPECT_LE(at, after - 59 * 60'000);
    EXPECT_EQ(trades["trades"][2]["item"], "Bond");
    EXPECT_LE(offers["offers"][1]["listed_at"].get<int64_t>(), after - 59 * 60'000);
}

TEST_F(MarketRoutesTest, OffersFilterByTheSearchAndAreCounted) {
    EXPECT_EQ(get("/__test/trading-post").js()["offer_requests"], 0);
    json all = get("/launcher/trading-post/offers?kind=all").js();
    json rune = get("/launcher/trading-post/offers?kind=all&q=%20RUNE%20").js();
    json none = get("/launcher/trading-post/offers?kind=all&q=dragon%20scale").js();
    EXPECT_EQ(all["offers"].size(), 7u);
    std::vector<std::string> items;
    for (const auto& o : rune["offers"]) items.push_back(o["item"]);
    EXPECT_EQ(items, (std::vector<std::string>{"Rune arrow", "Rune platebody", "Rune scimitar", "Death rune"}));
    EXPECT_TRUE(none["offers"].empty());
    EXPECT_EQ(get("/__test/trading-post").js()["offer_requests"], 3);
    EXPECT_EQ(call("DELETE", "/__test/trading-post").status, 200);
    EXPECT_EQ(get("/__test/trading-post").js()["offer_requests"], 0);
}

TEST_F(MarketRoutesTest, ThePictureServiceAnswersAPngForAnyItemName) {
    Reply r = get("/launcher/item-pictures/Frost_dragon_mask.png");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "image/png");
    EXPECT_EQ(r.body.substr(1, 3), "PNG");
    EXPECT_EQ(get("/launcher/item-pictures/a/b.png").status, 404);
}

}  // namespace
}  // namespace devserver::testing
