#include <iostream>
#include <string>

#include "app/headless.h"
#include "app/launch_args.h"
#include "app/report.h"
#include "app/wiring.h"
#include "shell/shell.h"

namespace {

int usage(const std::string& why) {
    std::cerr << "tarnwick-launcher: " << why << "\n"
              << "usage: tarnwick-launcher [--automation] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --invoke NAME [JSON] [--follow] [-Dtarnwick.KEY=VALUE ...]\n"
              << "       tarnwick-launcher --report [-Dtarnwick.KEY=VALUE ...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    auto args = tw::parse_launch_args(argc, argv);
    if (!args) return usage(args.error());
    if (args->report) return tw::run_report(argc, argv);
    if (args->invoke) {
        tw::InvokeOptions invoke{*args->invoke, args->invokeArgs, args->follow};
        return tw::run_invoke(argc, argv, invoke);
    }
    tw::run_window_mode(argc, argv, tw::ShellOptions{args->automation}, tw::install_all_commands);
}
