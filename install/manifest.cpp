// The update manifest: channel selection, one cache-busted fetch, and the key=value text.
#include <chrono>

#include "core/app.h"
#include "core/http.h"
#include "core/props.h"
#include "core/text.h"
#include "install/detail.h"
#include "install/installer.h"

#ifndef TARNWICK_PLATFORM
#define TARNWICK_PLATFORM "linux-x86_64"
#endif

namespace tw {

using install_detail::ascii_lower;
using install_detail::trim;

namespace {

constexpr std::string_view kPropertiesSuffix = ".properties";

std::optional<std::string> lookup(const PropertiesMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::string trimmed_or_empty(const PropertiesMap& map, const std::string& key) {
    auto v = lookup(map, key);
    return v ? trim(*v) : std::string();
}

// The charset parameter of a Content-Type value, lower case; empty when none is given.
std::string charset_of(const std::string& contentType) {
    std::string lowered = ascii_lower(contentType);
    size_t at = lowered.find("charset=");
    if (at == std::string::npos) return "";
    std::string value = lowered.substr(at + 8);
    size_t end = value.find(';');
    if (end != std::string::npos) value.resize(end);
    value = trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// The body as UTF-8 text. Single-byte Western charsets are widened byte by byte; UTF-8 and
// anything unknown are read as UTF-8 with bad sequences replaced.
std::string body_text(const HttpResponse& resp) {
    std::string charset = charset_of(resp.header("content-type").value_or(""));
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii") {
        std::string out;
        for (unsigned char c : resp.body) utf8_append(out, c);
        return out;
    }
    return utf8_sanitize(resp.body);
}

}  // namespace

const char* install_platform() { return TARNWICK_PLATFORM; }

Result<ClientManifest> parse_manifest(const std::string& text, const std::string& platform) {
    PropertiesMap map = parse_properties(utf8_sanitize(text));
    ClientManifest m;
    m.version = trimmed_or_empty(map, "version");
    m.url = trimmed_or_empty(map, "url");
    if (m.version.empty() || m.url.empty()) return fail("Manifest is missing 'version' or 'url'.");
    std::string runtimeUrl = trimmed_or_empty(map, "runtime." + platform + ".url");
    if (!runtimeUrl.empty()) {
        m.runtime = RuntimeEntry{trimmed_or_empty(map, "runtime.version"), runtimeUrl,
                                 trimmed_or_empty(map, "runtime." + platform + ".sha256")};
    }
    m.sha256 = ascii_lower(trimmed_or_empty(map, "sha256"));
    m.changelog = trimmed_or_empty(map, "changelog");
    return m;
}

std::string channel_manifest_url(const std::string& manifestUrl, const std::string& channel) {
    if (channel == "beta" && manifestUrl.size() >= kPropertiesSuffix.size() &&
        manifestUrl.compare(manifestUrl.size() - kPropertiesSuffix.size(), kPropertiesSuffix.size(),
                            kPropertiesSuffix) == 0) {
        return manifestUrl.substr(0, manifestUrl.size() - kPropertiesSuffix.size()) + "-beta.properties";
    }
    return manifestUrl;
}

Result<ClientManifest> fetch_manifest(const std::string& url) {
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    std::string busted = url + (url.find('?') != std::string::npos ? "&" : "?") + "t=" + std::to_string(millis);

    // A client of its own per fetch, with the standard settings; dropped when the fetch ends.
    HttpClient client;
    HttpRequest req;
    req.url = busted;
    req.followRedirects = true;
    req.maxRedirects = 10;
    req.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    auto resp = client.perform(req);
    if (!resp) return fail("Couldn't reach the update server (" + resp.error() + ").");
    if (resp->status < 200 || resp->status > 299) return fail("Manifest returned HTTP " + std::to_string(resp->status));
    if (!resp->complete) return fail(resp->error);
    return parse_manifest(body_text(*resp), install_platform());
}

Result<ClientManifest> fetch_manifest_for_channel(App& app) {
    const std::string manifestUrl = app.config.manifestUrl;
    const std::string channel = app.settings_copy().channel;  // the settings lock is held only for the copy

    const std::string first = channel_manifest_url(manifestUrl, channel);
    auto fetched = fetch_manifest(first);
    if (fetched || channel != "beta") return fetched;
    auto stable = fetch_manifest(manifestUrl);
    if (stable) return stable;
    return fetched;
}

}  // namespace tw
