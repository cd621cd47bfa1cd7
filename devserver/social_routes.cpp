/*
 * Serves the hiscores and the vote card from sample data. Boards are computed anew for each
 * request: the board name is resolved to what it ranks by, the sample players are filtered and
 * sorted, and one page of rows is cut out. Votes do have state, one copy of the sample card per
 * account, made on first use and changed under a mutex by casting and claiming. Those two have no
 * public route here; the test routes drive them, while the signed-in route only reads the card.
 */
#include "devserver/social_routes.h"

#include <algorithm>
#include <ctime>

#include "devserver/account_routes.h"

namespace devserver {

namespace {

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kSiteCooldown = 12 * kHour;  // a toplist counts one vote per 12 hours
constexpr int64_t kDayOpens = 24 * kHour;      // a new day opens 24 hours after the last
constexpr int64_t kStreakLapses = 48 * kHour;  // no new day for 48 hours: back to Day 1
constexpr int kCardDays = 7;

// Text without a number reads as 0 and negatives are raised to 0. A number too large for 64 bits
// becomes the largest one, which page_slice answers with an empty page.
int64_t page_number(const Request& req) { return std::max<int64_t>(0, std::strtoll(query_param(req, "page").c_str(), nullptr, 10)); }

// A filter as the page sends it: absent, or below 0, means everyone.
int64_t filter(const Request& req, const char* key) {
    // Absence has to become -1, because 0 is a mode of its own that can be asked for.
    std::string v = query_param(req, key);
    if (v.empty()) return -1;
    return std::strtoll(v.c_str(), nullptr, 10);
}

// Sums over one skill, over all of a player's skills, or over all members of a group.
struct Stat {
    int64_t prestiges = 0, level = 0, xp = 0;
};

// What a board ranks by: a skill index, every skill, or a boss or clue score.
struct BoardKind {
    // Unknown is the starting value, so a name that matches nothing keeps it. Boards of that kind
    // come back empty, not as an error.
    enum { Overall, Skill, Boss, Clue, Unknown } kind = Unknown;
    size_t skill = 0;
    std::string key;  // the boss name or the clue tier ("all" for every tier)
};

// Resolves a board name against the lists in the meta sample. The key is copied out of the name
// only once it has been found there.
BoardKind board_kind(const ojson& meta, const std::string& board) {
    BoardKind k;
    if (board == "overall") k.kind = BoardKind::Overall;
    else if (board.starts_with("skill:")) {
        // The name carries the skill's id, but players store skills by position, so the index is
        // what is kept: if id 7 stands third in the list, "skill:7" gives index 2.
        const ojson& skills = meta["skills"];
        for (size_t i = 0; i < skills.size(); ++i)
            if (std::to_string(skills[i].value("id", -1)) == board.substr(6)) k = {BoardKind::Skill, i, ""};
    } else if (board.starts_with("boss:")) {
        for (const auto& b : meta["bosses"])
            if (b == board.substr(5)) k = {BoardKind::Boss, 0, board.substr(5)};
    } else if (board.starts_with("clue:")) {
        std::string tier = board.substr(5);
        bool known = tier == "all";
        for (const auto& c : meta["clues"]) known = known || c == tier;
        if (known) k = {BoardKind::Clue, 0, tier};
    }
    return k;
}

// A player's skills are [level, xp] pairs by position, while prestiges are an object keyed by that
// position as text, with absent ones counting 0. Overall on [[10, 1000], [20, 4000]] with
// prestiges {"1": 2} gives level 30, xp 5000 and 2 prestiges.
Stat skill_stat(const ojson& player, const BoardKind& k) {
    Stat s;
    const ojson& skills = player["skills"];
    const ojson& prestiges = player["prestiges"];
    for (size_t i = 0; i < skills.size(); ++i) {
        if (k.kind == BoardKind::Skill && i != k.skill) continue;
        s.level += skills[i][0].get<int64_t>();
        s.xp += skills[i][1].get<int64_t>();
        s.prestiges += prestiges.value(std::to_string(i), int64_t(0));
    }
    return s;
}

// For boss and clue boards only. A boss absent from the player's list scores 0; for clues, "all"
// adds up the tiers and any other key picks out its own.
int64_t score(const ojson& player, const BoardKind& k) {
    if (k.kind == BoardKind::Boss) return player["bosses"].value(k.key, int64_t(0));
    int64_t n = 0;
    for (const auto& [tier, count] : player["clues"].items())
        if (k.key == "all" || tier == k.key) n += count.get<int64_t>();
    return n;
}

const BoardKind kOverall{BoardKind::Overall, 0, ""};

// Prestiges decide before experience: one prestige with 10 xp is ahead of none with a million. Of
// two equal players neither is ahead, which the sort needs and which lets tied group members share
// a place.
bool ahead(const Stat& a, const Stat& b) { return a.prestiges != b.prestiges ? a.prestiges > b.prestiges : a.xp > b.xp; }

// A member's place in their own group, by overall experience.
int64_t group_rank(const ojson& players, const ojson& who) {
    // 0 stands for no group and is sent as null in the row. Otherwise the place is one more than
    // the number of members strictly ahead, so 900, 500 and 500 xp without prestiges give 1, 2 and
    // 2.
    if (!who["group"].is_string()) return 0;
    Stat mine = skill_stat(who, kOverall);
    int64_t rank = 1;
    for (const auto& p : players)
        if (p["group"] == who["group"] && p["name"] != who["name"] && ahead(skill_stat(p, kOverall), mine)) ++rank;
    return rank;
}

// Rows [page * size, page * size + size) of `ranked`; compared by division, since page * size
// overflows for the pages a query can ask for.
template <typename T>
std::pair<size_t, size_t> page_slice(const std::vector<T>& ranked, int64_t page, int64_t size) {
    // Rounds the page count up: 51 rows of 25 make 3 pages, so page 2 is [50, 51) and page 3 is
    // empty. Needs a page of at least 0 and a size of at least 1.
    if (page >= (int64_t(ranked.size()) + size - 1) / size) return {0, 0};
    size_t from = size_t(page * size);
    return {from, std::min(ranked.size(), from + size_t(size))};
}

}  // namespace

// One page of a player board. Negative modes and an empty group switch their filters off, and
// `total` counts the players left after filtering, not the rows sent.
ojson hiscores_board(const PageApi& api, const std::string& board, int64_t page, int64_t game_mode, int64_t xp_mode,
                     const std::string& group) {
    const ojson& sample = api.sample("hiscores-board");
    const ojson& players = sample["players"];
    int64_t size = std::max<int64_t>(1, sample.value("page_size", int64_t(25)));
    BoardKind k = board_kind(api.sample("hiscores-meta"), board);
    // Decides both how entries are compared and which columns are filled: skill boards send
    // prestiges, level and xp with a null score, the others the reverse.
    bool skill_like = k.kind == BoardKind::Overall || k.kind == BoardKind::Skill;

    struct Entry {
        const ojson* p;
        Stat s;
        int64_t score;
    };
    std::vector<Entry> ranked;
    if (k.kind != BoardKind::Unknown) {
        for (const auto& p : players) {
            if (game_mode >= 0 && p.value("game_mode", 0) != game_mode) continue;
            if (xp_mode >= 0 && p.value("xp_mode", 0) != xp_mode) continue;
            if (!group.empty() && (!p["group"].is_string() || lower_ascii(p["group"].get<std::string>()) != lower_ascii(group))) continue;
            Entry e{&p, skill_like ? skill_stat(p, k) : Stat{}, skill_like ? 0 : score(p, k)};
            if (!skill_like && e.score == 0) continue;  // nobody is ranked for a boss they never killed
            ranked.push_back(e);
        }
    }
    // Stable, so tied players keep their sample order on every request and none is repeated or
    // skipped between pages.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Entry& a, const Entry& b) {
        if (skill_like) return ahead(a.s, b.s);
        return a.score > b.score;
    });

    ojson rows = ojson::array();
    auto [from, to] = page_slice(ranked, page, size);
    for (size_t i = from; i < to; ++i) {
        const ojson& p = *ranked[i].p;
        // Looked up among all sample players by overall standing, so neither the filters nor the
        // chosen board change it.
        int64_t in_group = group_rank(players, p);
        // The rank counts within the filtered list: with 25 rows a page, page 1 starts at rank 26.
        rows.push_back({{"rank", int64_t(i) + 1}, {"name", p["name"]}, {"game_mode", p["game_mode"]}, {"xp_mode", p["xp_mode"]},
                        {"staff", p["staff"]}, {"group", p["group"]}, {"group_rank", in_group ? ojson(in_group) : ojson()},
                        {"prestiges", skill_like ? ojson(ranked[i].s.prestiges) : ojson()},
                        {"level", skill_like ? ojson(ranked[i].s.level) : ojson()},
                        {"xp", skill_like ? ojson(ranked[i].s.xp) : ojson()},
                        {"score", skill_like ? ojson() : ojson(ranked[i].score)}});
    }
    return {{"board", board}, {"total", ranked.size()}, {"page", page}, {"page_size", size}, {"rows", rows}};
}

