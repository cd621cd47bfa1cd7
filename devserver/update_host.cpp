/*
 * Serves update manifests, client and runtime downloads, and the launcher feed. prepare() fixes
 * the file paths that manifest() and serve_update_file() read, so it has to succeed before
 * requests are answered; install() binds the handlers to their addresses. Manifest and feed are
 * put together on each request, and a file placed in the data folder replaces the generated text.
 * Digests are cached and checked against the file's size and time, so a replaced jar is noticed
 * while the server runs. Downloads pass through serve_file together with a fault taken from the
 * shared test switches.
 */
#include "devserver/update_host.h"

#include <sys/stat.h>
#include <openssl/evp.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <filesystem>
#include <fstream>

#include "devserver/crypto.h"
#include "devserver/file_serving.h"

namespace devserver {

namespace fs = std::filesystem;

namespace {

// The manifest gives each of these platforms its own runtime keys, all pointing at the same
// archive.
const char* kPlatforms[] = {"macos-x86_64", "linux-x86_64"};

// ok tells an empty file from one that cannot be opened: both return "", but manifest() serves the
// first as it is and generates a text for the second.
std::string read_whole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    return ok ? std::string((std::istreambuf_iterator<char>(in)), {}) : std::string();
}

// Gives the digest in lower-case hex, or "" when the file cannot be opened.
std::string file_sha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    // Streams through OpenSSL so that a runtime archive is never held whole in memory.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::string buf(1 << 16, '\0');
    // The last read falls short and ends the loop, but gcount() still counts its bytes: a file of
    // 100,000 bytes is hashed as 65,536 and then 34,464. An empty file hashes zero bytes and still
    // gets a digest.
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        EVP_DigestUpdate(ctx.get(), buf.data(), size_t(in.gcount()));
    }
    unsigned char md[32];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

}  // namespace

// Replaces whatever is at path. The entries are only queued while the loop runs; zip_close writes
// the archive.
tw::Status write_placeholder_jar(const std::string& path, const std::string& version) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return tw::fail("Cannot create " + path + ".");
    std::string manifest = "Manifest-Version: 1.0\r\nImplementation-Title: dudadod-client placeholder\r\n"
                           "Implementation-Version: " + version + "\r\n\r\n";
    // Filler of a few hundred KiB, stored uncompressed, so that ranges and resumed downloads
    // have something to cut. Deterministic per version so the digest is stable.
    std::string filler;
    // Each block is the hash of the one before it, starting from the version, so a new version
    // changes all the filler. With 32-byte blocks, 384 KiB takes 12,288 rounds.
    std::string block = sha256_raw("dudadod-client " + version);
    while (filler.size() < 384 * 1024) {
        filler += block;
        block = sha256_raw(block);
    }
    std::string readme = "Placeholder for the game client, version " + version +
                         ". Give tarnwick-devserver --client-jar to serve the real one.\n";
    struct Entry {
        const char* name;
        const std::string* data;
    } entries[] = {{"META-INF/MANIFEST.MF", &manifest}, {"README.txt", &readme}, {"filler.bin", &filler}};
    for (const auto& e : entries) {
        // The final 0 leaves the buffers with their owners, so manifest, readme and filler have to
        // live until zip_close has read them.
        zip_source_t* src = zip_source_buffer(za, e.data->data(), e.data->size(), 0);
        zip_int64_t idx = src ? zip_file_add(za, e.name, src, ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            if (src) zip_source_free(src);
            zip_discard(za);
            return tw::fail("Cannot write " + path + ".");
        }
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        // A fixed time, because entry times are part of the archive's bytes: the current time
        // would change the digest on every start.
        zip_file_set_mtime(za, zip_uint64_t(idx), 315532800 + 86400, 0);
    }
    // A failed close leaves the handle open, so it is discarded to release it.
    if (zip_close(za) != 0) {
        zip_discard(za);
        return tw::fail("Cannot write " + path + ".");
    }
    return {};
}

// opts and switches are kept as references and must outlive this object. base is a function,
// called when an address is needed instead of being read here.
UpdateHost::UpdateHost(const DevServerOptions& opts, std::function<std::string()> base, TestSwitches& switches)
    : opts_(opts), base_(std::move(base)), switches_(switches) {
    updates_dir_ = (fs::path(opts.data) / "updates").string();
    feed_dir_ = (fs::path(opts.data) / "downloads" / "launcher").string();
}

