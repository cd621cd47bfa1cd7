// The development server's personal shop: revealing and buying with the account's tokens, the
// refusals (each 409 with the balance), one re-roll per shop that deals cards which reveal, and
// a fresh shop once the end time passed.
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

// The helpers take the session as an argument, so one test can act for two accounts and show that
// their shops and balances are separate.
class ShopRoutesTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        start();
        token = register_account("Tester");  // the first account: character id 1001
    }
    Reply reveal(int slot, const std::string& who) { return post("/auth/v2/my-shop/reveal", {{"slot", slot}}, who); }
    // The character defaults to Tester's. Passing another id with Tester's session tests the
    // ownership check.
    Reply buy(int slot, const std::string& who, int64_t character = 1001) {
        return post("/auth/v2/my-shop/buy", {{"slot", slot}, {"account_id", character}}, who);
    }
    Reply reroll(const std::string& who) { return post("/auth/v2/my-shop/reroll", json::object(), who); }
    std::string token;
};

TEST_F(ShopRoutesTest, RevealAndBuyOncePerCard) {
    json shop = get("/auth/v2/my-shop", token).js();
    // Compared as a whole object: a face-down card gives its slot and nothing about the title or
    // price.
    ASSERT_EQ(shop["cards"][2], json({{"slot", 2}, {"revealed", false}}));
    EXPECT_EQ(shop["ends_at"], "2027-06-30T20:00:00Z");
    json card = reveal(2, token).js()["card"];
    EXPECT_EQ(card["title"], "Shark");
    EXPECT_EQ(card["revealed"], true);
    EXPECT_EQ(reveal(2, token).js()["card"], card) << "a second reveal gives the same card";
    // The shop listing must agree with the answer to the reveal, so the reveal was stored and not
    // just returned.
    EXPECT_EQ(get("/auth/v2/my-shop", token).js()["cards"][2], card);

    Reply bought = buy(2, token);
    ASSERT_EQ(bought.status, 200) << bought.body;
    EXPECT_EQ(bought.js()["tokens"], 2500 - 270);
    EXPECT_EQ(bought.js()["message"], "Shark is on its way to Tester.");
    EXPECT_EQ(bought.js()["card"]["bought"], true);

    // The rows depend on what happened above: slot 2 was just bought and slot 3 has not been
    // revealed. Revealing slot 3 earlier in this test would change its error.
    struct Case {
        int slot;
        int status;
        std::string error;
    } refused[] = {
        {2, 409, "You bought this already."},
        {3, 409, "Reveal this card first."},
        {4, 409, "This offer is no longer in the store."},  // the party hat's product left the store
        {9, 404, "There is no card in that place."},
    };
    for (const auto& c : refused) {
        Reply r = buy(c.slot, token);
        EXPECT_EQ(r.status, c.status) << c.slot;
        EXPECT_EQ(r.js()["error"], c.error) << c.slot;
        // The 404 row is left out because the balance is promised for 409 answers.
        if (c.status == 409) {
            EXPECT_EQ(r.js()["tokens"], 2500 - 270) << "409 answers carry the balance";
        }
    }
    EXPECT_EQ(buy(0, token, 1002).status, 403) << "another account's character";
    EXPECT_EQ(get("/auth/v2/wallet", token).js()["tokens"], 2500 - 270) << "nothing more was taken";
    EXPECT_EQ(get("/auth/v2/my-shop", register_account("Other")).js()["cards"][2]["revealed"], false)
        << "each account has its own shop";
}

