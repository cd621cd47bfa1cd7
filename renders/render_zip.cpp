/*
 * Packs a render folder into a ZIP archive held in memory and unpacks such an archive into a
 * folder, both through libzip. One name test decides what passes in either direction. Packing
 * reads the files first, lends their bytes to libzip, lets zip_close write the archive into a
 * memory source and then reads that source back. Unpacking walks the entries by index, checks the
 * metadata of the accepted ones and streams them to disk, stopping at the first failure.
 */
#include "renders/render_zip.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "core/file_io.h"
#include "core/text.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The regular-file type bits plus rw-r--r--. External attributes keep the Unix mode in their high
// half, so the shift below gives 0x81A40000.
constexpr zip_uint32_t kRegularFile0644 = 0100644;

// Drops the archive without writing it, as the early returns need. A successful zip_close frees
// the handle itself, so the pointer must be released after it or the handle would be freed twice.
struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// libzip turns a time_t into the archive's DOS time through local time, so the fixed stamp
// 1980-01-01 00:00:00 is given as that local time.
time_t dos_epoch() {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The message belongs to the error object, so it is copied before zip_error_fini releases it; the
// error is finished with afterwards.
std::string zip_text(zip_error_t* e) {
    std::string s = zip_error_strerror(e);
    zip_error_fini(e);
    return s;
}

// Reads the finished in-memory archive out of its source.
Result<std::string> source_bytes(zip_source_t* src) {
    if (zip_source_open(src) < 0) return fail("The render archive could not be read back.");
    std::string out;
    char buf[65536];
    for (;;) {
        zip_int64_t n = zip_source_read(src, buf, sizeof buf);
        if (n < 0) {
            zip_source_close(src);
            return fail("The render archive could not be read back.");
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    zip_source_close(src);
    return out;
}

// Streams one entry to its target in 64 KiB pieces, counting bytes and updating the CRC on the
// way, so the entry is not gathered in memory. Size and checksum are judged after the last write,
// so a mismatch leaves the file behind.
Status unpack_entry(zip_t* za, zip_uint64_t index, const zip_stat_t& st, const std::string& target) {
    std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(za, index, 0));
    if (!in) return fail(std::string("An archive entry could not be opened: ") + zip_strerror(za));
    // A fresh staging folder holds nothing we did not write; O_NOFOLLOW keeps it that way.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(os_error_text(errno));
    uLong crc = crc32(0L, Z_NULL, 0);
    zip_uint64_t total = 0;
    std::vector<char> buf(65536);
    for (;;) {
        zip_int64_t n = zip_fread(in.get(), buf.data(), buf.size());
        if (n < 0) {
            ::close(fd);
            return fail(std::string("An archive entry could not be unpacked: ") + zip_file_strerror(in.get()));
        }
        if (n == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        total += static_cast<zip_uint64_t>(n);
        if (auto w = write_all(fd, std::string_view(buf.data(), static_cast<size_t>(n))); !w) {
            ::close(fd);
            return w;
        }
    }
    if (::close(fd) != 0) return fail(os_error_text(errno));
    // libzip checks the CRC of most entries itself; checking here as well covers every case.
    if (total != st.size || crc != st.crc) return fail("An archive entry failed its checksum.");
    return {};
}

}  // namespace

bool accepted_entry_name(std::string_view name) {
    if (name == "info.json") return true;
    if ((name.size() != 6 && name.size() != 7) || !name.ends_with(".png")) return false;
    for (char c : name.substr(0, name.size() - 4))
        if (c < '0' || c > '9') return false;
    return true;
}

Result<std::string> build_upload_archive(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A listing error ends the loop just as the end of the folder does, so ec is tested after the
    // loop; without that a partial listing would be packed as complete.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (!accepted_entry_name(name) || !it->is_regular_file(typeEc)) continue;
        auto data = read_file(folder + "/" + name);
        if (!data) return fail("The render file " + name + " could not be read.");
        files.emplace_back(std::move(name), std::move(*data));
    }
    if (ec) return fail("The render folder could not be listed: " + os_error_text(ec.value()));

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) return fail("The render archive could not be made: " + zip_text(&err));
    // Holds our own reference to the source. It is declared before the archive and so outlives it
    // on early returns, and it frees the source when the open fails.
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> srcHold(src, &zip_source_free);
    ZipPtr za(zip_open_from_source(src, ZIP_TRUNCATE, &err));
    if (!za) return fail("The render archive could not be made: " + zip_text(&err));
    zip_error_fini(&err);
    zip_source_keep(src);  // the archive took our reference; its close must leave the bytes to us

    const time_t mtime = dos_epoch();
    for (const auto& [name, data] : files) {
        // The final 0 tells libzip not to free the data. libzip borrows the bytes and reads them
        // during zip_close, so files must stay untouched until then.
        zip_source_t* part = zip_source_buffer(za.get(), data.data(), data.size(), 0);
        if (!part) return fail("The render archive could not be made.");
        zip_int64_t idx = zip_file_add(za.get(), name.c_str(), part, 0);
        if (idx < 0) {
            zip_source_free(part);
            return fail("The render archive could not be made.");
        }
        auto i = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 6) < 0 ||
            zip_file_set_external_attributes(za.get(), i, 0, ZIP_OPSYS_UNIX, kRegularFile0644 << 16) < 0 ||
            zip_file_set_mtime(za.get(), i, mtime, 0) < 0)
            return fail("The render archive could not be made.");
    }
    if (zip_close(za.get()) < 0) return fail(std::string("The render archive could not be made: ") + zip_strerror(za.get()));
    za.release();  // closed
    return source_bytes(src);
}

Status unpack_accepted(std::string_view archive, const std::string& dir) {
    // libzip reads no bytes at all as a new, empty archive; an answer without a body is none.
    if (archive.empty()) return fail("The render archive could not be opened: it is empty.");
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
    if (!src) return fail("The render archive could not be opened: " + zip_text(&err));
    ZipPtr za(zip_open_from_source(src, ZIP_RDONLY, &err));
    if (!za) {
        // A failed open leaves the source with us. After a successful one the archive owns it, so
        // the later returns must not free it.
        zip_source_free(src);
        return fail("The render archive could not be opened: " + zip_text(&err));
    }
    zip_error_fini(&err);

    zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_RAW);
        if (!raw) return fail("The render archive has an unreadable entry name.");
        std::string name = raw;
        if (!accepted_entry_name(name)) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), index, 0, &st) < 0) return fail("The render archive has an unreadable entry.");
        // A field of st means something only when its bit in valid is set, so the fields tested
        // below and in unpack_entry are required first.
        const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if ((st.valid & need) != need) return fail("The render archive has an unreadable entry.");
        if (st.encryption_method != ZIP_EM_NONE) return fail("The render archive has an encrypted entry.");
        if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            return fail("The render archive uses an unsupported compression method.");
        // Accepted names have no folder part, so targets lie directly in dir. When two entries
        // share a name, the later one overwrites the earlier.
        if (auto s = unpack_entry(za.get(), index, st, dir + "/" + name); !s) return s;
    }
    return {};
}

}  // namespace tw
