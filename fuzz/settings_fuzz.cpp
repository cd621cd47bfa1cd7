// Any bytes as a settings file: never a crash; a record that reads is stored and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto s = tw::settings_from_text(std::string(reinterpret_cast<const char*>(data), size));
    if (!s) return 0;
    auto again = tw::settings_from_text(tw::settings_text(*s));
    if (!again || !(*again == *s)) std::abort();
    return 0;
}
