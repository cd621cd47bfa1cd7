// The launcher's one start-up path: the command table, then the App, then the window or the
// headless mode on the same App and table.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/headless.h"
#include "app/launch_args.h"
#include "app/report.h"
#include "app/wiring.h"
#include "core/app.h"
#include "shell/shell.h"

namespace {

// A standard descriptor left closed by whoever started us would go to the next file opened
// (client.log as descriptor 0, say), and a child's set-up, which puts /dev/null on 0, would then
// take that file from the child's output. Run before the executable's own static set-up, so
// that nothing of ours opens a file first.
__attribute__((constructor(101))) void fill_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor, which is this one: the ones below it are open by now.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

int usage(const std::string& why) {
    std::cerr << "tarnwick-launcher: " << why << "\n"
              << "usage: tarnwick-launcher [--automation] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --invoke NAME [JSON] [--follow] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --commands\n"
              << "       tarnwick-launcher --report [-Dtarnwick.KEY=VALUE ...]\n";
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
    if (args->report) return tw::run_report(argc, argv);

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
