/*
 * Answers the chat page's polls, sends and leaves, with test routes standing in for the game's
 * side. A signed-in handler first settles who is asking with speaker() and whose channel is meant
 * with owner(), then takes mu_ and works on the channel that channel() finds or opens. speaker()
 * locks mu_ itself and std::mutex is not recursive, so it has to run before a handler takes the
 * lock. Lines from the launcher and from the game both go through append(), whose ids let a page
 * ask for just what came after its last poll.
 */
#include "devserver/chat.h"

#include <algorithm>

#include "core/text.h"
#include "devserver/account_routes.h"

namespace devserver {

namespace {

// The whole text must be the number: for "12x" stoll stops after 2 of 3 characters, so the answer
// is nullopt. A number too large for 64 bits makes stoll throw, which ends the same way.
std::optional<int64_t> whole(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t used = 0;
    try {
        int64_t v = std::stoll(text, &used);
        if (used == text.size()) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// Names and messages are limited in characters (code points), as the page counts them, not in
// bytes: 50 "é" are 50 characters. A text that is not UTF-8 counts its bytes, as before, so an
// odd channel name is still looked up (and not found) rather than refused as too long.
size_t characters(const std::string& text) {
    auto decoded = tw::utf8_decode(text);
    return decoded ? decoded->size() : text.size();
}

void refuse(Response& res, int status, const std::string& text, const char* code) {
    reply_json(res, {{"error", text}, {"code", code}}, status);
}

}  // namespace

// next_line_id_ is left alone, so ids keep rising over a reset. A page still polling with an old
// `after` then sees the new lines, which would be hidden from it if ids began again at 1.
void FriendsChat::reset() {
    std::lock_guard lock(mu_);
    channels_.clear();
    muted_.clear();
    played_.clear();
    sent_.clear();
}

// Matches without regard to case and returns the listed spelling, not the asked one. The community
// comes first, then the hiscores, then the account's own characters, and the first match wins.
// With a null account the last group is skipped.
std::optional<std::string> FriendsChat::owner(const AccountView* a, const std::string& asked) const {
    std::string key = lower_ascii(asked);
    std::string community = page_.sample("fc-characters").value("community", "");
    if (key == lower_ascii(community)) return community;
    for (const auto& p : page_.sample("hiscores-board")["players"])
        if (lower_ascii(p.value("name", "")) == key) return p["name"].get<std::string>();
    if (a)
        for (const auto& c : page_.characters(*a))
            if (lower_ascii(c.value("display_name", "")) == key) return c["display_name"].get<std::string>();
    return std::nullopt;
}

// On nullopt the refusal is already written to `res`, so the caller just returns. Call it without
// mu_ held.
std::optional<FriendsChat::Speaker> FriendsChat::speaker(const AccountView& a, std::optional<int64_t> id, Response& res) {
    ojson chars = page_.characters(a);
    const ojson& sample_chars = page_.sample("fc-characters")["characters"];
    // A missing id ends the loop at once and gets the same refusal as a character of somebody
    // else.
    for (size_t i = 0; id && i < chars.size(); ++i) {
        if (chars[i]["account_id"] != *id) continue;
        // The sample is matched by position, not by id: a character past the end of the sample's
        // list, or one whose entry says nothing, counts as played. An entry in played_ then
        // overrides this.
        bool played = i >= sample_chars.size() || sample_chars[i].value("played", true);
        {
            std::lock_guard lock(mu_);
            if (auto p = played_.find(*id); p != played_.end()) played = p->second;
        }
        if (!played) {
            refuse(res, 403, "Log in to the game with this character first.", "never_played");
            return std::nullopt;
        }
        return Speaker{*id, chars[i]["display_name"].get<std::string>()};
    }
    refuse(res, 403, "That character is not yours.", "not_yours");
    return std::nullopt;
}

// Opens the channel on first use. The key is lower case, so two spellings of one name share a
// channel. References into a std::map survive later inserts, so the result stays good until
// reset() clears the map, which the held mu_ prevents meanwhile.
FriendsChat::Channel& FriendsChat::channel(const std::string& owner_name) {
    std::string key = lower_ascii(owner_name);
    auto it = channels_.find(key);
    if (it != channels_.end()) return it->second;
    Channel c{owner_name, {}, {}};
    // The community's channel starts with the sample's messages. They pass through append() to get
    // ids from the same counter as later lines, whatever ids the sample gave them.
    if (key == lower_ascii(page_.sample("fc-characters").value("community", "")))
        for (ojson m : page_.sample("fc-messages")["messages"]) append(c, m);
    return channels_[key] = std::move(c);
}

// Replaces the line's id; callers pass 0 as a placeholder. One counter serves all channels, so ids
// rise within a channel but may have gaps. The numbered line is returned for the sender's answer.
ojson FriendsChat::append(Channel& c, ojson line) {
    line["id"] = next_line_id_++;
    c.lines.push_back(line);
    return line;
}

// Uses find, as operator[] would store an entry on a mere question, and /fc/characters takes an
// entry as overriding the sample's own `muted`.
bool FriendsChat::muted(int64_t account_id) {
    auto it = muted_.find(account_id);
    if (it != muted_.end()) return it->second;
    return false;
}

// Each sample channel has its own members in game: the community's are those of the messages
// sample, the others' are listed by owner in the rules; any other channel has none.
ojson FriendsChat::sample_members(const Channel& c) const {
    if (lower_ascii(c.name) == lower_ascii(page_.sample("fc-characters").value("community", "")))
        return page_.sample("fc-messages")["channel"].value("members", ojson::array());
    // value() returns a copy, which this const reference keeps alive for the loop below.
    const ojson& listed = page_.sample("fc-rules").value("members", ojson::object());
    for (const auto& [owner, members] : listed.items())
        if (lower_ascii(owner) == lower_ascii(c.name) && members.is_array()) return members;
    return ojson::array();
}

// A channel's talk rank keeps guests quiet; the owner always talks in their own channel.
bool FriendsChat::can_talk(const Channel& c, const std::string& who) const {
    if (lower_ascii(who) == lower_ascii(c.name)) return true;
    // A channel without an entry reads as -1 and is open to guests; a rank of 0 or more silences
    // them. The key is matched exactly, in the owner's own spelling, unlike the name comparisons
    // elsewhere.
    return page_.sample("fc-rules")["talk_rank"].value(c.name, -1) < 0;
}

void FriendsChat::install(Routes& routes) {
    routes.get("/auth/v2/fc/characters", signed_in(accounts_, [this](const Request&, Response& res, const AccountView& a) {
        ojson answer = page_.sample("fc-characters");
        ojson chars = page_.characters(a);
        std::lock_guard lock(mu_);
        // Sample entries and the account's characters are paired by position, up to the end of the
        // shorter list.
        for (size_t i = 0; i < answer["characters"].size() && i < chars.size(); ++i) {
            ojson& c = answer["characters"][i];
            c["account_id"] = chars[i]["account_id"];
            c["name"] = chars[i]["display_name"];
            // `muted` and `played` keep the sample's values unless a test switch has stored one
            // for this character.
            auto m = muted_.find(chars[i]["account_id"].get<int64_t>());
            if (m != muted_.end()) c["muted"] = m->second;
            auto p = played_.find(chars[i]["account_id"].get<int64_t>());
            if (p != played_.end()) c["played"] = p->second;
        }
        reply_json(res, answer);
    }));

    routes.get("/auth/v2/fc/messages", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        std::string asked = trim_space(query_param(req, "channel"));
        if (asked.empty() || characters(asked) > 12) return refuse(res, 400, "Enter a channel owner's name.", "bad_channel");
        auto who = speaker(a, whole(query_param(req, "account_id")), res);
        if (!who) return;
        auto name = owner(&a, asked);
        if (!name) return refuse(res, 404, "Nobody called " + asked + " has a channel.", "no_channel");
        // A value without digits reads as 0 and a negative one is raised to 0. Ids start at 1, so
        // both get all the channel's lines.
        int64_t after = std::max<int64_t>(0, std::strtoll(query_param(req, "after").c_str(), nullptr, 10));
        int64_t now = opts_.now_ms();
        int64_t timeout = page_.sample("fc-rules").value("reader_timeout_ms", int64_t(60000));

        std::lock_guard lock(mu_);
        Channel& c = channel(*name);
        // Readers who stopped asking without leaving drop out; this one is (still) here.
        std::erase_if(c.readers, [&](const Reader& r) { return r.account_id == who->account_id || now - r.seen > timeout; });
        // The erase above dropped this character's earlier entry, so it is listed once, with a
        // fresh time. At a timeout of 60000 ms another reader last seen exactly 60000 ms ago
        // stays, and one at 60001 goes.
        c.readers.push_back({who->account_id, who->name, now});

        // The sample gives the answer its shape; the fields set below replace its values.
        ojson answer = page_.sample("fc-messages");
        ojson& info = answer["channel"];
        info["members"] = sample_members(c);
        info["name"] = c.name;
        info["owner"] = c.name;
        info["can_talk"] = can_talk(c, who->name);
        for (const auto& r : c.readers) {
            bool listed = false;
            // Compared by name, as a sample member may be the same character as a reader; without
            // this it would show twice.
            for (const auto& m : info["members"]) listed = listed || lower_ascii(m.value("name", "")) == lower_ascii(r.name);
            if (listed) continue;
            // The owner's own character gets rank 7, other readers -1.
            info["members"].push_back({{"name", r.name}, {"rank", lower_ascii(r.name) == lower_ascii(c.name) ? 7 : -1}, {"launcher", true},
                                       {"staff", false}, {"donator", false}, {"icons", ojson::array()}});
        }
        ojson lines = ojson::array();
        int64_t last = after;
        for (const auto& l : c.lines) {
            int64_t id = l["id"];
            if (id > after) lines.push_back(l);
            last = std::max(last, id);
        }
        answer["messages"] = lines;
        answer["last_id"] = last;
        answer["muted"] = muted(who->account_id);
        reply_json(res, answer);
    }));

