// The hiscores boards by board, filters and page; the podium by place; the vote card moved by
// votes and claims; the friends chat's channels, readers, game lines and refusals.
#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

// The test clock counts in milliseconds.
constexpr int64_t kHour = 3'600'000;
// 2026-12-15T01:00:00Z: after the sample card's next day opened, before its streak lapses.
constexpr int64_t kAfterReady = 1'797'296'400'000;

// Also the base of the chat tests below, which reuse its session and its first account.
class SocialTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        start();
        token = register_account("Tester");  // the first account: number 1001
    }
    // Returns the body without the status. The query is used as given, so names with spaces must
    // arrive percent-encoded.
    json board(const std::string& query) { return get("/launcher/hiscores/board?" + query).js(); }
    std::string token;
};

TEST_F(SocialTest, BoardsHonourBoardFiltersAndPage) {
    json all = board("board=overall&page=0");
    EXPECT_EQ(all["total"], 60);
    ASSERT_EQ(all["rows"].size(), 25u);
    // Starts at 1 because each row is compared with the one before it. Prestiges decide first and
    // experience breaks ties, so a player with more prestiges stands higher even with less
    // experience.
    for (size_t i = 1; i < all["rows"].size(); ++i) {
        const json &a = all["rows"][i - 1], &b = all["rows"][i];
        EXPECT_EQ(b["rank"], i + 1);
        EXPECT_TRUE(a["prestiges"] > b["prestiges"] || (a["prestiges"] == b["prestiges"] && a["xp"] >= b["xp"])) << i;
    }

    // 26 ironmen at 25 a page: the second page holds the 26th.
    json iron = board("board=overall&page=1&game_mode=1");
    EXPECT_EQ(iron["total"], 26);
    ASSERT_EQ(iron["rows"].size(), 1u);
    // Ranks run on across pages: the first row of page 1 is 1 * 25 + 1 = 26.
    EXPECT_EQ(iron["rows"][0]["rank"], 26);
    EXPECT_EQ(iron["rows"][0]["game_mode"], 1);

    json group = board("board=skill:3&page=0&game_mode=4&group=frostbite");
    EXPECT_EQ(group["total"], 3);
    for (const auto& r : group["rows"]) EXPECT_EQ(r["group"], "Frostbite");
    // The group ranks are sorted before comparing, so the test does not assume that they follow
    // the order of this board. It does require 1, 2 and 3 with no gap or duplicate.
    std::vector<int> in_group;
    for (const auto& r : group["rows"]) in_group.push_back(r["group_rank"]);
    std::sort(in_group.begin(), in_group.end());
    EXPECT_EQ(in_group, (std::vector<int>{1, 2, 3}));

    for (const auto& r : board("board=overall&page=0&xp_mode=3")["rows"]) EXPECT_EQ(r["xp_mode"], 3);
    EXPECT_EQ(board("board=overall&page=0&game_mode=-1")["total"], 60) << "below 0 means everyone";

    // Boards that count something rather than measure a skill: their rows carry a score, and the
    // level is null.
    struct Case {
        std::string board;
        std::string field;
    } scored[] = {{"boss:Giant%20mole", "score"}, {"clue:all", "score"}, {"clue:master", "score"}};
    for (const auto& c : scored) {
        json b = board("board=" + c.board + "&page=0");
        ASSERT_GT(b["rows"].size(), 0u) << c.board;
        for (size_t i = 0; i < b["rows"].size(); ++i) {
            EXPECT_TRUE(b["rows"][i]["level"].is_null()) << c.board;
            EXPECT_GT(b["rows"][i]["score"], 0) << c.board << ": nobody is ranked for nothing";
            // The first row has none before it to compare with. Equal scores are allowed.
            if (i) {
                EXPECT_LE(b["rows"][i]["score"], b["rows"][i - 1]["score"]) << c.board;
            }
        }
    }
    // Players without a score are left off a board, so the one for a single clue tier is shorter
    // than the one for all tiers.
    EXPECT_LT(board("board=clue:master&page=0")["total"], board("board=clue:all&page=0")["total"]);
    for (std::string unknown : {"skill:77", "boss:Nobody", "clue:legendary", ""})
        EXPECT_EQ(board("board=" + unknown + "&page=0")["total"], 0) << unknown;
}

