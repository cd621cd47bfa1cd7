// Any bytes as the development server's accounts.json: the store starts (setting aside what it
// cannot read), answers, and what it writes back reads again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "devserver/accounts.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = fs::temp_directory_path() / ("tw-devserver-state-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "accounts.json").string();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    auto set_aside = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().starts_with("accounts.json.broken-");
        return n;
    };
    devserver::AccountOptions opts{file, 1000, {"admin"}, [] { return int64_t(1'765'000'000'000); }};
    std::string session;
    {
        devserver::AccountStore store(opts);
        (void)store.account_for_session("token");
        (void)store.twofa_status(1001);
        // A change writes the file whole; the next start must read it back with the change.
        auto a = store.discord_sign_in("42", "Fuzz", "");
        if (a.status != 200) std::abort();
        session = a.body["session"];
    }
    int before = set_aside();
    devserver::AccountStore again(opts);
    if (set_aside() != before || !again.account_for_session(session)) std::abort();
    return 0;
}
