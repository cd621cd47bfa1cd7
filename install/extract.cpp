// Unpacking a Java runtime ZIP archive: entries go into a scratch folder (never outside it),
// the folder that holds bin/java becomes the runtime folder by one rename.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "core/file_io.h"
#include "install/extract_paths.h"
#include "install/runtime.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr zip_uint8_t kOpsysDos = ZIP_OPSYS_DOS;
constexpr zip_uint8_t kOpsysUnix = ZIP_OPSYS_UNIX;

std::string zip_code_text(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

// The permission bits an entry records, if any.
std::optional<mode_t> recorded_mode(zip_t* za, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attrs = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attrs) != 0 || attrs == 0) return std::nullopt;
    if (opsys == kOpsysUnix) {
        mode_t mode = static_cast<mode_t>(attrs >> 16) & 0777;
        if ((attrs >> 16) == 0) return std::nullopt;
        return mode;
    }
    if (opsys == kOpsysDos) {
        mode_t mode = (attrs & 0x10) ? 0775 : 0664;
        if (attrs & 0x01) mode &= 0555;
        return mode;
    }
    return std::nullopt;
}

// The archive as the ZIP reader's source: positioned reads straight into the reader's buffer.
// The reader's own file source seeks and refills a small stdio buffer for each piece, which
// doubled the system time of unpacking a JDK.
class ArchiveSource {
public:
    // Takes over `fd`. Nothing on failure (`err` then says why); `fd` is closed either way.
    static zip_source_t* create(int fd, zip_error_t* err) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            zip_error_set(err, ZIP_ER_READ, errno);
            ::close(fd);
            return nullptr;
        }
        if (st.st_size == 0) {  // the reader would take it for a new, empty archive
            zip_error_set(err, ZIP_ER_NOZIP, 0);
            ::close(fd);
            return nullptr;
        }
        auto* self = new ArchiveSource(fd, static_cast<zip_uint64_t>(st.st_size), st.st_mtime);
        zip_source_t* src = zip_source_function_create(&ArchiveSource::callback, self, err);
        if (!src) delete self;
        return src;
    }

private:
    ArchiveSource(int fd, zip_uint64_t size, time_t mtime) : fd_(fd), size_(size), mtime_(mtime) {
        zip_error_init(&error_);
    }
    ~ArchiveSource() {
        ::close(fd_);
        zip_error_fini(&error_);
    }

    static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<ArchiveSource*>(user);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            self->pos_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            if (self->pos_ >= self->size_) return 0;
            ssize_t n;
            do {
                n = ::pread(self->fd_, data, len, static_cast<off_t>(self->pos_));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                zip_error_set(&self->error_, ZIP_ER_READ, errno);
                return -1;
            }
            self->pos_ += static_cast<zip_uint64_t>(n);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = self->size_;
            st->mtime = self->mtime_;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error_, data, len);
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to = zip_source_seek_compute_offset(self->pos_, self->size_, data, len, &self->error_);
            if (to < 0) return -1;
            self->pos_ = static_cast<zip_uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(self->pos_);
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    int fd_;
    zip_uint64_t size_;
    time_t mtime_;
    zip_uint64_t pos_ = 0;
    zip_error_t error_;
};

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class Unpacker {
public:
    explicit Unpacker(std::string scratch) : scratch_(std::move(scratch)) { known_.insert(scratch_); }

    Status folder(const std::string& relative) {
        std::string path = relative.empty() ? scratch_ : scratch_ + "/" + relative;
        return ensure_folder(path);
    }

    Status file(zip_t* za, zip_uint64_t index, zip_file_t* entry, const std::string& relative) {
        std::string path = scratch_ + "/" + relative;
        if (auto s = ensure_folder(fs::path(path).parent_path().string()); !s) return s;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return fail(os_error_text(errno));
        // 256 KiB pieces rather than 8 KiB ones: the per-piece cost in the reader's layers and
        // the inflater was about a tenth of the unpacking time of a JDK with 8 KiB.
        for (;;) {
            zip_int64_t n = zip_fread(entry, buffer_.data(), buffer_.size());
            if (n < 0) {
                std::string text = zip_file_strerror(entry);
                ::close(fd);
                return fail(text);
            }
            if (n == 0) break;
            if (auto w = write_all(fd, std::string_view(buffer_.data(), static_cast<size_t>(n))); !w) {
                ::close(fd);
                return w;
            }
        }
        if (auto mode = recorded_mode(za, index)) (void)::fchmod(fd, *mode);
        if (::close(fd) != 0) return fail(os_error_text(errno));
        return {};
    }

private:
    Status ensure_folder(const std::string& path) {
        if (known_.count(path)) return {};
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return fail(os_error_text(ec.value()));
        known_.insert(path);
        return {};
    }

    std::string scratch_;
    std::unordered_set<std::string> known_;  // folders already made
    std::vector<char> buffer_ = std::vector<char>(256 * 1024);
};

