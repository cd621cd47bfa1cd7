/*
 * Keeps published renders as plain files and hands them out again. An upload from an administrator
 * becomes two files in a folder named after the item, the archive as kind.zip and its time as
 * kind.time, and a download needs both before it answers with the archive. The time doubles as a
 * version: a client that sends the time it holds as `since` gets the body only when the stored
 * time is greater. One mutex covers both directions, so a download waits while an upload writes
 * the pair.
 */
#include "devserver/render_store.h"

#include <filesystem>
#include <fstream>

namespace devserver {

namespace fs = std::filesystem;

namespace {

// Reads decimal digits after at most one leading plus sign; an empty string, a lone plus, other
// characters or a value beyond 64 bits give false. `out` may hold a partial value after a failure,
// so callers use it only on true.
bool parse_u64(const std::string& s, uint64_t& out) {
    std::string t = s;
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t.size() > 20) return false;
    out = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        uint64_t next = out * 10 + uint64_t(c - '0');
        // A wrapped sum does not divide back: at the last digit of 18446744073709551616, next
        // becomes 0 while out is 1844674407370955161.
        if (next / 10 != out) return false;
        out = next;
    }
    return true;
}

}  // namespace

RenderStore::RenderStore(std::string dir, AccountStore& accounts, Clock now_ms)
    : dir_(std::move(dir)), accounts_(accounts), now_ms_(std::move(now_ms)) {}

void RenderStore::upload(const Request& req, Response& res) {
    auto account = accounts_.account_for_session(bearer_token(req));
    if (!account) return reply_error(res, 401, "Your session has ended. Sign in again.");
    if (!account->admin) return reply_error(res, 403, "Only administrators can publish renders.");
    if (req.body.size() < 22 || req.body.compare(0, 2, "PK") != 0)
        return reply_error(res, 400, "A render is uploaded as a ZIP archive.");
    std::string obj = req.matches[1], kind = req.matches[2];
    fs::path folder = fs::path(dir_) / obj;
    std::lock_guard lock(mu_);
    // Strictly increasing times, so two uploads within one millisecond still order.
    int64_t time = std::max(now_ms_(), last_time_ + 1);
    last_time_ = time;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string tmp = (folder / (kind + ".zip.tmp")).string();
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(req.body.data(), std::streamsize(req.body.size()));
        std::ofstream t(folder / (kind + ".time"), std::ios::trunc);
        t << time;
        if (!out || !t) return reply_error(res, 500, "The render could not be stored.");
    }
    fs::rename(tmp, folder / (kind + ".zip"), ec);
    if (ec) return reply_error(res, 500, "The render could not be stored.");
    reply_json(res, {{"ok", true}, {"time", time}});
}

void RenderStore::download(const Request& req, Response& res) {
    std::string obj = req.matches[1], kind = req.matches[2];
    uint64_t since = 0;
    if (req.has_param("since") && !parse_u64(req.get_param_value("since"), since))
        return reply_error(res, 400, "since must be a whole number.");
    fs::path folder = fs::path(dir_) / obj;
    std::string body;
    uint64_t time = 0;
    {
        std::lock_guard lock(mu_);
        std::ifstream t(folder / (kind + ".time"));
        std::string text((std::istreambuf_iterator<char>(t)), {});
        std::ifstream z(folder / (kind + ".zip"), std::ios::binary);
        if (!t || !z || !parse_u64(text, time)) return reply_error(res, 404, "No render of this kind for this item.");
        // An absent `since` is 0 and uploads store at least 1, so such a request gets the archive.
        // With 1000 stored, since=1000 gives 304 and since=999 the body.
        if (time <= since) {
            res.status = 304;
            res.set_header("X-Render-Time", std::to_string(time));
            return;
        }
        body.assign((std::istreambuf_iterator<char>(z)), {});
    }
    res.set_header("X-Render-Time", std::to_string(time));
    res.set_content(std::move(body), "application/zip");
}

void RenderStore::install(Routes& routes) {
    // Item ids may be negative; kinds are plain words, so neither can reach outside dir_.
    const std::string path = R"((-?[0-9]{1,19})/([a-z]{1,16}))";
    routes.post("/auth/admin/renders/" + path, [this](const Request& q, Response& r) { upload(q, r); });
    routes.get("/launcher/renders/" + path, [this](const Request& q, Response& r) { download(q, r); });
}

}  // namespace devserver
