// The page's two render commands.
#include "renders/renders.h"

#include <limits>

#include "core/app.h"
#include "renders/catalogue.h"

namespace tw {

namespace {

// A request that finds no render answers null, not an error.
Result<Json> render_set(App& app, const Json& args) {
    std::optional<std::string> name;
    if (args["name"].is_string()) name = args["name"].get<std::string>();
    std::optional<int64_t> objId;
    const Json& id = args["objId"];
    // Checked before get<int64_t>, which would turn such a value into a negative id.
    if (id.is_number_unsigned() && id.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return fail(argument_error("render_set", "objId", "it must be a 64-bit signed integer"));
    if (id.is_number_integer()) objId = id.get<int64_t>();
    auto render = find_render(app, args["kind"].get<std::string>(), name, objId);
    if (!render) return Json(nullptr);
    return render_set_json(*render);
}

// One bad element stops the command before anything is written. Failed uploads are not reported to
// the page.
Result<Json> renders_want(App& app, const Json& args) {
    auto items = parse_wanted(args["items"]);
    if (!items) return fail(items.error());
    if (auto s = want_renders(app, *items, args["publish"].get<bool>()); !s) return fail(s.error());
    return Json(nullptr);
}

}  // namespace

Status install_render_commands(CommandRouter& router) {
    using A = ArgType;
    // The handlers read `kind` and `publish` with no type check of their own, so the types
    // declared here must stay in step with them. StringOrNull and IntegerOrNull match the values
    // they test for null.
    return add_commands(router, {
        {"render_set", {{"kind", A::String}, {"name", A::StringOrNull}, {"objId", A::IntegerOrNull}}, Runs::Task, render_set},
        {"renders_want", {{"items", A::Array}, {"publish", A::Boolean}}, Runs::Task, renders_want},
    });
}

}  // namespace tw