// The folder that holds Java: scratch itself, or the first entry of its listing that does.
std::optional<fs::path> runtime_root(const fs::path& scratch) {
    if (find_java_in(scratch.string())) return scratch;
    std::error_code ec;
    for (fs::directory_iterator it(scratch, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (find_java_in(it->path().string())) return it->path();
    }
    return std::nullopt;
}

void make_tools_executable(const fs::path& root) {
    std::error_code ec;
    for (fs::directory_iterator it(root / "bin", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        (void)::chmod(it->path().c_str(), 0755);
    fs::path helper = root / "lib" / "jspawnhelper";
    std::error_code rec;
    if (fs::is_regular_file(helper, rec)) (void)::chmod(helper.c_str(), 0755);
}

Status unpack_entries(zip_t* za, const std::vector<std::optional<std::string>>& rawNames, const fs::path& scratch) {
    Unpacker out(scratch.string());
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) != 0) return fail(zip_strerror(za));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return fail(zip_code_text(ZIP_ER_NOPASSWD));
        if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            return fail(zip_code_text(ZIP_ER_COMPNOTSUPP));
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(za, index, 0));
        if (!entry) return fail(zip_strerror(za));

        // The reader shows a NUL inside a name as a space; the raw central directory tells.
        if (static_cast<size_t>(i) < rawNames.size() && rawNames[index] &&
            rawNames[index]->find('\0') != std::string::npos)
            continue;
        const std::string name = st.name ? st.name : "";
        auto relative = install_detail::contained_path(name);
        if (!relative) continue;

        const bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (isFolder) {
            if (auto s = out.folder(*relative); !s) return s;
        } else if (!relative->empty()) {
            if (auto s = out.file(za, index, entry.get(), *relative); !s) return s;
        }
    }
    return {};
}

}  // namespace

Result<std::string> extract_runtime(const std::string& home, const std::string& archive, const std::string& version) {
    auto finalFolder = runtime_folder(home, version);
    if (!finalFolder) return fail("The Java runtime in the update manifest has no version.");
    const fs::path final = *finalFolder;
    const fs::path scratch = final.string() + ".tmp";

    std::error_code ec;
    fs::remove_all(scratch, ec);
    ec.clear();
    fs::create_directories(scratch, ec);
    if (ec) return fail(os_error_text(ec.value()));

    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    auto rawNames = install_detail::central_directory_names(fd);
    zip_error_t zerr;
    zip_error_init(&zerr);
    std::unique_ptr<zip_t, ZipCloser> za;
    if (zip_source_t* src = ArchiveSource::create(fd, &zerr)) {
        za.reset(zip_open_from_source(src, ZIP_RDONLY, &zerr));
        if (!za) zip_source_free(src);
    }
    if (!za) {
        std::string text = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return fail("Bad runtime archive: " + text);
    }
    zip_error_fini(&zerr);
    if (rawNames.size() != static_cast<size_t>(zip_get_num_entries(za.get(), 0))) rawNames.clear();

    if (auto s = unpack_entries(za.get(), rawNames, scratch); !s) return fail(s.error());
    za.reset();

    auto root = runtime_root(scratch);
    if (!root) return fail("The runtime archive has no bin/java.");
    make_tools_executable(*root);

    fs::remove_all(final, ec);
    if (::rename(root->c_str(), final.c_str()) != 0) return fail(os_error_text(errno));
    fs::remove_all(scratch, ec);
    fs::remove(archive, ec);
    return final.string();
}

}  // namespace tw
