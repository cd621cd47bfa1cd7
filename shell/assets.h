// The page's files, carried in the executable and served from the page scheme.
#pragma once

#include <cstddef>
#include <string_view>

namespace tw {

struct EmbeddedAsset {
    const char* path;  // relative to the page's root, e.g. "index.html", "assets/app.js"
    const unsigned char* begin;
    const unsigned char* end;
    std::string_view bytes() const {
        return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
    }
};

// nullptr when no file of that path is embedded. "" and paths ending in "/" mean their
// index.html.
const EmbeddedAsset* find_asset(std::string_view path);

// Every embedded file (the build's generated table).
extern const EmbeddedAsset kEmbeddedAssets[];
extern const size_t kEmbeddedAssetCount;

}  // namespace tw
