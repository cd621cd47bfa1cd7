// The development card checkout: a purchase waits until its page's Pay or Fail is pressed, then
// walks paid to claimed and delivers once; bonds go to the character; test purchases are free
// for staff only.
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

// Exercises the card checkout over HTTP, from the buy request through the checkout page's buttons
// to delivery. A purchase moves on through status polls: after Pay, the first two polls answer
// paid and the third answers claimed, so the number of status() calls in a test matters. The
// status() and wallet() helpers send the token member, which has to be set before they are used.
// The fixture starts the server in SetUp unless a subclass has already raised test_purchases, in
// which case the subclass starts it with that option on.
class CheckoutTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        if (!test_purchases) start();
    }
    void start_with_test_purchases() {
        opts.test_purchases = true;
        start();
    }
    std::string status(const std::string& id) { return get("/auth/store/status?session=" + id, token).js().value("status", ""); }
    json wallet() { return get("/auth/v2/wallet", token).js(); }
    bool test_purchases = false;
    std::string token;
};

// Registers one account before each test, so Tester owns character 1001 and the next account
// registered gets 1002.
class PaidCheckoutTest : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        token = register_account("Tester");  // character 1001
    }
};

TEST_F(PaidCheckoutTest, APackStaysPendingUntilPaidThenIsClaimedOnce) {
    Reply co = post("/auth/v2/token-packs/buy", {{"pack_id", 2}, {"account_id", 1001}}, token);
    ASSERT_EQ(co.status, 200) << co.body;
    std::string id = co.js()["session_id"], url = co.js()["checkout_url"];
    ASSERT_EQ(url, base + "/checkout/" + id);
    // Polling alone must not move an unpaid purchase forward, however often the page asks.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(status(id), "pending");

    std::string page = get("/checkout/" + id).body;
    EXPECT_NE(page.find("Order: 1100 tokens, \u20ac9.99."), std::string::npos) << page;
    EXPECT_NE(page.find(">Pay</button>"), std::string::npos);
    EXPECT_NE(page.find(">Fail</button>"), std::string::npos);

    Reply pay = post("/checkout/" + id + "/pay", json::object());
    EXPECT_EQ(pay.status, 303);
    EXPECT_EQ(pay.header("Location"), "/checkout/" + id);
    // The first press settles the purchase. A later one still gets the 303 back to the page, but
    // the polls below go on to claimed rather than failed.
    EXPECT_EQ(post("/checkout/" + id + "/fail", json::object()).status, 303) << "a second press changes nothing";
    std::vector<std::string> seen;
    // Five polls are needed to see the whole walk: two answer paid, the third claims, and two more
    // show that claimed is final.
    for (int i = 0; i < 5; ++i) seen.push_back(status(id));
    EXPECT_EQ(seen, (std::vector<std::string>{"paid", "paid", "claimed", "claimed", "claimed"}));
    // The balances before the purchase are 2500 and 1000, so a single credit gives 3600 and 2100.
    // Crediting again on the later polls would give 4700 tokens.
    EXPECT_EQ(wallet(), json({{"tokens", 2500 + 1100}, {"paid_tokens", 1000 + 1100}})) << "credited once";
    EXPECT_NE(get("/checkout/" + id).body.find("Paid. You can close this tab"), std::string::npos);
    // The second account is registered while the arguments are evaluated, and its session replaces
    // the buyer's. It gets 404, the same status as for an order that does not exist.
    EXPECT_EQ(get("/auth/store/status?session=" + id, register_account("Nosy")).status, 404) << "another account's purchase";
    EXPECT_EQ(post("/checkout/cs_dev_nope/pay", json::object()).status, 404);
}

TEST_F(PaidCheckoutTest, AFailedPaymentDeliversNothing) {
    std::string id = post("/auth/v2/token-packs/buy", {{"pack_id", 1}, {"account_id", 1001}}, token).js()["session_id"];
    EXPECT_EQ(post("/checkout/" + id + "/fail", json::object()).status, 303);
    // Pay after Fail is the reverse of the case above: it redirects too, but the purchase stays
    // failed.
    EXPECT_EQ(post("/checkout/" + id + "/pay", json::object()).status, 303);
    // Three polls are as many as a paid purchase needs to reach claimed, so a wrongly accepted Pay
    // would show here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(status(id), "failed");
    EXPECT_EQ(wallet()["tokens"], 2500);
    EXPECT_NE(get("/checkout/" + id).body.find("did not go through"), std::string::npos);
}

