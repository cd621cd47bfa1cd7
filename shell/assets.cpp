/*
 * Finds an embedded file by exact path, after dropping leading slashes and completing folder
 * paths, with a linear search of the table.
 */
#include "shell/assets.h"

#include <string>

namespace tw {

const EmbeddedAsset* find_asset(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string want(path);
    if (want.empty() || want.back() == '/') want += "index.html";
    for (size_t i = 0; i < kEmbeddedAssetCount; ++i)
        if (want == kEmbeddedAssets[i].path) return &kEmbeddedAssets[i];
    return nullptr;
}

}  // namespace tw
