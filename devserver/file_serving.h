// Serving a file from disk the way the update host must: byte ranges (206, 416), the body
// streamed from the file, and the injected faults (cut connection, slow body).
#pragma once

#include <optional>
#include <string>

#include "devserver/http_util.h"
#include "devserver/test_switches.h"

namespace devserver {

struct ByteRange {
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive
};

enum class RangeOutcome { Whole, Partial, Unsatisfiable };

// Reads one "bytes=..." range against a file of `size` bytes. A header that is absent, has
// several ranges or does not parse means the whole file, as HTTP allows.
RangeOutcome parse_range(const std::string& header, uint64_t size, ByteRange& out);

// Answers with the file; 404 {"error": ...} when it cannot be opened.
void serve_file(const Request& req, Response& res, const std::string& path, const std::string& content_type,
                const std::optional<Fault>& fault);

// A safe single file name: letters, digits, ".", "_" and "-", not starting with a dot.
bool safe_file_name(const std::string& name);

}  // namespace devserver
