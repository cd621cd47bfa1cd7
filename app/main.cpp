// The launcher's one start-up path: the command table, then the App, then the window or the
// headless mode on the same App and table.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/headless.h"
#include "app/launch_args.h"
#include "app/wiring.h"
#include "core/app.h"
#include "shell/shell.h"

namespace {

int usage(const std::string& why) {
    std::cerr << "tarnwick-launcher: " << why << "\n"
              << "usage: tarnwick-launcher [--automation] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --invoke NAME [JSON] [--follow] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --commands\n";
    return 2;
}

// Tasks may still run (a sign-in waiting for its redirect, the watcher of a game that keeps
// running); leave without tearing down the state they use.
[[noreturn]] void leave(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    auto args = tw::parse_launch_args(argc, argv);
    if (!args) return usage(args.error());

    tw::CommandRouter router;
    if (auto s = tw::install_all_commands(router); !s) {
        std::cerr << s.error() << "\n";
        return 1;
    }
    if (args->commands) return tw::print_command_table(router);

    auto built = tw::build_app(tw::process_inputs(argc, argv));
    if (!built) {
        std::cerr << built.error() << "\n";
        return 1;
    }
    tw::App& app = **built;
    tw::attach_subsystems(app);

    if (args->invoke) leave(tw::run_invoke(app, router, {*args->invoke, args->invokeArgs, args->follow}));
    leave(tw::run_shell(app, router, tw::ShellOptions{args->automation}));
}
