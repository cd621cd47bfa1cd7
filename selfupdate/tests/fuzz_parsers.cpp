// libFuzzer target for what the self-updater reads from outside: the feed document, its dates
// and versions, minisign signature files and update archives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "selfupdate/archive.h"
#include "selfupdate/feed.h"
#include "selfupdate/minisign.h"
#include "selfupdate/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    (void)tw::read_feed(input, "2.0.34", "linux-x86_64");
    (void)tw::format_feed_date(input);
    if (auto v = tw::parse_semver(input)) (void)tw::compare_semver(*v, *v);
    (void)tw::parse_minisign_key(input);
    tw::MinisignKey key{};
    (void)tw::verify_minisign("archive", input, key);
    if (auto decoded = tw::base64_decode(input)) (void)tw::verify_minisign(*decoded, input, key);
    (void)tw::extract_from_zip(input, "tarnwick-launcher");
    return 0;
}
