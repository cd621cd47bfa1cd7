// Any bytes as a server's render archive: unpacking never crashes, and whatever it writes
// carries an accepted name, directly in the staging folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "renders/render_zip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = fs::temp_directory_path() / ("tw-render-zip-fuzz-" + std::to_string(::getpid()));
    const fs::path stage = root / "stage";
    fs::remove_all(root);
    fs::create_directories(stage);
    (void)tw::unpack_accepted(std::string_view(reinterpret_cast<const char*>(data), size), stage.string());
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().parent_path() == stage && e.path() != stage && tw::accepted_entry_name(e.path().filename().string()) &&
            e.is_regular_file())
            continue;
        if (e.path() == stage) continue;
        std::abort();
    }
    return 0;
}
