/*
 * Uploads local renders as zip archives and records on disk which ones the server accepted.
 * publish_renders reads the session token once, render_to_publish picks the folder for each kind,
 * and publish_one compares its time with the marker before sending. The marker is written only
 * after a 200 response, so a failed upload stays due for the next call.
 */
#include "renders/publish.h"

#include <filesystem>

#include "account/session.h"
#include "core/app.h"
#include "core/file_io.h"
#include "renders/render_zip.h"

namespace tw {

namespace {

std::string item_folder(const App& app, int64_t objId) { return app.paths.items() + "/" + std::to_string(objId); }

// rfind from position 0 can match only at the start, so the rest of the string is not scanned.
bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// A character render of the player's own: not marked base, by folder name or in info.json
// (where spaces are ignored, unlike the base lookup of render_set).
bool is_hero(const RenderFolder& r) {
    // Only the space character is dropped; tabs and line feeds stay in the text.
    std::string compact;
    for (char c : r.info)
        if (c != ' ') compact.push_back(c);
    return compact.find("\"base\":true") == std::string::npos;
}

// A token of nothing but spaces counts as no session. The trimmed form is used because a stray
// line feed must not enter the Authorization header.
std::optional<std::string> session_token(App& app) {
    auto stored = SessionStore(app).token();
    if (!stored) return std::nullopt;
    std::string token = trim_space(*stored);
    if (token.empty()) return std::nullopt;
    return token;
}

void publish_one(App& app, const std::string& token, const std::string& kind, int64_t objId,
                 const RenderFolder& render) {
    const std::string marker = publish_marker_path(app, kind, objId);
    // Equal times count as already sent: with a marker of 100, a render of 100 is skipped and one
    // of 101 goes out. A missing or unreadable marker reads as 0.
    if (read_stamp_file(marker) >= render.time) return;
    auto archive = build_upload_archive(render.path);
    if (!archive) return;

    HttpRequest req;
    req.method = "POST";
    req.url = app.config.apiBase + "/auth/admin/renders/" + std::to_string(objId) + "/" + kind;
    req.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/zip"}};
    req.body = std::move(*archive);
    auto resp = app.http->perform(req);
    if (!resp || resp->status != 200) return;

    std::error_code ec;
    // The hero is stored under item id 0, whose folder may not exist yet.
    std::filesystem::create_directories(item_folder(app, objId), ec);
    // A marker that cannot be written only means the render is sent again next time.
    (void)write_file_whole(marker, std::to_string(render.time));
}

}  // namespace

std::string publish_marker_path(const App& app, const std::string& kind, int64_t objId) {
    return item_folder(app, objId) + "/published-" + kind;
}

// Returns nullopt for an unknown kind or when no readable render exists. `objId` plays no part for
// "hero".
std::optional<RenderFolder> render_to_publish(const App& app, const std::string& kind, int64_t objId) {
    if (kind == "hero") {
        auto renders = read_render_folders(app.paths.renders(),
                                           [](const std::string& name) { return !name.ends_with("-base"); });
        std::erase_if(renders, [](const RenderFolder& r) { return !is_hero(r); });
        return newest_render(renders);
    }
    const std::string folder = item_folder(app, objId);
    if (kind == "icon") return read_render_folder(folder + "/icon");
    if (kind == "item") return read_render_folder(folder);
    if (kind == "worn" || kind == "use") {
        // The hyphen belongs to the prefix, so a folder named "wornout" is not taken for a worn
        // render.
        const std::string prefix = kind + "-";
        return newest_render(
            read_render_folders(folder, [&](const std::string& name) { return starts_with(name, prefix); }));
    }
    return std::nullopt;
}

// An item listed twice is normally sent once, since the marker from the first upload stops the
// second.
void publish_renders(App& app, const std::vector<Wanted>& items) {
    auto token = session_token(app);
    if (!token) return;
    if (auto hero = render_to_publish(app, "hero", 0)) publish_one(app, *token, "hero", 0, *hero);
    for (const auto& w : items)
        for (const char* kind : {"icon", "item", "worn", "use"})
            if (auto r = render_to_publish(app, kind, w.objId)) publish_one(app, *token, kind, w.objId, *r);
}

}  // namespace tw
