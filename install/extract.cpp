// Unpacking a Java runtime ZIP archive: entries go into a scratch folder (never outside it),
// the folder that holds bin/java becomes the runtime folder by one rename.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include "core/file_io.h"
#include "install/extract_memory.h"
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
            zip_int64_t n = self->read(static_cast<char*>(data), len);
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

    // The inflater asks for 8 KiB at a time; one pread of 1 MiB serves 128 of those, which
    // took most of the reads off unpacking a JDK. Larger asks go straight to the file.
    zip_int64_t read(char* data, zip_uint64_t len) {
        if (pos_ < ahead_.start || pos_ >= ahead_.start + ahead_.length) {
            if (len >= kAhead) return pread_some(data, len, pos_);
            if (ahead_.bytes.empty()) ahead_.bytes.resize(kAhead);
            zip_int64_t n = pread_some(ahead_.bytes.data(), kAhead, pos_);
            if (n <= 0) return n;
            ahead_.start = pos_;
            ahead_.length = static_cast<zip_uint64_t>(n);
        }
        zip_uint64_t n = std::min(len, ahead_.start + ahead_.length - pos_);
        std::memcpy(data, ahead_.bytes.data() + (pos_ - ahead_.start), n);
        return static_cast<zip_int64_t>(n);
    }

    zip_int64_t pread_some(char* data, zip_uint64_t len, zip_uint64_t at) {
        ssize_t n;
        do {
            n = ::pread(fd_, data, len, static_cast<off_t>(at));
        } while (n < 0 && errno == EINTR);
        return n;
    }

    static constexpr zip_uint64_t kAhead = 1 << 20;
    struct ReadAhead {
        std::vector<char> bytes;
        zip_uint64_t start = 0;
        zip_uint64_t length = 0;
    };

    int fd_;
    zip_uint64_t size_;
    time_t mtime_;
    zip_uint64_t pos_ = 0;
    ReadAhead ahead_;
    zip_error_t error_;
};

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// 256 KiB pieces rather than 8 KiB ones: the per-piece cost in the reader's layers and the
// inflater was about a tenth of the unpacking time of a JDK with 8 KiB.
constexpr size_t kPiece = 256 * 1024;

class Folders {
public:
    explicit Folders(std::string scratch) : scratch_(std::move(scratch)) { known_.insert(scratch_); }

    std::string path_of(const std::string& relative) const {
        return relative.empty() ? scratch_ : scratch_ + "/" + relative;
    }