TEST_F(SocialTest, GroupListsAndPodium) {
    // Without the hardcore flag the list holds the other groups, so the two requests return
    // separate lists of two.
    json soft = get("/launcher/hiscores/groups?board=overall&page=0").js();
    json hard = get("/launcher/hiscores/groups?board=skill:2&page=0&hardcore=1").js();
    ASSERT_EQ(soft["total"], 2);
    ASSERT_EQ(hard["total"], 2);
    for (const auto& g : hard["rows"]) {
        EXPECT_EQ(g["hardcore"], true);
        // The count shown for a group must match the list of names sent with it.
        EXPECT_EQ(g["members"], g["member_list"].size());
    }
    EXPECT_GE(soft["rows"][0]["xp"], soft["rows"][1]["xp"]);
    // Groups have no boss ranking, although players do have one for the same board.
    EXPECT_EQ(get("/launcher/hiscores/groups?board=boss:Giant%20mole&page=0").js()["total"], 0);

    struct Case {
        std::string query;
        int rank;
    } places[] = {{"board=overall", 1}, {"board=overall&game_mode=1", 3}, {"board=boss:Giant%20mole", 2}};
    for (const auto& c : places) {
        // The expected name is read from the board under the same filters, so the podium and the
        // board must agree whatever the sample data holds. Ranks start at 1 and rows at 0, hence
        // the subtraction.
        std::string expected = board(c.query + "&page=0")["rows"][c.rank - 1]["name"];
        Reply r = get("/launcher/v2/model/podium/" + std::to_string(c.rank) + "?" + c.query);
        ASSERT_EQ(r.status, 200) << c.query;
        EXPECT_EQ(r.js()["name"], expected) << c.query;
        EXPECT_TRUE(r.js().contains("positions"));
    }
    EXPECT_EQ(get("/launcher/v2/model/podium/4?board=overall&game_mode=4&group=x").status, 200) << "the group is not a podium filter";
    // There are 26 ironmen, so place 27 has nobody to show.
    EXPECT_EQ(get("/launcher/v2/model/podium/27?board=overall&game_mode=1").status, 404);
}

