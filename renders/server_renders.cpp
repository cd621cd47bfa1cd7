#include "renders/server_renders.h"

#include <chrono>
#include <filesystem>

#include "core/app.h"
#include "core/file_io.h"
#include "renders/render_zip.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The answer's time stamp, when it is visible ASCII only and a decimal number.
std::optional<uint64_t> render_time_header(const HttpResponse& resp) {
    auto value = resp.header("x-render-time");
    if (!value) return std::nullopt;
    for (char c : *value)
        if (c < 0x21 || c > 0x7e) return std::nullopt;
    return parse_stamp(*value);
}

uint64_t now_millis() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// One update of the copy: any failure returns early and leaves the copy as it was (and perhaps
// a staging folder, which the next update of the pair clears first).
void update_copy(App& app, const std::string& kind, int64_t objId, const std::string& copy) {
    const uint64_t since = read_stamp_file(copy + "/server-time");
    HttpRequest req;
    req.method = "GET";
    req.url = app.config.apiBase + "/launcher/renders/" + std::to_string(objId) + "/" + kind +
              "?since=" + std::to_string(since);
    auto resp = app.http->perform(req);
    if (!resp || resp->status != 200 || !resp->complete) return;
    const auto stamp = render_time_header(*resp);

    const std::string staging = copy + ".tmp";
    std::error_code ec;
    fs::remove_all(staging, ec);
    ec.clear();
    fs::create_directories(staging, ec);
    if (ec) return;
    if (!unpack_accepted(resp->body, staging)) return;

    fs::remove_all(copy, ec);
    ec.clear();
    fs::rename(staging, copy, ec);
    if (ec) return;
    // A lost time stamp only means the next run asks with an older `since`.
    (void)write_file_whole(copy + "/server-time", std::to_string(stamp.value_or(now_millis())));
}

}  // namespace

std::string server_render_folder(const App& app, const std::string& kind, int64_t objId) {
    return app.paths.defaults() + "/" + std::to_string(objId) + "/" + kind;
}

std::optional<RenderFolder> server_render(App& app, const std::string& kind, int64_t objId) {
    const std::string copy = server_render_folder(app, kind, objId);
    if (app.state<CheckedServerRenders>().first_ask(std::to_string(objId) + "/" + kind))
        update_copy(app, kind, objId, copy);
    return read_render_folder(copy);
}

}  // namespace tw