    Status ensure(const std::string& path) {
        if (known_.count(path)) return {};
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return fail(os_error_text(ec.value()));
        known_.insert(path);
        return {};
    }

private:
    std::string scratch_;
    std::unordered_set<std::string> known_;  // folders already made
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

// What the first pass decided for one entry, in central-directory order. The sizes and the
// CRC are the central directory's.
struct Planned {
    zip_uint64_t index;
    std::string name;  // as the archive gives it, for messages
    std::string relative;
    bool folder;
    bool deflated;  // else stored
    zip_uint64_t compSize;
    zip_uint64_t size;
    zip_uint32_t crc;
};

Status longer_than_declared(const Planned& p) {
    return fail("The runtime archive's entry " + p.name + " is longer than the " + std::to_string(p.size) +
                " bytes it declares.");
}

Status shorter_than_declared(const Planned& p) {
    return fail("The runtime archive's entry " + p.name + " is shorter than the " + std::to_string(p.size) +
                " bytes it declares.");
}

// Whole-entry buffers up to this size stay with their thread for the next entry (the entries
// come largest first, so one allocation serves most of them): touching fresh pages costs more
// than inflating them here.
constexpr size_t kKept = 16u << 20;

// One thread's memory for unpacking: the streaming pieces and inflater, and the whole-entry
// buffers, whose bytes are taken from the budget shared by all threads.
class Scratch {
public:
    explicit Scratch(install_detail::MemoryBudget& budget)
        : budget_(budget), inflater_(libdeflate_alloc_decompressor()) {}
    ~Scratch() {
        release();
        if (inflater_) libdeflate_free_decompressor(inflater_);
        if (streamReady_) inflateEnd(&stream_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::vector<char> input = std::vector<char>(kPiece);
    std::vector<char> output = std::vector<char>(kPiece);
    libdeflate_decompressor* inflater() const { return inflater_; }

    // Buffers for `in` compressed and `out` inflated bytes, taken from the budget (waiting for
    // other threads to give some back); false when the memory cannot be had.
    bool whole_buffers(size_t in, size_t out) {
        if (inflater_ && in_.size() >= in && out_.size() >= out && held_ > 0) return true;
        release();
        const uint64_t need = install_detail::ByteBuffer::footprint(in) + install_detail::ByteBuffer::footprint(out);
        if (!inflater_ || !budget_.take(need)) return false;
        held_ = need;
        if (!in_.allocate(in) || !out_.allocate(out)) {
            release();
            return false;
        }
        return true;
    }
    char* whole_input() const { return in_.data(); }
    char* whole_output() const { return out_.data(); }

    // After an entry: large buffers go back at once, and so do small ones when another thread
    // waits for memory.
    void done_with_whole() {
        if (held_ > kKept || budget_.wanted()) release();
    }
    void release() {
        in_.reset();
        out_.reset();
        budget_.give(held_);
        held_ = 0;
    }

    // The stream inflater for raw Deflate data, reset for a new entry; nothing when zlib
    // cannot have its memory.
    z_stream* stream() {
        if (!streamReady_) {
            stream_ = {};
            if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return nullptr;
            streamReady_ = true;
        } else if (inflateReset(&stream_) != Z_OK) {
            return nullptr;
        }
        return &stream_;
    }

private:
    install_detail::MemoryBudget& budget_;
    libdeflate_decompressor* inflater_;
    install_detail::ByteBuffer in_, out_;
    uint64_t held_ = 0;
    z_stream stream_{};
    bool streamReady_ = false;
};

// The file an entry goes to: created or truncated, given the permissions the entry records
// once it is whole.
class EntryFile {
public:
    static Result<EntryFile> create(const std::string& path) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return fail(os_error_text(errno));
        return EntryFile(fd);
    }
    Status write(const char* data, size_t n) { return write_all(fd_.get(), std::string_view(data, n)); }
    Status finish(zip_t* za, zip_uint64_t index) {
        if (auto mode = recorded_mode(za, index)) (void)::fchmod(fd_.get(), *mode);
        return fd_.close();
    }

private:
    explicit EntryFile(int fd) : fd_(fd) {}
    UniqueFd fd_;
};

// A Deflate entry up to the stated size, inflated in one call from its raw bytes: about twice
// as fast as the stream inflater, which was three quarters of unpacking a JDK. Nothing when it
// is larger or the memory for it cannot be had (the caller then streams the entry).
std::optional<Status> inflate_whole(zip_t* za, const Planned& p, const std::string& path, Scratch& mem) {
    const auto& limits = install_detail::unpack_limits();
    if (!p.deflated || p.size > limits.wholeEntry || p.compSize > limits.memoryCap) return std::nullopt;
    if (!mem.whole_buffers(p.compSize, p.size)) return std::nullopt;
    char* in = mem.whole_input();
    char* out = mem.whole_output();
    std::unique_ptr<zip_file_t, EntryCloser> raw(zip_fopen_index(za, p.index, ZIP_FL_COMPRESSED));
    if (!raw) return fail(zip_strerror(za));
    for (zip_uint64_t got = 0; got < p.compSize;) {
        zip_int64_t n = zip_fread(raw.get(), in + got, p.compSize - got);
        if (n < 0) return fail(zip_file_strerror(raw.get()));
        if (n == 0) return fail(zip_code_text(ZIP_ER_EOF));
        got += static_cast<zip_uint64_t>(n);
    }
    switch (libdeflate_deflate_decompress(mem.inflater(), in, p.compSize, out, p.size, nullptr)) {
    case LIBDEFLATE_SUCCESS:
        break;
    case LIBDEFLATE_SHORT_OUTPUT:
        return shorter_than_declared(p);
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return longer_than_declared(p);
    default:
        return fail(zip_code_text(ZIP_ER_COMPRESSED_DATA));
    }
    if (libdeflate_crc32(0, out, p.size) != p.crc) return fail(zip_code_text(ZIP_ER_CRC));

    auto file = EntryFile::create(path);
    if (!file) return fail(file.error());
    // 256 KiB writes: one write of a whole 123 MiB entry cost more in the kernel's copy than
    // inflating it.
    for (zip_uint64_t at = 0; at < p.size; at += kPiece) {
        if (auto w = file->write(out + at, std::min<zip_uint64_t>(kPiece, p.size - at)); !w) return w;
    }
    mem.done_with_whole();
    return file->finish(za, p.index);
}

// A stored entry, or a Deflate entry inflated piece by piece through the same two 256 KiB
// buffers whatever its size. Nothing past the declared size is written.
Status stream_entry(zip_t* za, const Planned& p, const std::string& path, Scratch& mem) {
    std::unique_ptr<zip_file_t, EntryCloser> raw(zip_fopen_index(za, p.index, ZIP_FL_COMPRESSED));
    if (!raw) return fail(zip_strerror(za));
    // A stored entry's data is its compressed size; the reader would answer a difference only
    // at its end, with a message that does not say what is wrong.
    if (!p.deflated && p.compSize != p.size)
        return p.compSize > p.size ? longer_than_declared(p) : shorter_than_declared(p);
    z_stream* zs = nullptr;
    if (p.deflated && !(zs = mem.stream())) return fail(zip_code_text(ZIP_ER_MEMORY));
    auto file = EntryFile::create(path);
    if (!file) return fail(file.error());

    char* in = mem.input.data();
    char* out = mem.output.data();
    zip_uint64_t written = 0;
    uint32_t crc = 0;
    size_t filled = 0;      // bytes waiting in `out`
    bool inputEnded = false;
    bool streamEnded = false;
    while (!streamEnded) {
        if (zs ? zs->avail_in == 0 && !inputEnded : true) {
            zip_int64_t n = zip_fread(raw.get(), zs ? in : out + filled, zs ? kPiece : kPiece - filled);
            if (n < 0) return fail(zip_file_strerror(raw.get()));
            if (n == 0) {
                inputEnded = true;
                if (!zs) streamEnded = true;
            } else if (zs) {
                zs->next_in = reinterpret_cast<Bytef*>(in);
                zs->avail_in = static_cast<uInt>(n);
            } else {
                filled += static_cast<size_t>(n);
            }
        }
        if (zs) {
            zs->next_out = reinterpret_cast<Bytef*>(out + filled);
            zs->avail_out = static_cast<uInt>(kPiece - filled);
            const int rc = inflate(zs, Z_NO_FLUSH);
            filled = kPiece - zs->avail_out;
            if (rc == Z_STREAM_END) {
                streamEnded = true;
            } else if (rc == Z_BUF_ERROR && inputEnded) {
                // The raw data ended inside the stream.
                return written + filled < p.size ? shorter_than_declared(p)
                                                 : fail(zip_code_text(ZIP_ER_COMPRESSED_DATA));
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return fail(zip_code_text(rc == Z_MEM_ERROR ? ZIP_ER_MEMORY : ZIP_ER_COMPRESSED_DATA));
            }
        }
        if (written + filled > p.size) return longer_than_declared(p);
        if (filled == kPiece || (streamEnded && filled > 0)) {
            crc = libdeflate_crc32(crc, out, filled);
            if (auto w = file->write(out, filled); !w) return w;
            written += filled;
            filled = 0;
        }
    }
    if (written < p.size) return shorter_than_declared(p);
    if (crc != p.crc) return fail(zip_code_text(ZIP_ER_CRC));
    return file->finish(za, p.index);
}

// One file entry: inflated whole when it can be, else streamed.
Status unpack_file(zip_t* za, const Planned& p, const std::string& path, Scratch& mem) {
    if (auto whole = inflate_whole(za, p, path, mem)) return *whole;
    return stream_entry(za, p, path, mem);
}

// The first failure in central-directory order among those the threads ran into: the one a
// single pass would have stopped at.
class FirstFailure {
public:
    void record(zip_uint64_t index, std::string text) {
        std::lock_guard lock(mu_);
        if (index < index_) {
            index_ = index;
            text_ = std::move(text);
        }
        before_.store(index_, std::memory_order_relaxed);
    }
    // Entries after a failure need not be written.
    bool needed(zip_uint64_t index) const { return index < before_.load(std::memory_order_relaxed); }
    Status status() const {
        if (index_ == kNone) return {};
        return fail(text_);
    }

private:
    static constexpr zip_uint64_t kNone = ~zip_uint64_t{0};
    std::mutex mu_;
    zip_uint64_t index_ = kNone;
    std::string text_;
    std::atomic<zip_uint64_t> before_{kNone};
};

// The ZIP reader over `fd`, which it takes over; nothing on failure (`err` then says why).
std::unique_ptr<zip_t, ZipCloser> open_reader(int fd, zip_error_t* err) {
    std::unique_ptr<zip_t, ZipCloser> za;
    if (zip_source_t* src = ArchiveSource::create(fd, err)) {
        za.reset(zip_open_from_source(src, ZIP_RDONLY, err));
        if (!za) zip_source_free(src);
    }
    return za;
}

// Opens the archive for one more reader; nothing when it cannot (that thread is then not used).
std::unique_ptr<zip_t, ZipCloser> open_archive(const std::string& archive) {
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    zip_error_t zerr;
    zip_error_init(&zerr);
    auto za = open_reader(fd, &zerr);
    zip_error_fini(&zerr);
    return za;
}

// True when some path would be written twice, or both as a file and as a folder (compared
// without regard to ASCII case, as a case-insensitive disk would): then the entries must go one
// after another, in order, for the last one to win as it would alone.
bool paths_collide(const std::vector<Planned>& plan) {
    std::unordered_set<std::string> files, folders;
    auto lower = [](std::string p) {
        for (char& c : p)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return p;
    };
    for (const Planned& p : plan) {
        std::string path = lower(p.relative);
        if (p.folder) {
            folders.insert(path);
        } else if (!files.insert(path).second) {
            return true;
        }
        for (size_t cut = path.rfind('/'); cut != std::string::npos && cut > 0; cut = path.rfind('/', cut - 1))
            folders.insert(path.substr(0, cut));
    }
    for (const std::string& f : files)
        if (folders.count(f)) return true;
    return false;
}

// Every entry in central-directory order, one at a time.
Status unpack_in_order(zip_t* za, const std::vector<Planned>& plan, Folders& folders,
                       install_detail::MemoryBudget& budget) {
    Scratch mem(budget);
    for (const Planned& p : plan) {
        const std::string path = folders.path_of(p.relative);
        if (p.folder) {
            if (auto s = folders.ensure(path); !s) return s;
            continue;
        }
        if (auto s = folders.ensure(fs::path(path).parent_path().string()); !s) return s;
        if (auto s = unpack_file(za, p, path, mem); !s) return s;
    }
    return {};
}

// The folders first, in order; then the files on up to four threads, each with a reader of its
// own, the largest entries first so that no thread is left with a long one at the end. Inflating
// is most of the work and the entries are independent, so this is what a second core shortens.
Status unpack_in_parallel(zip_t* za, const std::string& archive, const std::vector<Planned>& plan, Folders& folders,
                          install_detail::MemoryBudget& budget) {
    FirstFailure failure;
    std::vector<const Planned*> files;
    for (const Planned& p : plan) {
        const std::string path = folders.path_of(p.relative);
        Status made = p.folder ? folders.ensure(path) : folders.ensure(fs::path(path).parent_path().string());
        if (!made) {
            failure.record(p.index, made.error());
            break;
        }
        if (!p.folder) files.push_back(&p);
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const Planned* a, const Planned* b) { return a->compSize > b->compSize; });

