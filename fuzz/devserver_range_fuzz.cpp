// Any Range header against any file size: the answer is the whole file, a range inside the
// file, or unsatisfiable only when the range starts at or after its end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devserver/file_serving.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks a file size: small ones, where the edges are, or huge ones.
    uint64_t sizes[] = {0, 1, 2, 10, 100, 4096, 1ULL << 32, UINT64_MAX / 2, UINT64_MAX};
    uint64_t file_size = sizes[data[0] % (sizeof sizes / sizeof sizes[0])];
    std::string header(reinterpret_cast<const char*>(data + 1), size - 1);
    devserver::ByteRange r{7, 7};
    switch (devserver::parse_range(header, file_size, r)) {
        case devserver::RangeOutcome::Whole:
            break;
        case devserver::RangeOutcome::Partial:
            if (file_size == 0 || r.first > r.last || r.last >= file_size) std::abort();
            break;
        case devserver::RangeOutcome::Unsatisfiable:
            // Only a header that asks for bytes at all can be unsatisfiable.
            if (header.rfind("bytes=", 0) != 0) std::abort();
            break;
    }
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    if (devserver::safe_file_name(name) && (name[0] == '.' || name.find('/') != std::string::npos || name.find('\0') != std::string::npos))
        std::abort();
    return 0;
}