// A re-roll once dealt bare face-down slots, which revealed as empty cards.
TEST_F(ShopRoutesTest, RerollDealsCardsThatRevealOncePerShop) {
    // No reveal is needed first, because slot 0 of a new shop is dealt face up.
    ASSERT_EQ(buy(0, token).status, 200);
    Reply rolled = reroll(token);
    ASSERT_EQ(rolled.status, 200) << rolled.body;
    // The card cost 540 and the re-roll 150, which leaves 1810.
    EXPECT_EQ(rolled.js()["tokens"], 2500 - 540 - 150);
    EXPECT_EQ(get("/auth/v2/my-shop/reroll", token).js()["used"], true);
    // A copy taken before the reveals below, so each card in the loop still shows its face-down
    // state.
    json cards = get("/auth/v2/my-shop", token).js()["cards"];
    ASSERT_EQ(cards.size(), 5u);
    for (const auto& c : cards) {
        EXPECT_EQ(c, json({{"slot", c["slot"]}, {"revealed", false}}));
        json face = reveal(c["slot"], token).js()["card"];
        // Reading with a default turns a missing member into a failed check that prints the card,
        // rather than an exception that ends the test.
        EXPECT_FALSE(face.value("title", "").empty()) << face.dump();
        EXPECT_GT(face.value("price_tokens", 0), 0) << face.dump();
        EXPECT_GT(face.value("percent_off", 0), 0) << face.dump();
        EXPECT_EQ(face["bought"], false);
    }
    // Slot 0 was bought before the re-roll, yet it can be bought again: the new deal replaced that
    // card, and the loop has revealed its successor.
    Reply bundle = buy(0, token);
    ASSERT_EQ(bundle.status, 200) << bundle.body;
    EXPECT_EQ(bundle.js()["card"]["bundle"]["items"].size(), 2u);

    Reply again = reroll(token);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.js(), json({{"error", "You used your re-roll for this shop."}})) << "no balance: it is not a shortage";

    // Too few tokens: the answer names the price and the balance.
    std::string other = register_account("Other");  // character id 1002
    // These purchases spend 2360 of the 2500 tokens and leave 140, ten short of a re-roll. The
    // first entry names std::pair so that the element type of the list can be deduced; the others
    // follow it.
    for (auto [product, quantity] : {std::pair{101, 1}, {102, 2}, {107, 1}, {103, 20}})
        ASSERT_EQ(post("/auth/v2/store/buy", {{"product_id", product}, {"account_id", 1002}, {"quantity", quantity}}, other).status, 200);
    Reply poor = reroll(other);
    EXPECT_EQ(poor.status, 409);
    EXPECT_EQ(poor.js(), json({{"tokens", 140}, {"paid_tokens", 140}, {"price_tokens", 150},
                               {"error", "A re-roll costs 150 tokens and you have 140."}}));
    // The refused attempt does not use up the one re-roll.
    EXPECT_EQ(get("/auth/v2/my-shop/reroll", other).js()["used"], false);
}

TEST_F(ShopRoutesTest, EndTimePassingDealsAFreshShop) {
    // Leaves marks on the current shop, a revealed card and a used re-roll, so that a fresh deal
    // can be told from the old one.
    ASSERT_EQ(reveal(3, token).status, 200);
    ASSERT_EQ(reroll(token).status, 200);
    now = 1'765'000'000'400;
    // 400 ms plus 1500 ms is 1900 ms past the second, and the end is put at 2000 ms, which reads
    // as 05:46:42.
    Reply cut = post("/__test/my-shop/ends", {{"account_id", 1001}, {"in_ms", 1500}});
    ASSERT_EQ(cut.status, 200) << cut.body;
    EXPECT_EQ(cut.js()["ends_at"], "2025-12-06T05:46:42Z") << "on a whole second, as the page reads it";
    EXPECT_EQ(get("/auth/v2/my-shop", token).js()["ends_at"], "2025-12-06T05:46:42Z");

    // One millisecond before the end the old shop still stands; at the exact end time below it is
    // already replaced.
    now = 1'765'000'001'999;
    EXPECT_EQ(get("/auth/v2/my-shop/reroll", token).js()["used"], true) << "not yet";
    now = 1'765'000'002'000;
    json fresh = get("/auth/v2/my-shop", token).js();
    EXPECT_EQ(fresh["ends_at"], "2027-06-30T20:00:00Z");
    EXPECT_EQ(fresh["cards"][3], json({{"slot", 3}, {"revealed", false}}));
    EXPECT_EQ(fresh["cards"][0]["title"], "Frost dragon mask");
    EXPECT_EQ(get("/auth/v2/my-shop/reroll", token).js()["used"], false);
    EXPECT_EQ(get("/auth/v2/wallet", token).js()["tokens"], 2500 - 150) << "the balance stays";

    // Past the sample's end time every shop lasts a week.
    now = 1'830'000'000'000;
    // The time set above is 2027-12-28T13:20:00Z, and seven days later gives this end.
    EXPECT_EQ(get("/auth/v2/my-shop", token).js()["ends_at"], "2028-01-04T13:20:00Z");
    EXPECT_EQ(post("/__test/my-shop/ends", {{"account_id", 1001}}).status, 400);
}

}  // namespace
}  // namespace devserver::testing