// Ranks groups by the sums of their members. Only overall and skill boards exist for groups; a
// boss, clue or unknown board gives a total of 0.
ojson hiscores_groups(const PageApi& api, const std::string& board, int64_t page, bool hardcore) {
    const ojson& sample = api.sample("hiscores-groups");
    const ojson& players = api.sample("hiscores-board")["players"];
    int64_t size = std::max<int64_t>(1, sample.value("page_size", int64_t(25)));
    BoardKind k = board_kind(api.sample("hiscores-meta"), board);

    struct Entry {
        const ojson* g;
        Stat s;
        ojson members = ojson::array();
    };
    std::vector<Entry> ranked;
    if (k.kind == BoardKind::Overall || k.kind == BoardKind::Skill) {
        for (const auto& g : sample["groups"]) {
            if (g.value("hardcore", false) != hardcore) continue;
            Entry e{&g, {}};
            for (const auto& p : players) {
                // Joins players to groups by the exact name, unlike the player board's filter,
                // which ignores case. A group without players stays listed, with zero sums.
                if (p["group"] != g["name"]) continue;
                Stat s = skill_stat(p, k);
                e.s.prestiges += s.prestiges, e.s.level += s.level, e.s.xp += s.xp;
                e.members.push_back({{"name", p["name"]}, {"game_mode", p["game_mode"]}, {"xp_mode", p["xp_mode"]}, {"staff", p["staff"]}});
            }
            ranked.push_back(std::move(e));
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Entry& a, const Entry& b) { return ahead(a.s, b.s); });

    ojson rows = ojson::array();
    auto [from, to] = page_slice(ranked, page, size);
    for (size_t i = from; i < to; ++i) {
        const Entry& e = ranked[i];
        // `members` is the count and `member_list` holds the people themselves.
        rows.push_back({{"rank", int64_t(i) + 1}, {"name", (*e.g)["name"]}, {"members", e.members.size()}, {"member_list", e.members},
                        {"hardcore", hardcore}, {"lives", (*e.g).value("lives", 0)}, {"prestiges", e.s.prestiges},
                        {"level", e.s.level}, {"xp", e.s.xp}});
    }
    return {{"board", board}, {"total", ranked.size()}, {"page", page}, {"page_size", size}, {"rows", rows}};
}