TEST_F(PaidCheckoutTest, BondsGoToTheChosenCharacterWhenClaimed) {
    // Takes character 1002, which the ownership check further down tries to buy for.
    register_account("Other");
    struct Case {
        int64_t quantity;
        const char* order;
    } cases[] = {{1, "Order: 1 bond, $1.00."}, {25, "Order: 25 bonds, $25.00."}};
    for (const auto& c : cases) {
        // 1001 + 100000 is 101001, a second character that the server accepts as Tester's own.
        // Delivery must name this id and not the account's first character.
        Reply co = post("/auth/v2/bonds/buy", {{"account_id", 1001 + 100000}, {"quantity", c.quantity}}, token);
        ASSERT_EQ(co.status, 200) << co.body;
        std::string id = co.js()["session_id"];
        EXPECT_NE(get("/checkout/" + id).body.find(c.order), std::string::npos) << c.order;
        post("/checkout/" + id + "/pay", json::object());
        // These polls answer paid, paid and claimed. The request after them reads the finished
        // purchase with its delivered part.
        for (int i = 0; i < 3; ++i) status(id);
        json done = get("/auth/store/status?session=" + id, token).js();
        EXPECT_EQ(done["status"], "claimed");
        EXPECT_EQ(done["delivered"], json({{"account_id", 101001}, {"tokens", 0}, {"bonds", c.quantity}}));
    }
    EXPECT_EQ(wallet()["tokens"], 2500) << "bonds are no tokens";
    EXPECT_EQ(post("/auth/v2/bonds/buy", {{"account_id", 1002}, {"quantity", 1}}, token).status, 403) << "Other's character";
    // The character is the buyer's own here, so the 400 comes from the quantity of 501 and not
    // from ownership.
    EXPECT_EQ(post("/auth/v2/bonds/buy", {{"account_id", 1001}, {"quantity", 501}}, token).status, 400);
}

// Regression: the older checkout took any character id.
TEST_F(PaidCheckoutTest, TheOlderCheckoutNeedsOneOfYourCharacters) {
    register_account("Other");
    // This route takes the character id as a string, unlike the v2 routes, and must still compare
    // it with the caller's own characters.
    Reply r = post("/auth/store/buy", {{"product_id", "tp1"}, {"account_id", "1002"}}, token);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.js()["error"], "Pick one of your own characters.");
    // The same request with the caller's own character succeeds, which ties the 403 above to
    // ownership alone.
    EXPECT_EQ(post("/auth/store/buy", {{"product_id", "tp1"}, {"account_id", "1001"}}, token).status, 200);
}

class TestPurchaseTest : public CheckoutTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp runs, or that would start a server without the test
        // purchase option.
        test_purchases = true;
        CheckoutTest::SetUp();
        start_with_test_purchases();
    }
};

TEST_F(TestPurchaseTest, StaffGetThePackFreeAndAtOnceOthersAreRefused) {
    // With test purchases on, both public price lists report that payments are off.
    EXPECT_EQ(get("/launcher/v2/token-packs").js()["payments"], false);
    EXPECT_EQ(get("/launcher/v2/bonds").js()["payments"], false);

    std::string player = register_account("Player");  // character 1001
    Reply refused = post("/auth/v2/token-packs/buy", {{"pack_id", 2}, {"account_id", 1001}}, player);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.js()["error"], "Test purchases are for staff only.");
    // The store tells an ordinary player that test purchases are on, even though buying is refused
    // to them.
    EXPECT_EQ(get("/auth/store", player).js()["test_purchases"], true);

    // Admin is on the fixture's admins list, which makes this account staff. The session goes into
    // the token member because status() and wallet() read it from there.
    token = register_account("Admin");  // character 1002
    Reply co = post("/auth/v2/token-packs/buy", {{"pack_id", 3}, {"account_id", 1002}, {"code", "BONUS200"}}, token);
    ASSERT_EQ(co.status, 200) << co.body;
    EXPECT_FALSE(co.js().contains("checkout_url")) << "nothing to pay";
    EXPECT_EQ(co.js()["message"], "3100 tokens: a free test purchase.");
    // The very first poll answers claimed, since there is no payment to wait for.
    EXPECT_EQ(status(co.js()["session_id"]), "claimed");
    EXPECT_EQ(wallet()["tokens"], 2500 + 3100);
    Reply bonds = post("/auth/v2/bonds/buy", {{"account_id", 1002}, {"quantity", 3}}, token);
    EXPECT_EQ(get("/auth/store/status?session=" + bonds.js()["session_id"].get<std::string>(), token).js()["delivered"]["bonds"], 3);
}

}  // namespace
}  // namespace devserver::testing
