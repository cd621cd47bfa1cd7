#include "shell/module_file.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.h"

// Flags and seals newer than some build systems' headers; the kernel's numbers never change.
#ifndef MFD_NOEXEC_SEAL
#define MFD_NOEXEC_SEAL 0x0008U
#endif
#ifndef F_ADD_SEALS
#define F_ADD_SEALS 1033
#define F_SEAL_SEAL 0x0001
#define F_SEAL_SHRINK 0x0002
#define F_SEAL_GROW 0x0004
#define F_SEAL_WRITE 0x0008
#endif

namespace tw {
namespace {

using Digest = std::array<unsigned char, 32>;

std::string dl_error() {
    const char* why = ::dlerror();
    return why ? why : "unknown error";
}

Result<void*> open_module(const std::string& path, const std::string& what) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail(what + " could not be loaded: " + dl_error());
    return handle;
}

Digest digest_of(std::string_view bytes) {
    Digest out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

// The digest of what the file holds now, read through the descriptor the module is loaded by.
Result<Digest> digest_of_file(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("SHA-256 is not available");
    unsigned char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
        at += n;
    }
    Digest out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
    return out;
}

// `folder` made (with its missing parents) and checked: a real folder of this user that no one
// else may enter, so no one else can put or change a file in it.
Status private_folder(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(part + ": " + os_error_text(errno));
        if (slash == std::string::npos) break;
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return fail(folder + ": " + os_error_text(errno));
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) return fail(folder + ": " + os_error_text(errno));
    if (st.st_uid != ::geteuid()) return fail(folder + " belongs to another user");
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) return fail(folder + ": " + os_error_text(errno));
    return {};
}

// The private-file way: written into a folder of our own, its name removed before it is
// checked wherever /proc lets the loader open it by descriptor, checked against the module's
// digest, then loaded. A folder that cannot take it (or whose mount forbids running code) gives
// way to the next. `mismatch` tells a copy that failed its check (which ends the attempt) from
// folders that could not take one.
Result<void*> load_from_private_file(std::string_view bytes, const std::string& what, const ModuleFileOptions& options,
                                     bool& mismatch) {
    std::vector<std::string> folders = options.privateFolders.empty() ? module_private_folders() : options.privateFolders;
    std::string why = "no folder of the user's is known";
    for (const auto& folder : folders) {
        if (auto ok = private_folder(folder); !ok) {
            why = ok.error();
            continue;
        }
        std::string path = folder + "/module-XXXXXX.so";
        UniqueFd fd(::mkostemps(path.data(), 3, O_CLOEXEC));
        if (!fd) {
            why = folder + ": " + os_error_text(errno);
            continue;
        }
        bool named = true;
        auto remove_name = [&] {
            if (named) ::unlink(path.c_str());
            named = false;
        };
        if (auto w = write_all(fd.get(), bytes); !w) {
            remove_name();
            why = path + ": " + w.error();
            continue;
        }
        if (options.afterPrivateWrite) options.afterPrivateWrite(path);
        std::string loadPath = "/proc/self/fd/" + std::to_string(fd.get());
        if (::access(loadPath.c_str(), R_OK) == 0) {
            remove_name();
        } else {
            loadPath = path;
        }
        auto found = digest_of_file(fd.get());
        if (!found || *found != digest_of(bytes)) {
            remove_name();
            mismatch = true;
            return fail(what + " could not be loaded: its private copy " + path + " does not match the module");
        }
        void* handle = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        remove_name();
        if (handle) return handle;
        why = path + ": " + dl_error();
    }
    return fail(why);
}

}  // namespace

std::vector<std::string> module_private_folders() {
    std::vector<std::string> out;
    auto absolute = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v && v[0] == '/' ? v : "";
    };
    if (auto runtime = absolute("XDG_RUNTIME_DIR"); !runtime.empty()) out.push_back(runtime + "/tarn-wick");
    if (auto cache = absolute("XDG_CACHE_HOME"); !cache.empty()) {
        out.push_back(cache + "/tarn-wick");
    } else if (auto home = absolute("HOME"); !home.empty()) {
        out.push_back(home + "/.cache/tarn-wick");
    }
    return out;
}

Result<void*> load_module_bytes(std::string_view bytes, const std::string& what, const ModuleFileOptions& options) {
    auto create = options.createMemoryFile ? options.createMemoryFile : &::memfd_create;
    // Unexecutable and sealed: mapping it to run needs no execute bit, and a kernel that refuses
    // executable memory files (vm.memfd_noexec=2) answers the executable kind with EACCES.
    UniqueFd fd(create("tarnwick-module", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_NOEXEC_SEAL));
    if (!fd && errno == EINVAL) fd = UniqueFd(create("tarnwick-module", MFD_CLOEXEC | MFD_ALLOW_SEALING));  // older kernels
    if (!fd) {
        const std::string refused = os_error_text(errno);
        bool mismatch = false;
        auto handle = load_from_private_file(bytes, what, options, mismatch);
        if (handle || mismatch) return handle;
        return fail(what + " could not be written: memory files are refused (" + refused + ") and no private copy could be made (" +
                    handle.error() + ")");
    }
    if (auto w = write_all(fd.get(), bytes); !w) return fail(what + " could not be written: " + w.error());
    // Nothing may change the code between here and the loader's mapping of it.
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return fail(what + " could not be sealed: " + os_error_text(errno));
    return open_module("/proc/self/fd/" + std::to_string(fd.get()), what);
}

}  // namespace tw