TEST_F(SocialTest, VotesCountIntoTheCardAndClaimsEmptyIt) {
    // Set before the first vote, because what a round earns depends on the time since the last day
    // was earned.
    now = kAfterReady;
    // The cast names the account in its body and needs no session, as a vote reported from outside
    // the page would.
    auto cast = [&](const std::string& site) { return post("/__test/vote/cast", {{"account_id", 1001}, {"site", site}}); };
    // Fetches the card anew on each call, while the variable c further down is a snapshot and must
    // be refreshed after a change.
    auto card = [&] { return get("/auth/v2/vote", token).js()["card"]; };
    ASSERT_EQ(card()["streak"], 3);

    // A single vote earns nothing. The reward comes with the vote that completes the round, here
    // the one for the third toplist.
    EXPECT_EQ(cast("Toplist One").js()["earned"], nullptr);
    EXPECT_EQ(cast("toplist one").status, 409) << "a toplist counts one vote per 12 hours";
    EXPECT_EQ(cast("Toplist Nine").status, 404);
    cast("Toplist Two");
    EXPECT_EQ(cast("Toplist Three").js()["earned"], "day");
    json c = card();
    // The round raises the streak from 3 to 4, adds Day 4 to the days waiting to be claimed and
    // moves the card on to Day 5.
    EXPECT_EQ(c["streak"], 4);
    EXPECT_EQ(c["day"], 5);
    EXPECT_EQ(c["waiting_days"], json({2, 3, 4}));
    EXPECT_EQ(c["waiting"], 3);
    EXPECT_EQ(c["points"], 44);
    // The votes were cast at 01:00, and 12 hours later is 13:00.
    EXPECT_EQ(c["next_vote_at"], "2026-12-15T13:00:00Z") << "every toplist waits out its timer";
    json sites = get("/auth/v2/vote", token).js()["sites"];
    for (const auto& s : sites) EXPECT_EQ(s["voted"], false) << "a new round starts";

    // 12 hours on the toplists open again, but the next day not yet: a bonus round.
    now = kAfterReady + 12 * kHour;
    for (auto s : {"Toplist One", "Toplist Two"}) cast(s);
    EXPECT_EQ(cast("Toplist Three").js()["earned"], "bonus");
    EXPECT_EQ(card()["waiting_bonus"], 2);
    EXPECT_EQ(card()["waiting"], 4);

    // Claims the four rewards counted above. The card is then read again to show that nothing is
    // left to claim.
    Reply claimed = post("/__test/vote/claim", {{"account_id", 1001}});
    EXPECT_EQ(claimed.js()["claimed"], 4);
    c = card();
    EXPECT_EQ(c["waiting_days"], json::array());
    EXPECT_EQ(c["claimable"], false);

    // Two days without a new day: the streak starts again at Day 1.
    now = kAfterReady + 60 * kHour;
    for (auto s : {"Toplist One", "Toplist Two", "Toplist Three"}) cast(s);
    c = card();
    EXPECT_EQ(c["streak"], 1);
    EXPECT_EQ(c["waiting_days"], json({1}));

    // Sets members of the card directly, which gives a test a state that votes alone would not
    // reach, such as claimable with nothing waiting.
    ASSERT_EQ(post("/__test/vote/card", {{"account_id", 1001}, {"card", {{"claimable", true}, {"waiting", 0}, {"waiting_days", json::array()}}}}).status, 200);
    EXPECT_EQ(card()["claimable"], true);
    EXPECT_EQ(get("/auth/v2/vote", register_account("Other")).js()["card"]["streak"], 3) << "each account has its own card";
    // The streak stood at 1, so reading 3 shows that the reset restored the sample card. Tester's
    // session still works afterwards.
    post("/__test/reset-page", json::object());
    EXPECT_EQ(card()["streak"], 3);
}

class ChatTest : public SocialTest {
protected:
    // Reading a channel also makes the character one of its readers, so a poll changes the member
    // list that later polls see. The channel must be percent-encoded here, while send takes it
    // plain. The session is Tester's whatever account is passed.
    Reply poll(const std::string& channel, int64_t after = 0, int64_t account = 1001) {
        return get("/auth/v2/fc/messages?account_id=" + std::to_string(account) + "&channel=" + channel + "&after=" + std::to_string(after), token);
    }
    Reply send(const std::string& channel, const std::string& text) {
        return post("/auth/v2/fc/send", {{"account_id", 1001}, {"channel", channel}, {"text", text}}, token);
    }
    // Keeps the order of the answer, which the tests rely on when they take the last name as the
    // newest reader.
    static std::vector<std::string> members(const json& answer) {
        std::vector<std::string> names;
        for (const auto& m : answer["channel"]["members"]) names.push_back(m["name"]);
        return names;
    }
};

TEST_F(ChatTest, ChannelsBelongToOwnersThatExist) {
    Reply none = poll("Nobody%20Here");
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.js()["code"], "no_channel");
    EXPECT_EQ(send("Nobody Here", "hi").js()["code"], "no_channel");

    json own = poll("tester").js();
    EXPECT_EQ(own["channel"]["name"], "Tester") << "the owner's name as spelt";
    // Tester is listed because this very poll made him a reader. The whole object is compared, so
    // a new member field must be added here too.
    EXPECT_EQ(own["channel"]["members"].back(), json({{"name", "Tester"}, {"rank", 7}, {"launcher", true}, {"staff", false},
                                                       {"donator", false}, {"icons", json::array()}}));
    EXPECT_EQ(poll("ZEZIMA").js()["channel"]["owner"], "Zezima") << "a player on the hiscores";
}

