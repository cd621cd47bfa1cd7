// Render folders: info.json with numbered PNG frames, as the game client writes them under
// renders/ and items/ and as the server's copies sit under defaults/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct RenderFolder {
    std::string path;
    std::string name;  // the display name, possibly with markup
    std::string info;  // the whole info.json text, for the plain-text "base"/"custom" checks
    uint64_t time = 0;
    uint64_t frames = 0;
};

// The folder as a render, or nullopt when it does not count as one: named "tmp", info.json
// unreadable, not UTF-8 or not a JSON object, `name` not a string, `time` not a non-negative
// integer, `frames` not an integer of at least 1, or the last frame not a regular file.
std::optional<RenderFolder> read_render_folder(const std::string& path);

// Frame i's file name: at least two digits, zero-padded, then ".png".
std::string frame_file_name(uint64_t index);

// The paths of all frames, in order.
std::vector<std::string> frame_paths(const RenderFolder& render);

// info.json's `delays` members that are non-negative integers fitting 32 bits, in order;
// nullopt when there is no `delays` array.
std::optional<std::vector<uint32_t>> render_delays(const RenderFolder& render);

// The key base renders are found by: coloured text and tags removed, no-break spaces made
// spaces, trimmed, lower-cased.
std::string name_key(std::string_view name);

// The name key with every character but A-Z, a-z, 0-9 and "-" replaced by "_".
std::string folder_slug(std::string_view name);

// The renders among the folders directly in `parent` whose names pass `keep`, in listing
// order. A missing or unreadable parent gives none.
std::vector<RenderFolder> read_render_folders(const std::string& parent,
                                              const std::function<bool(const std::string&)>& keep);

// The greatest `time`; on equal times the one listed later.
std::optional<RenderFolder> newest_render(const std::vector<RenderFolder>& renders);

// Trims Unicode white space at both ends.
std::string trim_space(std::string_view text);

// Publish markers and server-time files: the text trimmed, then an unsigned 64-bit decimal
// with an optional leading "+"; a missing file or any other content is 0.
std::optional<uint64_t> parse_stamp(std::string_view text);
uint64_t read_stamp_file(const std::string& path);

}  // namespace tw