    routes.post("/auth/v2/fc/send", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto who = speaker(a, int_member(*body, "account_id"), res);
        if (!who) return;
        // Trimmed first, so a message of blanks is refused as empty and the length limit ignores
        // blanks at the ends.
        std::string text = trim_space(str_member(*body, "text")), asked = trim_space(str_member(*body, "channel"));
        const ojson& rules = page_.sample("fc-rules");
        int64_t max_len = page_.sample("fc-characters").value("max_length", int64_t(80));
        if (asked.empty()) return refuse(res, 400, "Join a channel first.", "bad_channel");
        auto name = owner(&a, asked);
        if (!name) return refuse(res, 404, "Nobody called " + asked + " has a channel.", "no_channel");
        int64_t now = opts_.now_ms();
        std::lock_guard lock(mu_);
        Channel& c = channel(*name);
        // Mute and rank are checked before the text, so someone who may not talk is told that
        // rather than what is wrong with the message.
        if (muted(who->account_id)) return refuse(res, 403, "You are muted.", "muted");
        if (!can_talk(c, who->name)) return refuse(res, 403, "You are not high enough rank to talk here.", "rank");
        if (text.empty()) return refuse(res, 400, "Type a message first.", "empty");
        // A negative limit is raised to 0 first; converted to size_t as it is, it would become a
        // huge number and let everything through.
        if (characters(text) > size_t(std::max<int64_t>(0, max_len)))
            return refuse(res, 400, "Messages are at most " + std::to_string(max_len) + " characters.", "too_long");
        // Kept per character and not per channel, so changing channels does not get round the
        // limit.
        auto& sent = sent_[who->account_id];
        // With the defaults, after lines at 0, 1000, 2000 and 3000 ms a fifth is refused at 9999
        // and accepted at 10000, when the first has left the window.
        int64_t window = rules["rate_limit"].value("per_ms", int64_t(10000));
        while (!sent.empty() && now - sent.front() >= window) sent.pop_front();
        if (int64_t(sent.size()) >= rules["rate_limit"].value("lines", int64_t(4)))
            return refuse(res, 429, "You are sending messages too quickly. Wait a moment.", "rate_limited");
        // Recorded just for accepted lines, so refused tries do not lengthen the wait.
        sent.push_back(now);
        ojson line = append(c, {{"id", 0}, {"at", now}, {"sender", who->name}, {"crown", 0}, {"text", text}, {"launcher", true},
                                {"icons", ojson::array()}});
        reply_json(res, {{"message", line}});
    }));

    routes.post("/auth/v2/fc/leave", signed_in(accounts_, [this](const Request& req, Response& res, const AccountView& a) {
        auto body = json_body(req, res);
        if (!body) return;
        auto id = int_member(*body, "account_id");
        // Checks ownership alone, not speaker(), so leaving does not depend on having played.
        if (!id || !page_.owns_character(a, *id)) return refuse(res, 403, "That character is not yours.", "not_yours");
        auto name = owner(&a, trim_space(str_member(*body, "channel")));
        std::lock_guard lock(mu_);
        // An unknown channel, or one the character was not reading, still gets the empty success
        // answer, so leaving twice does no harm.
        if (name) std::erase_if(channel(*name).readers, [&](const Reader& r) { return r.account_id == *id; });
        reply_json(res, ojson::object());
    }));
}