// For the client jar the order is the option, then a jar placed in the updates folder, then a
// generated placeholder. A path given in the options that does not exist is an error and does not
// fall through to the next choice.
tw::Status UpdateHost::prepare() {
    std::error_code ec;
    fs::create_directories(updates_dir_, ec);
    if (!opts_.client_jar.empty()) {
        if (!fs::is_regular_file(opts_.client_jar)) return tw::fail("No client jar at " + opts_.client_jar + ".");
        client_jar_ = opts_.client_jar;
    } else if (fs::is_regular_file(fs::path(updates_dir_) / "dudadod-client.jar")) {
        client_jar_ = (fs::path(updates_dir_) / "dudadod-client.jar").string();
    } else {
        // The placeholder has its own subfolder. In the updates folder itself, the next start
        // would take it for a placed jar and keep its old version.
        client_jar_ = (fs::path(updates_dir_) / "generated" / "dudadod-client.jar").string();
        fs::create_directories(fs::path(client_jar_).parent_path(), ec);
        if (auto st = write_placeholder_jar(client_jar_, opts_.client_version); !st) return st;
    }
    // Without a beta jar, the beta channel offers the stable jar under the beta name and version.
    beta_jar_ = opts_.beta_client_jar.empty() ? client_jar_ : opts_.beta_client_jar;
    if (!fs::is_regular_file(beta_jar_)) return tw::fail("No beta client jar at " + beta_jar_ + ".");
    if (!opts_.runtime_zip.empty()) {
        if (!fs::is_regular_file(opts_.runtime_zip)) return tw::fail("No runtime archive at " + opts_.runtime_zip + ".");
        runtime_zip_ = opts_.runtime_zip;
    } else if (fs::is_regular_file(fs::path(updates_dir_) / "runtime.zip")) {
        runtime_zip_ = (fs::path(updates_dir_) / "runtime.zip").string();
    }
    return {};
}

// A cached digest counts only while size and modification time both match. A file that cannot be
// examined gives "", and nothing is cached for it.
std::string UpdateHost::digest(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard lock(digest_mu_);
        auto it = digests_.find(path);
        if (it != digests_.end() && it->second.size == uint64_t(st.st_size) && it->second.mtime_ns == mtime)
            return it->second.sha256;
    }
    // Hashing runs without the lock, so a large archive does not hold up lookups of other files.
    // Two requests may hash the same file at once; the later one then overwrites the entry.
    std::string sha = file_sha256(path);
    std::lock_guard lock(digest_mu_);
    // Size and time were taken before hashing. If the file changes in the meantime, its new time
    // no longer matches this entry and the next call hashes it again.
    digests_[path] = {uint64_t(st.st_size), mtime, sha};
    return sha;
}

std::string UpdateHost::manifest(bool beta) {
    // A manifest placed in the data folder wins: tests use it to serve odd or broken files.
    bool ok = false;
    std::string custom = read_whole((fs::path(updates_dir_) / (beta ? "version-beta.properties" : "version.properties")).string(), ok);
    if (ok) return custom;

    std::string base = base_();
    // Without a beta version of its own, "1.0.0" becomes "1.0.0-beta".
    std::string version = beta ? (opts_.beta_version.empty() ? opts_.client_version + "-beta" : opts_.beta_version)
                               : opts_.client_version;
    std::string jar = beta ? beta_jar_ : client_jar_;
    // Plain key=value lines: nothing here needs escaping, and the page's own small reader
    // does not undo escapes.
    std::string text = "# Tarn-Wick development update host\n";
    text += "version=" + version + "\n";
    // These are public names, not names on disk. serve_update_file() maps them back to the chosen
    // paths, so both places must change together.
    text += "url=" + base + "/updates/files/" + (beta ? "dudadod-client-beta.jar" : "dudadod-client.jar") + "\n";
    text += "sha256=" + digest(jar) + "\n";
    text += "changelog=Development build " + version + " served by tarnwick-devserver.\n";
    if (!runtime_zip_.empty()) {
        std::string sha = digest(runtime_zip_);
        text += "runtime.version=" + opts_.runtime_version + "\n";
        for (const char* p : kPlatforms) {
            text += std::string("runtime.") + p + ".url=" + base + "/updates/files/runtime-" + opts_.runtime_version + ".zip\n";
            text += std::string("runtime.") + p + ".sha256=" + sha + "\n";
        }
    }
    return text;
}