TEST_F(ChatTest, LinesFromTheGameAndTheLauncherReachEveryReader) {
    // Even an empty channel gives a last_id, and the later poll uses it to ask for what came
    // after.
    json first = poll("Zezima").js();
    EXPECT_EQ(first["messages"], json::array());
    // Stands for a line typed in the game: it takes the sender's name and crown from the body and
    // needs no session.
    ASSERT_EQ(post("/__test/chat/say", {{"channel", "zezima"}, {"sender", "Mod Ash"}, {"text", "Hello from the game"}, {"crown", 2}}).status, 200);
    ASSERT_EQ(send("Zezima", "hello from the launcher").status, 200);
    post("/__test/chat/say", {{"channel", "Zezima"}, {"sender", "Woox"}, {"text", "<b>not markup</b>"}});
    json next = poll("Zezima", first["last_id"]).js();
    // The lines come back in the order they were sent, whichever side they came from, and the
    // launcher flag tells the two sources apart.
    ASSERT_EQ(next["messages"].size(), 3u);
    EXPECT_EQ(next["messages"][0]["launcher"], false);
    EXPECT_EQ(next["messages"][0]["crown"], 2);
    EXPECT_EQ(next["messages"][1]["sender"], "Tester");
    EXPECT_EQ(next["messages"][1]["launcher"], true);
    // The text is returned exactly as sent, neither stripped nor escaped, so showing it as plain
    // text is up to the reader.
    EXPECT_EQ(next["messages"][2]["text"], "<b>not markup</b>");
    // Being up to date is a normal answer with an empty list.
    EXPECT_EQ(poll("Zezima", next["last_id"]).js()["messages"], json::array());
    EXPECT_EQ(post("/__test/chat/say", {{"channel", "Nobody Here"}, {"sender", "A"}, {"text", "b"}}).status, 404);
}

TEST_F(ChatTest, ReadersLeaveByLeavingOrGoingQuiet) {
    // Calling this is itself a poll, so it puts Tester into the channel as well as listing who is
    // there.
    auto readers = [&] { return members(poll("Zezima", 0, 1001).js()); };
    EXPECT_EQ(readers().back(), "Tester");
    // The character is checked before leaving, so a session cannot remove someone else's reader.
    EXPECT_EQ(post("/auth/v2/fc/leave", {{"account_id", 7}, {"channel", "Zezima"}}, token).js()["code"], "not_yours");
    ASSERT_EQ(post("/auth/v2/fc/leave", {{"account_id", 1001}, {"channel", "Zezima"}}, token).status, 200);
    // Someone else looks: the one who left is gone.
    std::string other = register_account("Other");
    // Asked as Other, because asking as Tester would put him straight back. The request is written
    // out since poll uses Tester's session.
    auto seen = members(get("/auth/v2/fc/messages?account_id=1002&channel=Zezima&after=0", other).js());
    EXPECT_EQ(seen.back(), "Other");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Tester"), 0);
    // Readers who stop asking drop out after a minute.
    poll("Zezima");
    // Tester polled again just before this, so he is back; the next check needs him present to
    // show that he drops out.
    seen = members(get("/auth/v2/fc/messages?account_id=1002&channel=Zezima&after=0", other).js());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Tester"), 1);
    // One second past the minute since Tester last asked. Other stays listed because the next
    // request is a poll of its own.
    now += 61'000;
    seen = members(get("/auth/v2/fc/messages?account_id=1002&channel=Zezima&after=0", other).js());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Tester"), 0);
}