void SocialRoutes::install(Routes& routes) {
    routes.get("/launcher/hiscores/board", [this](const Request& req, Response& res) {
        reply_json(res, hiscores_board(page_, query_param(req, "board"), page_number(req), filter(req, "game_mode"),
                                       filter(req, "xp_mode"), query_param(req, "group")));
    });
    routes.get("/launcher/hiscores/groups", [this](const Request& req, Response& res) {
        reply_json(res, hiscores_groups(page_, query_param(req, "board"), page_number(req), query_param(req, "hardcore") == "1"));
    });
    // The player at that place of the board with those filters, as a model named after them.
    routes.get(R"(/launcher/v2/model/podium/([0-9]{1,3}))", [this](const Request& req, Response& res) {
        // Searches the first page of the board only. Ranks start at 1, so place 0 matches no row
        // and ends in the 404 below.
        int64_t rank = std::strtoll(std::string(req.matches[1]).c_str(), nullptr, 10);
        ojson board = hiscores_board(page_, query_param(req, "board").empty() ? "overall" : query_param(req, "board"), 0,
                                     filter(req, "game_mode"), filter(req, "xp_mode"), "");
        for (const auto& row : board["rows"]) {
            if (row["rank"] != rank) continue;
            // A copy, so that the name put in here does not end up in the shared sample.
            ojson model = page_.sample("models")["podium"];
            model["name"] = row["name"];
            return reply_json(res, model);
        }
        reply_error(res, 404, "Nobody holds that place on this board.");
    });

    routes.get("/auth/v2/vote", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        ojson answer;
        {
            // The card is copied under the lock and sent after it is released, so a slow client
            // does not hold up other voters.
            std::lock_guard lock(mu_);
            answer = card_of(a.id);
        }
        reply_json(res, answer);
    }));
}

