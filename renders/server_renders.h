// The server's copies of published renders, kept under defaults/{objId}/{kind}/ and brought up
// to date at most once per kind and item in a run.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "renders/render_folder.h"

namespace tw {

struct App;

// The pairs ("{objId}/{kind}") the server was asked about in this run; lives in App through
// app.state<CheckedServerRenders>() and is never emptied.
class CheckedServerRenders {
public:
    // True the first time a key is seen.
    bool first_ask(const std::string& key) {
        std::lock_guard lock(mu_);
        return keys_.insert(key).second;
    }

private:
    std::mutex mu_;  // held only to test and add a key; never across the request
    std::set<std::string> keys_;
};

// The copy's folder, defaults/{objId}/{kind}.
std::string server_render_folder(const App& app, const std::string& kind, int64_t objId);

// Asks the server for a newer copy the first time the pair comes up in this run, then reads
// the copy on disk as a render. Never fails: whatever goes wrong keeps the copy as it was.
std::optional<RenderFolder> server_render(App& app, const std::string& kind, int64_t objId);

}  // namespace tw
