/*
 * Chooses the render that answers a request and turns the page's wanted list into a text file.
 * find_render weighs local folders against the server's copy in an order that depends on the kind,
 * and render_set_json shapes the result for the page. For the wanted list, parse_wanted must
 * accept every element before want_renders writes the file and, if asked, starts publishing.
 */
#include "renders/catalogue.h"

#include <filesystem>
#include <limits>

#include "core/app.h"
#include "core/file_io.h"
#include "renders/server_renders.h"

namespace tw {

namespace {

// A plain search of the raw info.json text: "base":true matches, but the same pair with a space
// after the colon does not.
bool has_text(const RenderFolder& r, std::string_view text) { return r.info.find(text) != std::string::npos; }

// Both names go through name_key, so case, tags and outer spaces do not matter. Of several matches
// the newest wins.
std::optional<RenderFolder> base_render(App& app, const std::string& name) {
    const std::string key = name_key(name);
    auto renders = read_render_folders(app.paths.renders(), [](const std::string&) { return true; });
    std::erase_if(renders, [&](const RenderFolder& r) { return !has_text(r, "\"base\":true") || name_key(r.name) != key; });
    return newest_render(renders);
}

// The unsigned case comes first because is_number_integer is also true for unsigned values, and
// those above the signed maximum would wrap. 9223372036854775808 is therefore refused.
std::optional<int64_t> signed_integer(const Json& v) {
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(v.get<uint64_t>());
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

// The pointers refer into `e` and stay null for missing keys, which lets both shapes share the
// checks below. [5, -1] is accepted with an empty recipe, as is a null recipe; [5] is refused.
std::optional<Wanted> wanted_from(const Json& e) {
    const Json* id = nullptr;
    const Json* anim = nullptr;
    const Json* recipe = nullptr;
    if (e.is_object()) {
        if (e.contains("objId")) id = &e["objId"];
        if (e.contains("anim")) anim = &e["anim"];
        if (e.contains("recipe")) recipe = &e["recipe"];
    } else if (e.is_array() && (e.size() == 2 || e.size() == 3)) {
        id = &e[0];
        anim = &e[1];
        if (e.size() == 3) recipe = &e[2];
    } else {
        return std::nullopt;
    }
    if (!id || !anim) return std::nullopt;
    auto i = signed_integer(*id);
    auto a = signed_integer(*anim);
    if (!i || !a) return std::nullopt;
    Wanted w{*i, *a, ""};
    if (recipe && !recipe->is_null()) {
        if (!recipe->is_string()) return std::nullopt;
        w.recipe = recipe->get<std::string>();
    }
    return w;
}

}  // namespace

std::optional<RenderFolder> find_render(App& app, const std::string& kind, const std::optional<std::string>& name,
                                        std::optional<int64_t> objId) {
    if (kind == "base") return name ? base_render(app, *name) : std::nullopt;
    if (kind != "worn" && kind != "icon" && kind != "item") return std::nullopt;
    if (!objId) return std::nullopt;
    const std::string folder = app.paths.items() + "/" + std::to_string(*objId);

    // For icons any readable local render wins, and the server is asked only without one.
    if (kind == "icon") {
        if (auto r = read_render_folder(folder + "/icon")) return r;
        return server_render(app, "icon", *objId);
    }
    // A render the server marks custom overrides the local ones; otherwise the server's copy
    // only fills in where nothing local exists.
    auto server = server_render(app, kind, *objId);
    if (server && has_text(*server, "\"custom\":true")) return server;
    if (kind == "item") {
        if (auto r = read_render_folder(folder)) return r;
        return server;
    }
    // The folder for the given name is tried first: "Iron Axe" looks for worn-iron_axe. If it is
    // absent or unreadable, the newest worn render of the item stands in, whatever its name.
    if (name && !name->empty())
        if (auto r = read_render_folder(folder + "/worn-" + folder_slug(*name))) return r;
    if (auto r = newest_render(read_render_folders(folder, [](const std::string& n) { return n.rfind("worn-", 0) == 0; })))
        return r;
    return server;
}

// `delays` is null when info.json has no such array, which differs from an empty array.
Json render_set_json(const RenderFolder& render) {
    Json j;
    j["frames"] = frame_paths(render);
    auto delays = render_delays(render);
    j["delays"] = delays ? Json(*delays) : Json(nullptr);
    return j;
}

// The first bad element fails the whole list and is named by its zero-based index. An empty array
// gives an empty list.
Result<std::vector<Wanted>> parse_wanted(const Json& items) {
    std::vector<Wanted> out;
    for (size_t i = 0; i < items.size(); ++i) {
        auto w = wanted_from(items[i]);
        if (!w)
            return fail(argument_error("renders_want", "items",
                                       "element " + std::to_string(i) +
                                           " must hold a 64-bit integer objId and anim and an optional string recipe"));
        out.push_back(std::move(*w));
    }
    return out;
}

// Item 5 with anim -1 and recipe " a " becomes the line "5 -1 a". An empty list gives empty text,
// so writing it clears the earlier wants.
std::string wanted_text(const std::vector<Wanted>& items) {
    std::string out;
    for (const auto& w : items) {
        out += std::to_string(w.objId) + " " + std::to_string(w.anim);
        std::string recipe = trim_space(w.recipe);
        if (!recipe.empty()) out += " " + recipe;
        out += "\n";
    }
    return out;
}

// The folder must exist before the file can be written. Publishing starts only after a successful
// write, and its outcome does not change the returned status.
Status want_renders(App& app, const std::vector<Wanted>& items, bool publish) {
    std::error_code ec;
    std::filesystem::create_directories(app.paths.items(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    if (auto s = write_file_whole(app.paths.wantedFile(), wanted_text(items), 0666); !s) return s;
    if (publish) publish_renders(app, items);
    return {};
}

}  // namespace tw