void SocialRoutes::reset() {
    std::lock_guard lock(mu_);
    votes_.clear();
}

// The caller must hold mu_ and keep it for as long as it uses the reference, because reset()
// empties the map. A new account starts with its own copy of the sample.
ojson& SocialRoutes::card_of(int64_t account) {
    auto it = votes_.find(account);
    if (it != votes_.end()) return it->second;
    return votes_[account] = page_.sample("vote");
}

// A vote a toplist counted. A round ends when every toplist has a vote in it: it earns the next
// day when that day has opened, else a bonus round; either waits to be claimed in game.
Answer SocialRoutes::cast(int64_t account, const std::string& site_name) {
    int64_t now = opts_.now_ms();
    std::lock_guard lock(mu_);
    ojson& vote = card_of(account);
    ojson* site = nullptr;
    for (auto& s : vote["sites"])
        if (lower_ascii(s.value("name", "")) == lower_ascii(site_name)) site = &s;
    if (!site) return answer_error(404, "There is no toplist called " + site_name + ".");
    if (iso_time_ms((*site)["next_vote"]) > now) return answer_error(409, "That toplist counted a vote less than 12 hours ago.");
    (*site)["voted"] = true;
    (*site)["last_vote"] = iso_time(now);
    (*site)["next_vote"] = iso_time(now + kSiteCooldown);

    ojson& card = vote["card"];
    const ojson& rewards = vote["rewards"];
    bool round_done = std::all_of(vote["sites"].begin(), vote["sites"].end(), [](const ojson& s) { return s.value("voted", false); });
    std::string earned;
    if (round_done) {
        // Only the marks are cleared for the new round. The next_vote times stay, so each toplist
        // still has to wait out its cooldown.
        for (auto& s : vote["sites"]) s["voted"] = false;
        int64_t expires = iso_time_ms(card["expires_at"]);
        // Has to come before the day is awarded, so that a lapsed card earns Day 1 and not the day
        // it had reached.
        if (expires >= 0 && expires <= now) card["streak"] = 0, card["day"] = 1;  // the streak lapsed
        int64_t ready = iso_time_ms(card["ready_at"]);
        // A card without a ready time counts as open, so its first full round earns a day.
        if (ready < 0 || ready <= now) {
            int day = card.value("day", 1);
            // Day 1 sets the streak to 1, whether it follows a lapse or a finished card; later
            // days add one.
            card["streak"] = day == 1 ? 1 : card.value("streak", 0) + 1;
            card["waiting_days"].push_back(day);
            card["points"] = card.value("points", int64_t(0)) + rewards.value("day_points", int64_t(0));
            // Day 6 leads to 7, and Day 7 back to 1.
            card["day"] = day == kCardDays ? 1 : day + 1;
            // Both times run from this round. If it is finished at hour 0, a round finished from
            // hour 24 up to just before hour 48 earns the next day, and an earlier one a bonus.
            card["ready_at"] = iso_time(now + kDayOpens);
            card["expires_at"] = iso_time(now + kStreakLapses);
            earned = "day";
        } else {
            // A bonus round leaves the day, the streak and both times alone, so it neither delays
            // the next day nor keeps the streak alive.
            card["waiting_bonus"] = card.value("waiting_bonus", 0) + 1;
            card["points"] = card.value("points", int64_t(0)) + rewards.value("bonus_points", int64_t(1));
            earned = "bonus";
        }
        card["waiting"] = card.value("waiting", 0) + 1;
        card["claimable"] = true;
    }
    // Every toplist waits out its timer: the earliest one to open is when voting goes on.
    int64_t next = -1;
    for (const auto& s : vote["sites"]) {
        int64_t t = iso_time_ms(s["next_vote"]);
        // One toplist that is open now means voting can go on at once, sent as null. Otherwise,
        // with timers ending in 3 and 12 hours, the one in 3 is sent.
        if (t <= now) {
            next = -1;
            break;
        }
        next = next < 0 ? t : std::min(next, t);
    }
    card["next_vote_at"] = next < 0 ? ojson() : ojson(iso_time(next));
    return answer_ok({{"earned", earned.empty() ? ojson() : ojson(earned)}, {"card", card}});
}

