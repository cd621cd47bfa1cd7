// Test support shared by every suite: runs a program with a given environment and captures its output, for tests that drive the
// real executables.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tw::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env);

}  // namespace tw::test
