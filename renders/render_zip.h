// The ZIP archives of renders: the upload archive built from a render folder, and the server's
// archive unpacked into a staging folder. Only info.json and frame files (00.png to 999.png)
// pass either way, always without a folder part.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace tw {

// Exactly "info.json", or 2 or 3 digits followed by ".png".
bool accepted_entry_name(std::string_view name);

// The render folder's info.json and frame files in listing order, Deflate level 6, mode 0644,
// time 1980-01-01 00:00:00, built in memory. Fails when the folder cannot be listed, a file
// cannot be read or the archive cannot be built.
[[nodiscard]] Result<std::string> build_upload_archive(const std::string& folder);

// Writes the accepted entries of an untrusted archive directly into `dir` (which must exist),
// replacing files of the same name; every other entry is skipped. Stored and Deflate entries
// only, CRC-32 and size checked. Fails on a malformed archive, an encrypted or otherwise
// compressed entry, a checksum mismatch or a write error, leaving what was written so far.
[[nodiscard]] Status unpack_accepted(std::string_view archive, const std::string& dir);

}  // namespace tw
