/*
 * Turns a file and an optional Range header into a 200, 206, 404 or 416 answer. serve_file() opens
 * the file, lets parse_range() choose the bytes, and leaves a provider behind that the library
 * calls for one piece after another once the handler has returned. Injected faults act inside that
 * provider, so status and headers look normal.
 */
#include "devserver/file_serving.h"

#include "devserver/range_tolerant_server.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

namespace devserver {

RangeOutcome parse_range(const std::string& header, uint64_t size, ByteRange& out) {
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return RangeOutcome::Whole;
    std::string spec = header.substr(prefix.size());
    if (spec.find(',') != std::string::npos) return RangeOutcome::Whole;
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return RangeOutcome::Whole;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto number = [](const std::string& s, uint64_t& v) {
        // Nineteen digits stay below 2^64, about 1.8e19, so v cannot overflow; a twentieth digit
        // could.
        if (s.empty() || s.size() > 19) return false;
        v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + uint64_t(c - '0');
        }
        return true;
    };
    uint64_t first = 0, last = 0;
    if (a.empty()) {  // the last N bytes
        if (!number(b, last)) return RangeOutcome::Whole;
        if (last == 0 || size == 0) return RangeOutcome::Unsatisfiable;
        // With size 1000, "bytes=-200" gives 800 to 999. Asking for more than the file holds
        // starts at 0, since the subtraction would wrap.
        out.first = last >= size ? 0 : size - last;
        out.last = size - 1;
        return RangeOutcome::Partial;
    }
    if (!number(a, first)) return RangeOutcome::Whole;
    if (b.empty()) last = UINT64_MAX;
    else if (!number(b, last) || last < first) return RangeOutcome::Whole;
    // An empty file ends here for whatever first is, which also keeps size - 1 below from
    // wrapping.
    if (first >= size) return RangeOutcome::Unsatisfiable;
    out.first = first;
    // With size 1000, "bytes=900-5000" and "bytes=900-" both end at 999.
    out.last = std::min(last, size - 1);
    return RangeOutcome::Partial;
}

// A slash fails the character test and a leading dot the first one, so neither "a/b" nor ".."
// passes.
bool safe_file_name(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

void serve_file(const Request& req, Response& res, const std::string& path, const std::string& content_type,
                const std::optional<Fault>& fault) {
    struct stat st {};
    // Shared, because the provider reads from the stream after this function has returned and a
    // std::function needs captures it can copy.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*file || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        reply_error(res, 404, "missing");
        return;
    }
    uint64_t size = uint64_t(st.st_size);
    // This handler answers ranges itself; left in the request, the library would cut the
    // body a second time.
    const_cast<Request&>(req).ranges.clear();

    res.set_header("Accept-Ranges", "bytes");
    ByteRange range{0, size ? size - 1 : 0};
    switch (parse_range(raw_range_header(req), size, range)) {
        case RangeOutcome::Unsatisfiable:
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            reply_error(res, 416, "The requested range is beyond the end of the file.");
            return;
        case RangeOutcome::Partial:
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                                "/" + std::to_string(size));
            break;
        case RangeOutcome::Whole:
            res.status = 200;
            break;
    }
    // Both ends are inclusive: 800 to 999 is 200 bytes. An empty file needs its own case, as 0 to
    // 0 would count as one byte.
    uint64_t length = size == 0 ? 0 : range.last - range.first + 1;
    uint64_t start = range.first;
    if (length == 0) {
        res.set_content("", content_type);
        return;
    }
    Fault f = fault.value_or(Fault{});
    bool cut = fault && f.kind == Fault::Cut;
    bool slow = fault && f.kind == Fault::Slow;
    res.set_content_provider(
        size_t(length), content_type,
        [file, start, length, cut, slow, f](size_t offset, size_t, httplib::DataSink& sink) {
            // Each call sends one piece; the library calls again until `length` bytes went out.
            if (cut && offset >= f.after_bytes) return false;  // drops the connection
            // Offsets count from the start of the range, not of the file. A cut after 100000 bytes
            // of a longer body sends 65536, then 34464, and the third call drops the connection.
            uint64_t piece = std::min<uint64_t>(length - offset, slow ? f.chunk : 64 * 1024);
            if (cut) piece = std::min<uint64_t>(piece, f.after_bytes - offset);
            std::string buf(size_t(piece), '\0');
            file->clear();
            file->seekg(std::streamoff(start + offset));
            file->read(buf.data(), std::streamsize(piece));
            if (file->gcount() != std::streamsize(piece)) return false;  // file shrank under us
            // The first piece goes out without delay; the pause comes before each later one.
            if (slow && offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delay_ms));
            return sink.write(buf.data(), buf.size());
        });
}

}  // namespace devserver
