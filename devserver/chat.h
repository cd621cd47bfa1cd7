// The friends chat: channels named by their owners (everyone's channel, the players on the
// hiscores and the account's own characters), lines from the launcher and from the game,
// launcher readers as members until they leave, muting, talk ranks and a send rate limit.
// Refusals carry a `code` the page acts on. Kept in memory, shared by every account.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/http_util.h"
#include "devserver/page_api.h"

namespace devserver {

class FriendsChat {
public:
    FriendsChat(const DevServerOptions& opts, AccountStore& accounts, const PageApi& page)
        : opts_(opts), accounts_(accounts), page_(page) {}

    void install(Routes& routes);
    // POST /__test/chat/say (a line from the game side), /__test/chat/mute and /__test/chat/played.
    void install_test_switches(Routes& routes);
    void reset();

private:
    struct Reader {
        int64_t account_id;
        std::string name;
        int64_t seen;
    };
    struct Channel {
        std::string name;  // the owner's name as the owner spells it
        std::vector<ojson> lines;
        std::vector<Reader> readers;
    };
    struct Speaker {
        int64_t account_id;
        std::string name;
    };

    // The owner's name as spelt, when someone of that name has a channel.
    std::optional<std::string> owner(const AccountView* a, const std::string& asked) const;
    // A character that may read and talk: one of the account's, one that has played. Else
    // answers the refusal and gives nullopt.
    std::optional<Speaker> speaker(const AccountView& a, std::optional<int64_t> id, Response& res);
    // All with mu_ held.
    Channel& channel(const std::string& owner_name);
    bool muted(int64_t account_id);
    bool can_talk(const Channel& c, const std::string& who) const;
    ojson sample_members(const Channel& c) const;
    ojson append(Channel& c, ojson line);

    const DevServerOptions& opts_;
    AccountStore& accounts_;
    const PageApi& page_;
    std::mutex mu_;  // guards everything below; held for a lookup or a change, never while answering
    std::map<std::string, Channel> channels_;  // key: owner name in lower case
    std::map<int64_t, bool> muted_;            // by character; absent: not muted
    std::map<int64_t, bool> played_;           // by character; absent: as the sample says
    std::map<int64_t, std::deque<int64_t>> sent_;  // send times per character, for the rate limit
    int64_t next_line_id_ = 1;
};

}  // namespace devserver
