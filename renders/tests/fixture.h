// What the render tests share: a temporary launcher home with its App, render folders with
// real PNG frames, ZIP archives made and read by Python's zipfile, and a loopback HTTP server
// that records what it was sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/testing/loopback_server.h"

namespace tw::test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A 1 by 1 PNG picture.
std::string png_bytes();

void write_file(const fs::path& p, const std::string& bytes);
std::string read_text(const fs::path& p);  // "<missing>" when unreadable

// A render folder: info.json with `name`, `time` and `frames` (plus `extra` members), and the
// frames 00.png onward.
void write_render(const fs::path& folder, const std::string& name, uint64_t time, uint64_t frames = 1,
                  const json& extra = json::object());

// Names of the entries of `dir` in the order the system lists them.
std::vector<std::string> listing(const fs::path& dir);

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
};
// An archive written by Python's zipfile; a name ending in "/" is a folder entry.
std::string python_zip(const std::vector<ZipEntry>& entries);

// What Python's zipfile reads from an archive: per entry name, compress_type, mode (the high
// half of external_attr), create_system, date_time, extra (hex) and the data as text; plus `bad`, the
// result of testzip().
json python_read_zip(const std::string& archive);

// Runs a program, returning its standard output (and failing the test on a non-zero exit).
std::string run_output(const std::string& command);

struct Recorded {
    std::string method;
    std::string path;
    std::string since;  // the query's `since`, empty when absent
    std::string authorization;
    std::string contentType;
    bool hasAuthorization = false;
    std::string body;
};

struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// A real HTTP server on 127.0.0.1 with a free port, answering every GET and POST through
// `answer` (default: 404) and recording each request.
class LoopServer {
public:
    LoopServer();
    std::string base() { return server_.base(); }
    void set_answer(std::function<Answer(const Recorded&)> answer);
    std::vector<Recorded> requests();

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    LoopbackServer server_;
    std::mutex mu_;  // guards answer_ and requests_
    std::function<Answer(const Recorded&)> answer_;
    std::vector<Recorded> requests_;
};

// A fresh launcher home in a temporary folder and an App built on it, as one run of the
// launcher; `restart` builds a new App on the same home, as the next run.
class RenderHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void start(const std::string& apiBase);
    void restart() { start(apiBase_); }

    fs::path home() const { return root / "home"; }
    fs::path items() const { return home() / "items"; }
    fs::path renders() const { return home() / "renders"; }
    fs::path defaults() const { return home() / "defaults"; }
    void sign_in(const std::string& token);

    fs::path root;
    std::unique_ptr<App> app;

private:
    std::string apiBase_;
};

}  // namespace tw::test
