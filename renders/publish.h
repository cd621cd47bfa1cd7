// Publishing: an administrator's launcher uploads the renders its game client made, and
// remembers per item and kind the render time the server last accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "renders/render_folder.h"

namespace tw {

struct App;

// One element of renders_want's `items`.
struct Wanted {
    int64_t objId = 0;
    int64_t anim = -1;
    std::string recipe;
};

// items/{objId}/published-{kind}.
std::string publish_marker_path(const App& app, const std::string& kind, int64_t objId);

// The render of a kind ("hero", "icon", "item", "worn", "use") that publishing would send.
std::optional<RenderFolder> render_to_publish(const App& app, const std::string& kind, int64_t objId);

// The hero, then per wanted item its icon, item, worn and use renders, one upload at a time,
// each only when newer than its marker. Silent: failures are retried on the next call. Sends
// nothing without a session token.
void publish_renders(App& app, const std::vector<Wanted>& items);

}  // namespace tw
