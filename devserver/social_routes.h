// The hiscores boards, group lists and podium, worked out from the sample players by board,
// filters and page; and the vote card, kept per account and moved by votes the toplists count
// and claims made in game (both reached through test switches here).
#pragma once

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/http_util.h"
#include "devserver/page_api.h"

namespace devserver {

// The board answer for a query; `group` empty for everyone. An unknown board is empty.
ojson hiscores_board(const PageApi& page, const std::string& board, int64_t page_no, int64_t game_mode, int64_t xp_mode,
                     const std::string& group);
// The groups answer: `board` is "overall" or a skill board.
ojson hiscores_groups(const PageApi& page, const std::string& board, int64_t page_no, bool hardcore);

class SocialRoutes {
public:
    SocialRoutes(const DevServerOptions& opts, AccountStore& accounts, const PageApi& page)
        : opts_(opts), accounts_(accounts), page_(page) {}

    void install(Routes& routes);
    // POST /__test/vote/cast, /__test/vote/claim and /__test/vote/card.
    void install_test_switches(Routes& routes);
    void reset();

private:
    ojson& card_of(int64_t account);  // with mu_ held
    Answer cast(int64_t account, const std::string& site);
    Answer claim(int64_t account);

    const DevServerOptions& opts_;
    AccountStore& accounts_;
    const PageApi& page_;
    std::mutex mu_;  // guards votes_; held for a lookup or a change, never while answering
    std::map<int64_t, ojson> votes_;  // account number -> its vote answer
};

}  // namespace devserver
