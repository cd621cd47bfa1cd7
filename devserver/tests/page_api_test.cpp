// The page's endpoints: every one answers from the sample data, needs a session where the
// page sends one, and can be switched to 404 "missing"; the state where the page writes.
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

// One request and the proof that its answer is right. Rows are built by aggregate initialisation,
// so the order of the members is the order of the values in each row, and a new member belongs at
// the end with a default.
struct Endpoint {
    std::string method, path;
    bool needs_session;
    std::string field;  // a member the answer must carry
    // Rows that stop after the field name, such as POST /auth/link-code, still send an empty JSON
    // object.
    json body = json::object();
};

// The list is built once, on the first call, and shared by the test that expects answers and the
// test that switches them off, so a row added here is covered by both.
const std::vector<Endpoint>& endpoints() {
    static const std::vector<Endpoint> list = {
        {"GET", "/launcher/status", false, "players"},
        {"GET", "/launcher/news", false, "news"},
        {"GET", "/launcher/featured", false, "featured"},
        {"GET", "/launcher/v2/home", false, "featured_packs"},
        {"GET", "/launcher/v2/ui", false, "nav"},
        {"GET", "/launcher/v2/pages/events", false, "content"},
        {"GET", "/launcher/v2/store", false, "donator_ranks"},
        {"GET", "/launcher/v2/token-packs", false, "packs"},
        {"GET", "/launcher/v2/bonds", false, "tokens_per_bond"},
        {"GET", "/launcher/hiscores/meta", false, "skills"},
        {"GET", "/launcher/hiscores/board?board=skill:3&page=0&game_mode=1", false, "rows"},
        {"GET", "/launcher/hiscores/groups?board=overall&page=0&hardcore=1", false, "rows"},
        {"GET", "/launcher/hiscores/player?name=Zezima", false, "skills"},
        {"GET", "/launcher/hiscores/activity?name=Zezima", false, "now"},
        {"GET", "/launcher/hiscores/group?name=Frostbite", false, "members"},
        {"GET", "/launcher/v2/model/podium/1?board=overall", false, "positions"},
        {"GET", "/launcher/v2/model/item/4151", false, "icon"},
        {"GET", "/launcher/v2/model/npc/7273", false, "face_count"},
        {"GET", "/launcher/trading-post/offers?kind=all", false, "offers"},
        {"GET", "/launcher/trading-post/recent", false, "trades"},
        {"GET", "/launcher/v2/render/4151/item.json", false, "frame_url"},
        {"GET", "/auth/profiles", true, "profiles"},
        {"GET", "/auth/v2/wallet", true, "paid_tokens"},
        {"POST", "/auth/link-code", true, "code"},
        {"GET", "/auth/v2/creator-code", true, "eligible"},
        {"GET", "/auth/v2/model/character/tester", true, "positions"},
        {"GET", "/auth/v2/vote", true, "card"},
        {"GET", "/auth/v2/fc/characters", true, "characters"},
        {"GET", "/auth/v2/my-shop", true, "cards"},
        {"GET", "/auth/v2/my-shop/reroll", true, "price_tokens"},
        {"GET", "/auth/store", true, "items"},
        {"POST", "/auth/v2/coupons/check", true, "price", {{"code", " winter25 "}, {"pack_id", 3}}},
        {"POST", "/auth/v2/bonds/buy", true, "checkout_url", {{"account_id", 1001}, {"quantity", 5}}},
        {"POST", "/auth/v2/token-packs/buy", true, "session_id", {{"pack_id", 2}, {"account_id", 1001}}},
        {"POST", "/auth/store/buy", true, "session_id", {{"product_id", "fm1"}, {"account_id", "1001"}}},
    };
    return list;
}

class PageApiTest : public ServerFixture {
protected:
    // The tests hard-code character id 1001, and a later account gets 1002. Registering Tester
    // before anything else keeps those numbers true; an account added ahead of this one would
    // shift them.
    void SetUp() override {
        ServerFixture::SetUp();
        start();
        token = register_account("Tester");  // the first account: character id 1001
    }
    // Anything that is not GET goes out as a POST, and the body is ignored for GET rows. A row
    // with another method needs a new branch here.
    Reply ask(const Endpoint& e, const std::string& t) {
        return e.method == "GET" ? get(e.path, t) : post(e.path, e.body, t);
    }
    std::string token;
};

