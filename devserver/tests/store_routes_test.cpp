// The development server's store: stock that purchases use up for everyone, refusals that carry
// the balance, the older store's staff flag, and render descriptions of one frame or several.
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

class StoreRoutesTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        start();
        token = register_account("Tester");  // the first account: character id 1001
    }
    json product(int64_t id) {
        json store = get("/launcher/v2/store").js();
        for (const auto& p : store["products"])
            if (p["id"] == id) return p;
        return nullptr;
    }
    std::string token;
};

TEST_F(StoreRoutesTest, StockRunsOutForEveryone) {
    ASSERT_EQ(product(106)["stock_left"], 1);
    Reply bought = post("/auth/v2/store/buy", {{"product_id", 106}, {"account_id", 1001}}, token);
    ASSERT_EQ(bought.status, 200) << bought.body;
    EXPECT_EQ(bought.js()["tokens"], 2500 - 150);
    EXPECT_EQ(product(106)["stock_left"], 0);

    std::string other = register_account("Other");  // character id 1002
    Reply late = post("/auth/v2/store/buy", {{"product_id", 106}, {"account_id", 1002}}, other);
    EXPECT_EQ(late.status, 409);
    EXPECT_EQ(late.js(), json({{"tokens", 2500}, {"paid_tokens", 1000}, {"error", "Sold out."}}));

    // More than is left is refused, and nothing is taken.
    ASSERT_EQ(product(102)["stock_left"], 12);
    now = 1'797'000'000'000;
    EXPECT_EQ(post("/auth/v2/store/buy", {{"product_id", 102}, {"account_id", 1002}, {"quantity", 2}}, other).status, 200);
    EXPECT_EQ(product(102)["stock_left"], 10);
    EXPECT_EQ(product(101)["stock_left"], nullptr) << "products without a stock keep none";

    ASSERT_EQ(post("/__test/reset-page", json::object()).status, 200);
    EXPECT_EQ(product(106)["stock_left"], 1) << "a reset brings the stock back";
}

TEST_F(StoreRoutesTest, OlderStoreKnowsStaff) {
    EXPECT_EQ(get("/auth/store", token).js()["admin"], false);
    EXPECT_EQ(get("/auth/store", register_account("Admin")).js()["admin"], true);
}

TEST_F(StoreRoutesTest, RenderDescriptionsOfOneFrameOrSeveral) {
    EXPECT_EQ(get("/launcher/v2/render/7001/item.json").js(),
              json({{"frames", 1}, {"frame_url", "/launcher/v2/render/7001/item/frame/"}, {"info", {{"delays", {5}}}}}));
    json several = get("/launcher/v2/render/4151/worn.json").js();
    EXPECT_EQ(several["frames"], 8);
    EXPECT_EQ(several["frame_url"], "/launcher/v2/render/4151/worn/frame/");
    EXPECT_EQ(several["info"]["delays"].size(), 8u);
    EXPECT_EQ(get("/launcher/v2/render/4151/worn/frame/7").status, 200);
}

}  // namespace
}  // namespace devserver::testing