void UpdateHost::serve_manifest(const Request& req, Response& res, bool beta) {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(manifest(beta), "text/plain; charset=utf-8");
    (void)req;
}

// The published names are tried first and may lead anywhere on disk. Other names are looked up in
// updates/files, and only if safe_file_name accepts them; a refused name leaves path empty and
// gets the 404.
void UpdateHost::serve_update_file(const Request& req, Response& res) {
    std::string name = req.matches[1];
    std::string path;
    if (name == "dudadod-client.jar") path = client_jar_;
    else if (name == "dudadod-client-beta.jar") path = beta_jar_;
    else if (!runtime_zip_.empty() && name == "runtime-" + opts_.runtime_version + ".zip") path = runtime_zip_;
    else if (safe_file_name(name)) path = (fs::path(updates_dir_) / "files" / name).string();
    if (path.empty()) return reply_error(res, 404, "missing");
    std::string type = name.ends_with(".jar")   ? "application/java-archive"
                       : name.ends_with(".zip") ? "application/zip"
                                                : "application/octet-stream";
    // The fault is taken only once the name has led to a path, so a name refused above does not
    // use one up.
    serve_file(req, res, path, type, switches_.take_fault(route_path(req)));
}

void UpdateHost::serve_feed(const Request& req, Response& res) {
    (void)req;
    res.set_header("Cache-Control", "no-cache");
    bool ok = false;
    std::string text = read_whole((fs::path(feed_dir_) / "latest.json").string(), ok);
    // ordered_json keeps the keys in the order of the placed file.
    nlohmann::ordered_json feed;
    if (ok) {
        // With exceptions turned off, text that does not parse gives a discarded value instead of
        // throwing.
        feed = nlohmann::ordered_json::parse(text, nullptr, false);
        if (feed.is_discarded()) {
            // Served as it is: a broken feed is what such a test wants to see.
            res.set_content(text, "application/json");
            return;
        }
        // Addresses written as paths ("/downloads/launcher/x.tar.gz") point at this server.
        auto absolutise = [&](nlohmann::ordered_json& entry) {
            // Only an address that begins with "/" gets the base in front; a full address stays as
            // written. Entries of another shape are passed on unchanged.
            if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
                std::string url = entry["url"];
                if (url.starts_with("/")) entry["url"] = base_() + url;
            }
        };
        absolutise(feed);
        // contains() is false for anything but an object, so a feed that is valid JSON but, say, a
        // list passes through.
        if (feed.contains("platforms") && feed["platforms"].is_object())
            for (auto& [key, entry] : feed["platforms"].items()) absolutise(entry);
    } else {
        // No release placed: offer the launcher's own version, which means "up to date".
        auto now = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(now);
        char date[32];
        // gmtime gives UTC, which the Z at the end of the format promises.
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
        feed = {{"version", opts_.launcher_version},
                {"notes", "No newer launcher on this development server."},
                {"pub_date", date},
                {"platforms", nlohmann::ordered_json::object()}};
    }
    res.set_content(feed.dump(), "application/json");
}

void UpdateHost::serve_feed_file(const Request& req, Response& res) {
    std::string name = req.matches[1];
    // latest.json is left to serve_feed(), which fills in the addresses; from here it would go out
    // raw.
    if (!safe_file_name(name) || name == "latest.json") return reply_error(res, 404, "missing");
    serve_file(req, res, (fs::path(feed_dir_) / name).string(), "application/octet-stream",
               switches_.take_fault(route_path(req)));
}

// The handlers capture this, so the object must live as long as the routes. In the patterns,
// ([^/]+) takes a single path segment, which the handlers read as matches[1].
void UpdateHost::install(Routes& routes) {
    routes.get("/updates/version.properties", [this](const Request& q, Response& r) { serve_manifest(q, r, false); });
    routes.get("/updates/version-beta.properties", [this](const Request& q, Response& r) { serve_manifest(q, r, true); });
    // Browser mode reads the client version from here.
    routes.get("/feed/version.properties", [this](const Request& q, Response& r) { serve_manifest(q, r, false); });
    routes.get(R"(/updates/files/([^/]+))", [this](const Request& q, Response& r) { serve_update_file(q, r); });
    routes.get("/downloads/launcher/latest.json", [this](const Request& q, Response& r) { serve_feed(q, r); });
    routes.get(R"(/downloads/launcher/([^/]+))", [this](const Request& q, Response& r) { serve_feed_file(q, r); });
}

}  // namespace devserver
