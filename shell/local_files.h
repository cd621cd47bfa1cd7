// The local-file protocol: which files on disk the page may load as images. Only regular
// files strictly inside the allowed folders are served; the set of folders grows at run time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"

namespace tw {

// The text the page's refused loads answer with.
inline constexpr const char* kLocalFileRefused = "This file is not available to the page.";

class LocalFileScope {
public:
    // Adds a folder and everything below it. The folder need not exist yet.
    void allow(const std::string& folder);
    std::vector<std::string> folders() const;

    // The real path of `path` when it may be served: absolute, without ".." segments, a regular
    // file after following links, and inside an allowed folder after following links.
    [[nodiscard]] Result<std::string> resolve(const std::string& path) const;

    // The bytes of a file that `resolve` admits.
    [[nodiscard]] Result<std::string> read(const std::string& path) const;

private:
    mutable std::mutex mu_;  // held only to copy or extend the list
    std::vector<std::string> folders_;
};

// Percent-decoding of an address path; fails on a malformed escape or an encoded NUL.
[[nodiscard]] Result<std::string> percent_decode(const std::string& text);

// The MIME type for a file name, by its extension.
std::string mime_type_for(const std::string& name);

}  // namespace tw