TEST_F(ChatTest, MutedRankAndRateLimitRefuseWithTheirCodes) {
    // Holds a reply taken earlier, when its condition applied, so that the three refusals can be
    // checked together at the end.
    struct Refusal {
        std::string name;
        Reply reply;
        int status;
        std::string code;
    };
    // The channel can be read without the rank to talk in it; the send is what gets refused.
    EXPECT_EQ(poll("Lynx%20Titan").js()["channel"]["can_talk"], false);
    Reply rank = send("Lynx Titan", "hi");

    // Four lines pass and the fifth is refused while the clock stands still. The send refused for
    // rank just before did not count towards the limit, or the fourth line would have failed.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(send("Tarn Wick", "line " + std::to_string(i)).status, 200) << i;
    Reply fast = send("Tarn Wick", "one too many");
    now += 10'000;
    EXPECT_EQ(send("Tarn Wick", "later").status, 200) << "the limit is per 10 seconds";

    // Muting stops sending but not reading: the poll below still answers and reports the mute, as
    // does the list of characters.
    ASSERT_EQ(post("/__test/chat/mute", {{"account_id", 1001}}).status, 200);
    Reply muted = send("Tarn Wick", "hi");
    EXPECT_EQ(poll("Tarn%20Wick").js()["muted"], true);
    EXPECT_EQ(get("/auth/v2/fc/characters", token).js()["characters"][0]["muted"], true);

    for (const auto& r : {Refusal{"rank", rank, 403, "rank"}, Refusal{"rate", fast, 429, "rate_limited"}, Refusal{"muted", muted, 403, "muted"}}) {
        EXPECT_EQ(r.reply.status, r.status) << r.name;
        EXPECT_EQ(r.reply.js()["code"], r.code) << r.name;
        EXPECT_TRUE(r.reply.js()["error"].is_string()) << r.name;
    }
    // Lifting the mute lets the character send at once, with no need to move the clock again.
    post("/__test/chat/mute", {{"account_id", 1001}, {"muted", false}});
    EXPECT_EQ(send("Tarn Wick", "back").status, 200);
}

TEST_F(ChatTest, NamesAndMessagesAreCountedInCharactersNotBytes) {
    std::string e_acute = "\xC3\xA9";  // "é": one character, two bytes
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // 50 characters are 100 bytes, which a limit of 80 bytes would refuse.
    Reply fifty = send("Tarn Wick", times(e_acute, 50));
    EXPECT_EQ(fifty.status, 200) << fifty.body;
    // Exactly at the limit: 80 characters in 160 bytes. The next send is one character over it.
    EXPECT_EQ(send("Tarn Wick", times(e_acute, 80)).status, 200);
    Reply long_one = send("Tarn Wick", times(e_acute, 81));
    EXPECT_EQ(long_one.js()["error"], "Messages are at most 80 characters.");
    // Twelve accented characters make a name that may have a channel; thirteen do not.
    EXPECT_EQ(poll("%C3%89" + times("%C3%A9", 11)).js()["code"], "no_channel");
    // The two codes mean different things: no_channel is a possible name that has no channel,
    // bad_channel is a text that cannot be a name at all. One accented letter plus 12 more makes
    // 13 characters.
    EXPECT_EQ(poll("%C3%89" + times("%C3%A9", 12)).js()["code"], "bad_channel");
}

TEST_F(ChatTest, EachSampleChannelHasItsOwnMembers) {
    // Each poll adds Tester as a reader, which is why he closes all three lists after the sample
    // members.
    std::vector<std::string> community = members(poll("Tarn%20Wick").js()), zezima = members(poll("Zezima").js()),
                             own = members(poll("Tester").js());
    EXPECT_EQ(community, (std::vector<std::string>{"Mod Ash", "Zezima", "Ranger", "Tester"}));
    EXPECT_EQ(zezima, (std::vector<std::string>{"Zezima", "Woox", "Sparc Mac", "Tester"}));
    EXPECT_EQ(own, (std::vector<std::string>{"Tester"})) << "a channel without sample members has its readers only";
}

TEST_F(ChatTest, BusyGameAnswers503ThenRecovers) {
    // The fault is set for the path without its query and for one request, so the first poll gets
    // the 503 and the second is answered normally without any clean-up.
    ASSERT_EQ(post("/__test/faults", {{"path", "/auth/v2/fc/messages"}, {"kind", "status"}, {"status", 503}, {"times", 1}}).status, 200);
    EXPECT_EQ(poll("Tarn%20Wick").status, 503);
    EXPECT_EQ(poll("Tarn%20Wick").status, 200);
}

}  // namespace
}  // namespace devserver::testing