    std::vector<std::unique_ptr<zip_t, ZipCloser>> readers;
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned i = 1; i < std::min<size_t>(cores, files.size()); ++i) {
        if (auto r = open_archive(archive)) readers.push_back(std::move(r));
    }

    std::atomic<size_t> next{0};
    std::vector<std::unique_ptr<Scratch>> memory;
    for (size_t i = 0; i <= readers.size(); ++i) memory.push_back(std::make_unique<Scratch>(budget));
    auto work = [&](zip_t* reader, Scratch& mem) {
        for (size_t k = next++; k < files.size(); k = next++) {
            const Planned& p = *files[k];
            if (!failure.needed(p.index)) continue;
            try {
                if (auto s = unpack_file(reader, p, folders.path_of(p.relative), mem); !s)
                    failure.record(p.index, s.error());
            } catch (const std::exception& e) {
                failure.record(p.index, e.what());
            }
        }
        mem.release();  // another thread may be waiting for these bytes
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < readers.size(); ++i) {
        try {
            threads.emplace_back(work, readers[i].get(), std::ref(*memory[i + 1]));
        } catch (const std::system_error&) {
            break;  // this thread takes what the others do not
        }
    }
    work(za, *memory[0]);
    for (auto& t : threads) t.join();
    return failure.status();
}

