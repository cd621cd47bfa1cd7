// Renders that administrators publish: an upload is one ZIP archive per item and kind, kept
// in the data folder with the time it arrived; a download answers 200 with the archive and
// "X-Render-Time" when it is newer than `since`, else 304, or 404 when there is none.
#pragma once

#include <mutex>
#include <string>

#include "devserver/accounts.h"
#include "devserver/http_util.h"

namespace devserver {

class RenderStore {
public:
    RenderStore(std::string dir, AccountStore& accounts, Clock now_ms);
    void install(Routes& routes);

private:
    void upload(const Request& req, Response& res);
    void download(const Request& req, Response& res);

    std::string dir_;
    AccountStore& accounts_;
    Clock now_ms_;
    // Guards the files under dir_ and last_time_: held for one upload's write or one
    // download's read, never while the answer is sent.
    std::mutex mu_;
    int64_t last_time_ = 0;
};

}  // namespace devserver
