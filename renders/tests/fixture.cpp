/*
 * Builds the surroundings the render tests run in. Render folders and archives are written as real
 * files, and Python's zipfile serves as a second opinion on the ZIP code, exchanging data with the
 * tests through JSON and scratch files. The loopback server records a request before answering it,
 * so a test that has its response can already find the request. RenderHome gives each test its own
 * folder, and start puts a new App on that folder.
 */
#include "renders/tests/fixture.h"

#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "account/session.h"
#include "core/text.h"

namespace tw::test {

namespace {

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so both halves are valid indexes: 0xe7
    // gives "e7".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Reads two digits at a time and ignores a single one left over; a pair that does not start with a
// hex digit makes stoi throw.
std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Only makes up a name. The process id keeps parallel test programs apart, and the counter keeps
// calls within one program apart.
fs::path scratch_file(const std::string& suffix) {
    static int n = 0;
    return fs::temp_directory_path() / ("tw-renders-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + suffix);
}

}  // namespace

std::string png_bytes() {
    return unhex(
        "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
        "0000000d49444154789c6360f8cfc0f01f0005000201a0d9a0f80000000049454e44ae426082");
}

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed before the function returns.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_text(const fs::path& p) { return read_file(p.string()).value_or("<missing>"); }

// Members of extra replace those of the same name, but the number of pictures written follows the
// frames argument. Rewriting a folder leaves surplus old frames in place. dump() puts no spaces in
// the text, which matters to plain-text marker checks.
void write_render(const fs::path& folder, const std::string& name, uint64_t time, uint64_t frames, const json& extra) {
    json info = {{"name", name}, {"time", time}, {"frames", frames}};
    for (const auto& [k, v] : extra.items()) info[k] = v;
    write_file(folder / "info.json", info.dump());
    for (uint64_t i = 0; i < frames; ++i) write_file(folder / ((i < 10 ? "0" : "") + std::to_string(i) + ".png"), png_bytes());
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

std::string run_output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose returns the wait status, which is 0 only for a normal exit with code 0. Standard
    // error is not captured.
    int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

// Data travels as hex because JSON text cannot carry arbitrary bytes. The script sits in single
// quotes for the shell and so must contain none, and the scratch paths are unquoted and must hold
// no spaces.
std::string python_zip(const std::vector<ZipEntry>& entries) {
    json spec = json::array();
    for (const auto& e : entries) spec.push_back({{"name", e.name}, {"data", hex(e.data)}, {"deflate", e.deflate}});
    fs::path specFile = scratch_file(".json"), zipFile = scratch_file(".zip");
    write_file(specFile, spec.dump());
    run_output("/usr/bin/python3 -c '\n"
               "import json, sys, zipfile\n"
               "spec = json.load(open(sys.argv[1]))\n"
               "with zipfile.ZipFile(sys.argv[2], \"w\") as z:\n"
               "    for e in spec:\n"
               "        info = zipfile.ZipInfo(e[\"name\"], (2020, 5, 6, 7, 8, 10))\n"
               "        info.compress_type = zipfile.ZIP_DEFLATED if e[\"deflate\"] else zipfile.ZIP_STORED\n"
               "        z.writestr(info, bytes.fromhex(e[\"data\"]))\n"
               "' " + specFile.string() + " " + zipFile.string());
    std::string bytes = read_text(zipFile);
    fs::remove(specFile);
    fs::remove(zipFile);
    return bytes;
}

json python_read_zip(const std::string& archive) {
    fs::path zipFile = scratch_file(".zip");
    write_file(zipFile, archive);
    std::string out = run_output("/usr/bin/python3 -c '\n"
                                 "import json, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "entries = [{\"name\": i.filename, \"method\": i.compress_type,\n"
                                 "            \"mode\": oct(i.external_attr >> 16), \"system\": i.create_system,\n"
                                 "            \"time\": list(i.date_time), \"extra\": i.extra.hex(),\n"
                                 "            \"data\": z.read(i).hex()} for i in z.infolist()]\n"
                                 "print(json.dumps({\"entries\": entries, \"bad\": z.testzip()}))\n"
                                 "' " + zipFile.string());
    fs::remove(zipFile);
    json j = json::parse(out);
    // Turns the hex back into raw bytes. Data that is not UTF-8 is fine to compare, but dumping
    // the result would then throw.
    for (auto& e : j["entries"]) e["data"] = unhex(e["data"].get<std::string>());
    return j;
}

LoopServer::LoopServer() {
    auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_.http().Get(".*", h);
    server_.http().Post(".*", h);
    server_.start();
}

void LoopServer::set_answer(std::function<Answer(const Recorded&)> answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
}

std::vector<Recorded> LoopServer::requests() {
    std::lock_guard lock(mu_);
    return requests_;
}

void LoopServer::handle(const httplib::Request& req, httplib::Response& res) {
    Recorded r{req.method, req.path, req.get_param_value("since"), req.get_header_value("Authorization"),
               req.get_header_value("Content-Type"), req.has_header("Authorization"), req.body};
    // The function is copied under the lock and called outside it, so an answer may itself use
    // requests() or set_answer() without a deadlock.
    std::function<Answer(const Recorded&)> answer;
    {
        std::lock_guard lock(mu_);
        requests_.push_back(r);
        answer = answer_;
    }
    Answer a = answer ? answer(r) : Answer{404, {}, ""};
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    if (!a.body.empty()) res.set_content(a.body, "application/zip");
}

void RenderHome::SetUp() {
    root = fs::temp_directory_path() / ("tw-renders-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id and test name may have left.
    fs::remove_all(root);
    fs::create_directories(root / "user");
    start("http://127.0.0.1:9");
}

void RenderHome::TearDown() {
    // The App goes before the folder it works on.
    app.reset();
    fs::remove_all(root);
}

// The empty getenv keeps the machine's own environment out of the test. The new App is built
// before the old one is replaced, and a failed build ends only this function, leaving app as it
// was.
void RenderHome::start(const std::string& apiBase) {
    apiBase_ = apiBase;
    StartupInputs in;
    in.args = {"tarnwick-launcher", "-Dtarnwick.home=" + home().string(), "-Dtarnwick.api=" + apiBase};
    in.getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    in.userHome = (root / "user").string();
    auto built = build_app(in);
    ASSERT_TRUE(built) << built.error();
    app = std::move(*built);
    load_session(*app);
}

// Changes the current App's session in memory, so call it after start, which replaces the App.
void RenderHome::sign_in(const std::string& token) {
    auto& st = session_state(*app);
    std::lock_guard lock(st.mu);
    st.map["session"] = token;
}

}  // namespace tw::test
