// The page's side of renders: which render answers a request, and the wanted list the game
// client reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/router.h"
#include "renders/publish.h"
#include "renders/render_folder.h"

namespace tw {

struct App;

// The render for a request of kind "base" (by name), "worn", "icon" or "item" (by item id), or
// nullopt for another kind, a missing name or id, or no render found.
std::optional<RenderFolder> find_render(App& app, const std::string& kind, const std::optional<std::string>& name,
                                        std::optional<int64_t> objId);

// render_set's answer for a render: `frames` (file paths) and `delays` (null or numbers).
Json render_set_json(const RenderFolder& render);

// `items` of renders_want: objects with objId, anim and an optional recipe, or arrays of those
// two or three values. Fails with the command layer's argument text.
[[nodiscard]] Result<std::vector<Wanted>> parse_wanted(const Json& items);

// items/wanted.txt: "{objId} {anim}" and " {recipe}" when the trimmed recipe is not empty,
// each line ended by a line feed.
std::string wanted_text(const std::vector<Wanted>& items);

// Writes items/wanted.txt, then publishes when asked. Fails only with the system's text when
// items/ cannot be made or wanted.txt cannot be written.
[[nodiscard]] Status want_renders(App& app, const std::vector<Wanted>& items, bool publish);

}  // namespace tw