void FriendsChat::install_test_switches(Routes& routes) {
    // A line said in game: {channel, sender, text, crown?, icons?}.
    routes.post("/__test/chat/say", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        std::string sender = trim_space(str_member(*body, "sender")), text = str_member(*body, "text");
        if (sender.empty() || text.empty()) return reply_error(res, 400, "Give \"sender\" and \"text\".");
        // There is no account here, so the channel must be the community's or that of a player on
        // the hiscores.
        auto name = owner(nullptr, trim_space(str_member(*body, "channel")));
        if (!name) return refuse(res, 404, "Nobody of that name has a channel.", "no_channel");
        ojson icons = body->contains("icons") ? ojson((*body)["icons"]) : ojson::array();
        std::lock_guard lock(mu_);
        // Mute, rank and rate limit are not applied to a game line. `launcher` false tells it from
        // lines sent through /fc/send.
        ojson line = append(channel(*name), {{"id", 0}, {"at", opts_.now_ms()}, {"sender", sender},
                                              {"crown", int_member(*body, "crown").value_or(0)}, {"text", text},
                                              {"launcher", false}, {"icons", icons}});
        reply_json(res, {{"message", line}});
    });
    // {account_id, muted}: the game's moderators mute or unmute a character.
    routes.post("/__test/chat/mute", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        auto id = int_member(*body, "account_id");
        if (!id) return reply_error(res, 400, "Give \"account_id\" as a number.");
        std::lock_guard lock(mu_);
        // A body without `muted` mutes; {"muted": false} unmutes by storing false, which also
        // overrides a sample entry that says true.
        muted_[*id] = !body->contains("muted") || bool_member(*body, "muted");
        reply_json(res, {{"account_id", *id}, {"muted", muted_[*id]}});
    });
    // {account_id, played?}: the character logs in to the game (for the first time).
    routes.post("/__test/chat/played", [this](const Request& req, Response& res) {
        auto body = json_body(req, res);
        if (!body) return;
        auto id = int_member(*body, "account_id");
        if (!id) return reply_error(res, 400, "Give \"account_id\" as a number.");
        std::lock_guard lock(mu_);
        // As with mute, leaving the field out means true. Sending false makes speaker() refuse the
        // character again.
        played_[*id] = !body->contains("played") || bool_member(*body, "played");
        reply_json(res, {{"account_id", *id}, {"played", played_[*id]}});
    });
}

}  // namespace devserver
