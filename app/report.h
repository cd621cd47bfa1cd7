// The support report of `tarnwick-launcher --report`: what a player sends to support when the
// launcher misbehaves. It holds the launcher's version, the resolved configuration (paths and
// addresses only), what is installed, the end of client.log and the machine's WebKitGTK, and
// never the session, a password or another secret.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"

namespace tw {

// The report for this start's configuration. Reads the home folder and changes nothing in it.
std::string support_report(const StartupInputs& in);

// One line of the game client's log with what looks like a credential hidden; `secrets` are
// values known to be secret (the session's, the trust store password), hidden wherever they
// occur.
std::string redact_log_line(std::string line, const std::vector<std::string>& secrets);

// Prints the report on standard output; returns the exit status.
int run_report(int argc, char** argv);

}  // namespace tw
