// Fuzz target for the two readers of untrusted archive data that are ours: the central
// directory name reader and the entry-name containment check.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "install/extract_paths.h"

namespace {

// A normalised relative path: no leading "/", no empty, "." or ".." component.
bool normalised(const std::string& p) {
    if (p.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t end = p.find('/', start);
        std::string part = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = ::memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        for (const auto& name : tw::install_detail::central_directory_names(fd)) {
            if (!name) continue;
            auto path = tw::install_detail::contained_path(*name);
            if (path && !normalised(*path)) __builtin_trap();
        }
    }
    ::close(fd);
    return 0;
}
