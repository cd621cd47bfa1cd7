#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/headless.h"

namespace {

bool is_config_arg(const std::string& a) {
    return a.rfind("-Dtarnwick.", 0) == 0 || a.rfind("--tarnwick.", 0) == 0;
}

int usage(const std::string& why) {
    std::cerr << "tarnwick-launcher: " << why << "\n"
              << "usage: tarnwick-launcher [--automation] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --invoke NAME [JSON] [--follow] [-Dtarnwick.KEY=VALUE ...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<tw::InvokeOptions> invoke;
    bool automation = false;
    bool argsTaken = false;
    bool follow = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (is_config_arg(a)) continue;
        if (a == "--invoke") {
            if (invoke) return usage("--invoke given twice");
            if (i + 1 >= argc) return usage("--invoke needs a command name");
            invoke = tw::InvokeOptions{argv[++i]};
        } else if (a == "--follow") {
            follow = true;
        } else if (a == "--automation") {
            automation = true;
        } else if (invoke && !argsTaken && !a.empty() && a[0] != '-') {
            invoke->argsJson = a;
            argsTaken = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option " + a);
        }
    }
    if (follow && !invoke) return usage("--follow belongs to --invoke");
    if (invoke) {
        invoke->follow = follow;
        return tw::run_invoke(argc, argv, *invoke);
    }
    (void)automation;
    // Until the window lands, a plain start shows what it resolved.
    return tw::run_invoke(argc, argv, tw::InvokeOptions{"app_info"});
}
