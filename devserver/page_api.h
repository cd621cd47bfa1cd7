// The page's endpoints, answered from the shared sample data (sampledata/), with a little
// state where the page writes: the token balance and purchases, the personal shop, the
// friends chat. Per account, in memory: a restart starts every balance afresh.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "devserver/accounts.h"
#include "devserver/devserver.h"
#include "devserver/http_util.h"

namespace devserver {

class PageApi {
public:
    PageApi(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts);

    // Reads every sample file; a missing or broken one stops the start with its name.
    [[nodiscard]] tw::Status load();
    void install(Routes& routes);
    void reset();  // forgets the per-account state

private:
    const DevServerOptions& opts_;
    std::function<std::string()> base_;
    AccountStore& accounts_;
    std::map<std::string, nlohmann::ordered_json> samples_;  // file stem -> content; read-only after load
};

}  // namespace devserver