// First pass, in central-directory order: the checks that need no writing (method, encryption,
// the entry opens, the name is safe) up to the first failure; then the writing.
Status unpack_entries(zip_t* za, const std::string& archive, const std::vector<std::optional<std::string>>& rawNames,
                      const fs::path& scratch) {
    std::vector<Planned> plan;
    Status checked;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && checked; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) != 0) {
            checked = fail(zip_strerror(za));
            break;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            checked = fail(zip_code_text(ZIP_ER_NOPASSWD));
            break;
        }
        if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
            checked = fail(zip_code_text(ZIP_ER_COMPNOTSUPP));
            break;
        }
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(za, index, 0));
        if (!entry) {
            checked = fail(zip_strerror(za));
            break;
        }

        // The reader shows a NUL inside a name as a space; the raw central directory tells.
        if (static_cast<size_t>(i) < rawNames.size() && rawNames[index] &&
            rawNames[index]->find('\0') != std::string::npos)
            continue;
        const std::string name = st.name ? st.name : "";
        auto relative = install_detail::contained_path(name);
        if (!relative) continue;
        const bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (!isFolder && relative->empty()) continue;
        // The reader always knows an entry's sizes, method and CRC from the central directory.
        plan.push_back({index, name, *relative, isFolder, st.comp_method == ZIP_CM_DEFLATE, st.comp_size, st.size,
                        st.crc});
    }

    // Entries before a failure of the first pass are written as a single pass would have
    // written them before stopping there; their own failures come first.
    Folders folders(scratch.string());
    install_detail::MemoryBudget budget(install_detail::unpack_limits().memoryCap);
    Status written = paths_collide(plan) ? unpack_in_order(za, plan, folders, budget)
                                         : unpack_in_parallel(za, archive, plan, folders, budget);
    install_detail::set_last_unpack_peak(budget.peak());
    if (!written) return written;
    return checked;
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
    auto za = open_reader(fd, &zerr);
    if (!za) {
        std::string text = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return fail("Bad runtime archive: " + text);
    }
    zip_error_fini(&zerr);
    if (rawNames.size() != static_cast<size_t>(zip_get_num_entries(za.get(), 0))) rawNames.clear();

    if (auto s = unpack_entries(za.get(), archive, rawNames, scratch); !s) return fail(s.error());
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