TEST_F(PageApiTest, EveryEndpointAnswersFromSampleData) {
    // The checks inside the loop are EXPECTs, so one broken endpoint is reported by its path and
    // the rest are still tried.
    for (const auto& e : endpoints()) {
        Reply r = ask(e, token);
        EXPECT_EQ(r.status, 200) << e.path << ": " << r.body;
        EXPECT_TRUE(r.js().contains(e.field)) << e.path << " lacks " << e.field;
        if (e.needs_session) {
            // The same request, body included, goes out again with an empty token. This shows that
            // the 200 above depended on the session, and that the refusal is JSON with a readable
            // error rather than a bare status.
            Reply anon = ask(e, "");
            EXPECT_EQ(anon.status, 401) << e.path;
            EXPECT_TRUE(anon.js()["error"].is_string()) << e.path;
        }
    }
    EXPECT_EQ(get("/launcher/v2/pages/no-such-page").status, 404);
    std::string sprite = get("/launcher/v2/sprite/1094.png").body;
    // Byte 0 of a PNG is not a letter, so the name is read from bytes 1 to 3.
    EXPECT_EQ(sprite.substr(1, 3), "PNG");
    // Width starts at byte 16, after the 8-byte signature and the 4-byte length and 4-byte type of
    // the first chunk. Four bytes of width and four of height follow, each 0x20 or 32, then depth
    // 8 and colour type 6. The explicit length 10 is needed because the literal begins with a zero
    // byte and would otherwise become an empty string.
    EXPECT_EQ(sprite.substr(16, 10), std::string("\0\0\0\x20\0\0\0\x20\x08\x06", 10)) << "32 by 32, 8-bit RGBA";
    EXPECT_EQ(get("/auth/profiles", token).js()["discord"]["username"], "Tester");
}

TEST_F(PageApiTest, EveryEndpointCanBeSwitchedMissing) {
    for (const auto& e : endpoints()) {
        // The switch is given the path without its query, so
        // "/launcher/hiscores/board?board=skill:3&page=0" is sent as "/launcher/hiscores/board". A
        // path with no question mark makes find return npos, and substr then keeps it whole.
        std::string path = e.path.substr(0, e.path.find('?'));
        // Leaving out "missing" turns the switch on; sending it as false below turns it off. These
        // calls are ASSERTs because the checks around them mean nothing if the switch did not
        // move.
        ASSERT_EQ(post("/__test/missing", {{"path", path}}).status, 200);
        Reply r = ask(e, token);
        EXPECT_EQ(r.status, 404) << path;
        // The whole body is compared, so an extra member would fail the test too.
        EXPECT_EQ(r.js(), json({{"error", "missing"}})) << path;
        // Each path is restored before the next one is tried, and the request is repeated to prove
        // that the endpoint recovers with its normal answer.
        ASSERT_EQ(post("/__test/missing", {{"path", path}, {"missing", false}}).status, 200);
        EXPECT_EQ(ask(e, token).status, 200) << path;
    }
}

TEST_F(PageApiTest, WorldStatusCanBeOverridden) {
    // The override sets players to 0, which is what makes the last check meaningful: reading 137
    // after the DELETE can come from the sample data but not from a leftover override.
    ASSERT_EQ(post("/__test/status", {{"players", 0}, {"updating", true}, {"reboot_seconds", 30}}).status, 200);
    EXPECT_EQ(get("/launcher/status").js()["reboot_seconds"], 30);
    ASSERT_EQ(call("DELETE", "/__test/status").status, 200);
    EXPECT_EQ(get("/launcher/status").js()["players"], 137);
}

