/*
 * Reads entry names straight from a ZIP file's central directory and reduces a name to a path that
 * stays below the top folder. The reader works backwards: it finds the end record in the file's
 * tail, takes the directory's place and size from there or from the ZIP64 record, then walks the
 * headers. It returns names unchecked, so each must go through contained_path before it is used as
 * a path. Neither function keeps state or moves the descriptor's file position.
 */
#include "install/extract_paths.h"

#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tw::install_detail {

std::optional<std::string> contained_path(const std::string& name) {
    if (name.find('\0') != std::string::npos) return std::nullopt;
    if (!name.empty() && name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // "a/./b//c/../d" gives "a/b/d", while "a/../../b" is refused at the second "..", when no part
    // is left to drop. The bound includes name.size(), so a trailing "/" just yields one last
    // empty part, which is skipped.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out.push_back('/');
        out += p;
    }
    return out;
}

namespace {

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) { return u16(p) | (static_cast<uint32_t>(u16(p + 2)) << 16); }
uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32); }

// pread may return fewer bytes than asked, so this loops until len is filled. End of file or an
// error before that is a failure, and buf may then be partly written.
bool read_at(int fd, uint64_t offset, void* buf, size_t len) {
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        ssize_t n = ::pread(fd, p, len, static_cast<off_t>(offset));
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::optional<std::string>> central_directory_names(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22) return {};
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The end record is 22 bytes plus a comment whose length is a 16-bit field, so it cannot begin
    // earlier than this.
    const uint64_t tailLen = std::min<uint64_t>(size, 22 + 65535);
    std::vector<unsigned char> tail(tailLen);
    if (!read_at(fd, size - tailLen, tail.data(), tailLen)) return {};

    // The end record is the last signature that leaves room for its own comment.
    int64_t eocd = -1;
    for (int64_t i = static_cast<int64_t>(tailLen) - 22; i >= 0; --i) {
        if (u32(&tail[i]) == 0x06054b50 && i + 22 + u16(&tail[i + 20]) <= static_cast<int64_t>(tailLen)) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0) return {};
    uint64_t entries = u16(&tail[eocd + 10]);
    uint64_t cdSize = u32(&tail[eocd + 12]);
    uint64_t cdOffset = u32(&tail[eocd + 16]);
    // A field filled with ones means the real value did not fit and is in the ZIP64 record. Its
    // locator is the 20 bytes just before the end record and holds the record's absolute offset.
    // All three values are then taken from that record.
    if (entries == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        const uint64_t eocdAbs = size - tailLen + static_cast<uint64_t>(eocd);
        if (eocdAbs < 20) return {};
        unsigned char loc[20];
        if (!read_at(fd, eocdAbs - 20, loc, 20) || u32(loc) != 0x07064b50) return {};
        unsigned char rec[56];
        if (!read_at(fd, u64(loc + 8), rec, 56) || u32(rec) != 0x06064b50) return {};
        entries = u64(rec + 32);
        cdSize = u64(rec + 40);
        cdOffset = u64(rec + 48);
    }
    // Checked before anything is allocated from these numbers. Subtracting cdOffset only after
    // comparing it with size avoids wraparound, and each header takes at least 46 bytes, so a
    // 100-byte directory can claim at most 2 entries.
    if (cdOffset > size || cdSize > size - cdOffset || entries > cdSize / 46) return {};

    std::vector<unsigned char> cd(cdSize);
    if (cdSize > 0 && !read_at(fd, cdOffset, cd.data(), cdSize)) return {};
    std::vector<std::optional<std::string>> names;
    names.reserve(entries);
    size_t pos = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        // One bad header discards the names already read, so a caller gets the full list or an
        // empty one. An archive with no entries gives an empty list too.
        if (pos + 46 > cd.size() || u32(&cd[pos]) != 0x02014b50) return {};
        size_t nameLen = u16(&cd[pos + 28]);
        size_t extraLen = u16(&cd[pos + 30]);
        size_t commentLen = u16(&cd[pos + 32]);
        if (pos + 46 + nameLen > cd.size()) return {};
        names.emplace_back(std::string(reinterpret_cast<const char*>(&cd[pos + 46]), nameLen));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return names;
}

}  // namespace tw::install_detail