// ::vote in game: everything waiting is handed over.
Answer SocialRoutes::claim(int64_t account) {
    std::lock_guard lock(mu_);
    ojson& card = card_of(account)["card"];
    int64_t claimed = card.value("waiting", 0);
    // A card can be claimable without a count, and then stands for one reward. Claiming again
    // straight away finds neither and returns 0.
    if (claimed == 0 && card.value("claimable", false)) claimed = 1;
    card["waiting"] = 0;
    card["waiting_days"] = ojson::array();
    card["waiting_bonus"] = 0;
    card["claimable"] = false;
    return answer_ok({{"claimed", claimed}, {"card", card}});
}

// Lets tests act as the toplists and the game, without a signed-in session.
void SocialRoutes::install_test_switches(Routes& routes) {
    // Each names the account by its number (its first character's account_id).
    auto with_account = [this](auto op) {
        // The inner handler copies `op`, because it is called long after this function has
        // returned. It reads the body and the account once for the three routes; a number sent as
        // text is refused.
        return [this, op](const Request& req, Response& res) {
            auto body = json_body(req, res);
            if (!body) return;
            auto it = body->find("account_id");
            if (it == body->end() || !it->is_number_integer()) return reply_error(res, 400, "Give \"account_id\" as a number.");
            op(*body, it->get<int64_t>(), res);
        };
    };
    routes.post("/__test/vote/cast", with_account([this](const json& body, int64_t account, Response& res) {
        reply_answer(res, cast(account, str_member(body, "site")));
    }));
    routes.post("/__test/vote/claim", with_account([this](const json&, int64_t account, Response& res) {
        reply_answer(res, claim(account));
    }));
    // Lays the given card fields over the account's card (odd cards an older server may send).
    routes.post("/__test/vote/card", with_account([this](const json& body, int64_t account, Response& res) {
        auto it = body.find("card");
        if (it == body.end() || !it->is_object()) return reply_error(res, 400, "Give \"card\" as an object.");
        std::lock_guard lock(mu_);
        ojson& card = card_of(account)["card"];
        // Fields that are not named keep their values, and a given one is stored as it comes, null
        // included.
        for (const auto& [key, value] : it->items()) card[key] = ojson(value);
        reply_json(res, {{"card", card}});
    }));
}

}  // namespace devserver