TEST_F(PageApiTest, BuyingWithTokensSpendsTheBalance) {
    // The clock is moved before the first purchase because the "ended" row below depends on the
    // time at which it is sent.
    now = 1'797'000'000'000;  // 2026-12-12: after the sample offer that ends on 1 December
    auto buy = [&](json body) { return post("/auth/v2/store/buy", body, token); };
    Reply ok = buy({{"product_id", 103}, {"account_id", 1001}, {"quantity", 100}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    // 100 arrows cost 300, so 3 tokens each. The balance of 2500 holds 1000 paid and 1500 free
    // tokens; the 300 come out of the free part, leaving 1200 free and the paid 1000 untouched.
    EXPECT_EQ(ok.js()["tokens"], 2500 - 300);
    EXPECT_EQ(ok.js()["paid_tokens"], 1000) << "free tokens are spent first";
    EXPECT_EQ(ok.js()["message"], "100 x Rune arrows is on its way to Tester.");

    // Each row breaks one condition of a purchase. Quantity 101 is one above the 100 that was
    // accepted just before, which pins the limit exactly. The totals further down also rely on
    // these refusals costing nothing.
    struct Case {
        const char* name;
        json body;
        int status;
    } refused[] = {
        {"sold out", {{"product_id", 104}, {"account_id", 1001}}, 409},
        {"ended", {{"product_id", 105}, {"account_id", 1001}}, 409},
        {"too many", {{"product_id", 103}, {"account_id", 1001}, {"quantity", 101}}, 400},
        {"someone else's character", {{"product_id", 103}, {"account_id", 42}}, 403},
        {"unknown product", {{"product_id", 999}, {"account_id", 1001}}, 404},
    };
    for (const auto& c : refused) EXPECT_EQ(buy(c.body).status, c.status) << c.name;

    // The balance goes from 2200 to 1300 to 400. The first purchase takes 900 of the 1200 free
    // tokens; the second takes the last 300 free ones and 600 paid ones.
    ASSERT_EQ(buy({{"product_id", 101}, {"account_id", 1001}}).status, 200);  // 900 each
    ASSERT_EQ(buy({{"product_id", 101}, {"account_id", 1001}}).status, 200);
    Reply poor = buy({{"product_id", 101}, {"account_id", 1001}});
    EXPECT_EQ(poor.status, 409);
    EXPECT_EQ(poor.js()["tokens"], 400) << "a refusal carries the balance";
    EXPECT_EQ(poor.js()["error"], "You need 900 tokens for this and have 400.");
    // All free tokens are gone by now, so both numbers are 400. Comparing the whole object also
    // shows that the refused third purchase took nothing.
    EXPECT_EQ(get("/auth/v2/wallet", token).js(), json({{"tokens", 400}, {"paid_tokens", 400}}));

    // Another account has a balance of its own.
    EXPECT_EQ(get("/auth/v2/wallet", register_account("Other")).js()["tokens"], 2500);
}

// Regression: the purchase ignored the code and the character.
TEST_F(PageApiTest, ATokenPackPurchaseAppliesItsCodeAndNeedsOwnCharacter) {
    auto buy = [&](json body) { return post("/auth/v2/token-packs/buy", body, token); };
    // Takes a started purchase through to delivery: pay at the checkout page, then ask for the
    // status four times. None of these answers is checked here, so a failure on the way shows up
    // as a wrong wallet balance in the caller.
    auto claim = [&](const Reply& co) {
        std::string id = co.js()["session_id"];
        post("/checkout/" + id + "/pay", json::object());
        for (int i = 0; i < 4; ++i) get("/auth/store/status?session=" + id, token);
    };

    // A percentage off changes the price the checkout asks for, as the check quoted it.
    Reply sale = buy({{"pack_id", 3}, {"account_id", 1001}, {"code", " winter25 "}});
    ASSERT_EQ(sale.status, 200) << sale.body;
    // The answer holds an absolute address while get is given a path, so the server's base is cut
    // off the front.
    std::string page = get(sale.js()["checkout_url"].get<std::string>().substr(base.size())).body;
    // The code was sent in lower case with spaces around it and still counts. It lowers the price
    // from 19.99 to 14.99 and leaves the 2900 tokens as they were.
    EXPECT_NE(page.find("Order: 2900 tokens, \u20ac14.99."), std::string::npos) << page;
    // The same pack without a code is back at the full price, so the discount belongs to one
    // purchase and does not stick to the account or the pack.
    EXPECT_NE(get(buy({{"pack_id", 3}, {"account_id", 1001}}).js()["checkout_url"].get<std::string>().substr(base.size()))
                  .body.find("Order: 2900 tokens, \u20ac19.99."),
              std::string::npos);

    // Bonus tokens arrive with the purchase.
    Reply bonus = buy({{"pack_id", 3}, {"account_id", 1001}, {"code", "BONUS200"}});
    ASSERT_EQ(bonus.status, 200) << bonus.body;
    claim(bonus);
    // Pack 3 holds 2900 tokens and the code adds 200, which makes 3100. The two checkouts opened
    // above were not paid, and the total shows that they credited nothing.
    EXPECT_EQ(get("/auth/v2/wallet", token).js()["tokens"], 2500 + 3100);

    // BONUS200 worked for pack 3 above, so its 400 on pack 1 is about the pack, while an unknown
    // code is a 404. A missing account_id is refused just like someone else's character.
    struct Case {
        json body;
        int status;
        std::string error;
    } refused[] = {
        {{{"pack_id", 1}, {"account_id", 1001}, {"code", "BONUS200"}}, 400, "That code does not apply to this pack."},
        {{{"pack_id", 1}, {"account_id", 1001}, {"code", "NOPE"}}, 404, "That code is not valid."},
        {{{"pack_id", 1}, {"account_id", 1002}}, 403, "Pick one of your own characters."},  // Other's
        {{{"pack_id", 1}}, 403, "Pick one of your own characters."},
    };
    // Registered before the loop so that character 1002 exists and belongs to another account when
    // its row runs.
    register_account("Other");
    for (const auto& c : refused) {
        Reply r = buy(c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        EXPECT_EQ(r.js()["error"], c.error) << c.body.dump();
    }
    EXPECT_EQ(get("/auth/v2/wallet", token).js()["tokens"], 2500 + 3100) << "nothing more was bought";
}

TEST_F(PageApiTest, FriendsChatRelaysLines) {
    // The channel goes into the address as given, so callers must percent-encode it: "Tarn%20Wick"
    // here, but plain "tarn wick" in the JSON body of a send.
    auto messages = [&](const std::string& channel, int after) {
        return get("/auth/v2/fc/messages?account_id=1001&channel=" + channel + "&after=" + std::to_string(after), token);
    };
    json first = messages("Tarn%20Wick", 0).js();
    ASSERT_EQ(first["messages"].size(), 3u);
    // The id of the last sample line serves as the cursor: the next read passes it as "after" and
    // must get the new line without the three old ones.
    int last = first["last_id"];
    // Sent to the lower-case channel name with spaces around the text, then read back under
    // "Tarn%20Wick" as "hello there". Channel names therefore match regardless of case, and the
    // text is trimmed before it is stored.
    Reply sent = post("/auth/v2/fc/send", {{"account_id", 1001}, {"channel", "tarn wick"}, {"text", " hello there "}}, token);
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.js()["message"]["sender"], "Tester");
    EXPECT_EQ(sent.js()["message"]["launcher"], true);
    json next = messages("Tarn%20Wick", last).js();
    ASSERT_EQ(next["messages"].size(), 1u) << "only lines after the last one seen";
    EXPECT_EQ(next["messages"][0]["text"], "hello there");
    EXPECT_EQ(messages("Zezima", 0).js()["messages"].size(), 0u) << "other channels start empty";

    // The statuses alone do not tell the refusals apart, since two are 400 and two are 403, so the
    // code is compared as well. Two spaces count as empty once trimmed, and 81 letters are one
    // over the limit of 80.
    struct Case {
        const char* name;
        json body;
        int status;
        std::string code;
    } refused[] = {
        {"empty", {{"account_id", 1001}, {"channel", "Tarn Wick"}, {"text", "  "}}, 400, "empty"},
        {"too long", {{"account_id", 1001}, {"channel", "Tarn Wick"}, {"text", std::string(81, 'a')}}, 400, "too_long"},
        {"never played", {{"account_id", 101001}, {"channel", "Tarn Wick"}, {"text", "hi"}}, 403, "never_played"},
        {"not yours", {{"account_id", 7}, {"channel", "Tarn Wick"}, {"text", "hi"}}, 403, "not_yours"},
    };
    for (const auto& c : refused) {
        Reply r = post("/auth/v2/fc/send", c.body, token);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.js()["code"], c.code) << c.name;
    }
}

// Query values reach answers as they are: bytes that are not UTF-8 once made the answer fail
// to serialise (500), and a huge page number overflowed the rank arithmetic.
TEST_F(PageApiTest, OddQueriesStillAnswer) {
    // Each byte that is not valid UTF-8 comes back as U+FFFD, which is the three bytes EF BF BD.
    // The first expected text is split into two literals because "a" and "b" are hex digits and
    // would otherwise be read as part of the last escape.
    struct Case {
        std::string path;
        std::string member;
        // Typed as JSON so that one column can hold text, a number or an empty list. A page beyond
        // the data gives no rows, even when the number does not fit in 64 bits, and page -3 is
        // answered as page 0.
        json expected;
    } cases[] = {
        {"/launcher/hiscores/player?name=%FF%FEab", "name", "\xef\xbf\xbd\xef\xbf\xbd" "ab"},
        {"/launcher/hiscores/group?name=%C3", "name", "\xef\xbf\xbd"},
        {"/launcher/hiscores/board?board=%80&page=0", "board", "\xef\xbf\xbd"},
        {"/launcher/hiscores/board?page=737869762948382065", "rows", json::array()},  // page * 25 wraps to 9
        {"/launcher/hiscores/board?page=99999999999999999999999", "rows", json::array()},
        {"/launcher/hiscores/board?page=-3", "page", 0},
        {"/auth/v2/fc/messages?account_id=1001&channel=Zezima&after=99999999999999999999", "messages", json::array()},
    };
    for (const auto& c : cases) {
        Reply r = get(c.path, token);
        // Checked before the body is used, so a failed request stops the test with its path and
        // body.
        ASSERT_EQ(r.status, 200) << c.path << ": " << r.body;
        EXPECT_EQ(r.js()[c.member], c.expected) << c.path;
    }
    // The replacement rule does not make such a name valid: the channel is refused as one that
    // does not exist, in a normal JSON answer.
    Reply odd_channel = get("/auth/v2/fc/messages?account_id=1001&channel=%FF&after=0", token);
    EXPECT_EQ(odd_channel.status, 404);
    EXPECT_EQ(odd_channel.js()["code"], "no_channel");
}

TEST_F(PageApiTest, CouponsAndCreatorCode) {
    // The accepted rows use pack 3 and the refused ones pack 1. "bonus200" in lower case is
    // accepted, and its 3100 is the total delivered, 2900 plus 200, not the bonus alone.
    struct Case {
        json body;
        int status;
        std::string check;  // "price" or "tokens" value, or the error
    } cases[] = {
        {{{"code", "WINTER25"}, {"pack_id", 3}}, 200, "€14.99"},
        {{{"code", "bonus200"}, {"pack_id", 3}}, 200, "3100"},
        {{{"code", "BONUS200"}, {"pack_id", 1}}, 400, "That code does not apply to this pack."},
        {{{"code", "NOPE"}, {"pack_id", 1}}, 404, "That code is not valid."},
    };
    for (const auto& c : cases) {
        Reply r = post("/auth/v2/coupons/check", c.body, token);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        json j = r.js();
        // Folds three shapes of answer into one string to compare. The error is looked for first,
        // then the kind decides whether the token count or the price is the value that matters.
        std::string got = j.contains("error") ? j["error"].get<std::string>()
                          : j["kind"] == "bonus_tokens" ? std::to_string(j["tokens"].get<int>())
                                                        : j["price"].get<std::string>();
        EXPECT_EQ(got, c.check) << c.body.dump();
    }
    // The order matters from here: the blank code is tried while no code is set, then one is
    // added, and afterwards eligible reads false and sending the same code again is a 409.
    EXPECT_EQ(post("/auth/v2/creator-code", {{"code", " "}}, token).status, 400);
    EXPECT_EQ(post("/auth/v2/creator-code", {{"code", "STREAMER1"}}, token).js()["message"], "Creator code added.");
    EXPECT_EQ(get("/auth/v2/creator-code", token).js()["eligible"], false);
    EXPECT_EQ(post("/auth/v2/creator-code", {{"code", "STREAMER1"}}, token).status, 409);
}

}  // namespace
}  // namespace devserver::testing
