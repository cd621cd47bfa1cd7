// The real binary: the command line, the first line of output, and a clean stop.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devserver/tests/fixture.h"

namespace devserver::testing {
namespace {

// Runs the built server as a child process and checks what a caller sees of it: its first output
// line, its answers and its exit code. spawn() forks and gives back the child's pid with the read
// end of a pipe on its standard output, and wait_exit() reaps the child. A test has to wait for
// each child and close its stream itself.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child spawn(std::vector<std::string> args) {
    int fds[2];
    // Without a pipe the result keeps pid -1 and a null stream, so callers check pid before using
    // out.
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // These pointers refer into bin and args, which have to stay alive and unchanged until
        // execv replaces the process.
        std::vector<char*> argv;
        std::string bin = DEVSERVER_BINARY;
        argv.push_back(bin.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 cannot be mistaken for the usage error code 2.
        _exit(127);
    }
    // While the parent held a write end, reading the pipe would never reach end of file.
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives -1, so the 0 expected after SIGTERM means that the server caught it
    // and exited by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, PrintsBaseThenServesAndStopsOnSigterm) {
    std::string dir = make_temp_dir();
    // Port 0 lets the system pick a free port, which is then known only from the printed line.
    Child c = spawn({"--port", "0", "--data", dir + "/data", "--quiet"});
    ASSERT_GT(c.pid, 0);
    char line[256] = {};
    ASSERT_TRUE(fgets(line, sizeof line, c.out));
    std::string base(line);
    ASSERT_TRUE(base.ends_with("\n"));
    base.pop_back();
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:")) << base;

    httplib::Client cli(base);
    auto r = cli.Get("/updates/version.properties");
    ASSERT_TRUE(r) << "accepts requests once the line is printed";
    EXPECT_EQ(r->status, 200);
    // Regression: without --client-jar it served a placeholder that cannot play.
    auto jar = cli.Get("/updates/files/dudadod-client.jar");
    ASSERT_TRUE(jar);
    std::ifstream demo(DEMO_CLIENT_JAR, std::ios::binary);
    EXPECT_TRUE(jar->body == std::string(std::istreambuf_iterator<char>(demo), {})) << "not the demo client of the build";

    kill(c.pid, SIGTERM);
    EXPECT_EQ(wait_exit(c.pid), 0);
    fclose(c.out);
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, UsageErrorsExitTwo) {
    // In turn: no port, no data folder, a port above 65535, and an unknown flag.
    for (std::vector<std::string> args : {std::vector<std::string>{"--data", "/tmp/x"},
                                          {"--port", "0"},
                                          {"--port", "70000", "--data", "/tmp/x"},
                                          {"--port", "0", "--data", "/tmp/x", "--bogus"}}) {
        Child c = spawn(args);
        EXPECT_EQ(wait_exit(c.pid), 2) << args.back();
        fclose(c.out);
    }
}

}  // namespace
}  // namespace devserver::testing
