/*
 * Reads argv once into a LaunchArgs, passing over configuration arguments, and then applies the
 * rules that depend on the whole list. An unknown option is only remembered during the loop,
 * because it is an error solely with --invoke, which may come later in argv.
 */
#include "app/launch_args.h"

#include <nlohmann/json.hpp>

namespace tw {

namespace {

bool is_config_arg(const std::string& a) {
    return a.rfind("-Dtarnwick.", 0) == 0 || a.rfind("--tarnwick.", 0) == 0;
}

bool is_json(const std::string& text) {
    try {
        auto parsed = nlohmann::json::parse(text);
        return !parsed.is_discarded();
    } catch (const nlohmann::json::exception&) {  // also number overflow
        return false;
    }
}

}  // namespace

Result<LaunchArgs> parse_launch_args(int argc, const char* const* argv) {
    LaunchArgs out;
    bool argsTaken = false;
    std::optional<std::string> unknown;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (is_config_arg(a)) continue;
        if (a == "--invoke") {
            if (out.invoke) return fail("--invoke given twice");
            if (i + 1 >= argc) return fail("--invoke needs a command name");
            out.invoke = argv[++i];
        } else if (a == "--follow") {
            out.follow = true;
        } else if (a == "--automation") {
            out.automation = true;
        } else if (a == "--commands") {
            out.commands = true;
        } else if (out.invoke && !argsTaken && !a.empty() && a[0] != '-') {
            // Only the first plain word after the command name becomes the JSON text; later ones
            // fall through and are ignored. The flag is needed because invokeArgs already holds
            // "{}" and so cannot show whether a word was taken.
            out.invokeArgs = a;
            argsTaken = true;
        } else if (!a.empty() && a[0] == '-' && !unknown) {
            unknown = a;
        }
        // Other plain words (a file manager's or desktop entry's extras) are ignored.
    }
    if (out.follow && !out.invoke) return fail("--follow belongs to --invoke");
    if (out.invoke) {
        if (unknown) return fail("unknown option " + *unknown);
        // With no argument word this checks the default "{}", which passes.
        if (!is_json(out.invokeArgs)) return fail("the arguments of --invoke are not valid JSON");
    }
    return out;
}

}  // namespace tw
