// The SHA-256 of a file, read in 8192-byte blocks.
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "core/file_io.h"
#include "core/text.h"
#include "install/download.h"

namespace tw {

Result<std::string> sha256_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is read before another call can change it.
    if (fd < 0) return fail(os_error_text(errno));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        return fail("SHA-256 is not available.");
    }
    unsigned char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal that interrupts the read has delivered no bytes, so the same read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // A folder passes the read-only open and fails here, at its first read.
        if (n < 0) {
            // close may overwrite errno, so the read's code is kept before it.
            int err = errno;
            ::close(fd);
            return fail(os_error_text(err));
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    // len is 32 for SHA-256, less than md holds, so just those bytes become the 64 digits.
    return hex_encode(md, len);
}

}  // namespace tw
