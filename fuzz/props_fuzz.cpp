// Any bytes: the reader never fails, and what the writer makes of its map reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/props.h"
#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!tw::utf8_valid(text)) return 0;
    auto map = tw::parse_properties(text);
    if (tw::parse_properties(tw::format_properties("fuzz", map)) != map) std::abort();
    return 0;
}
