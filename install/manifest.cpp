// The update manifest: channel selection, one cache-busted fetch, and the key=value text.
#include <chrono>

#include "core/app.h"
#include "core/charset.h"
#include "core/http.h"
#include "core/props.h"
#include "core/text.h"
#include "install/manifest.h"

#ifndef TARNWICK_PLATFORM
// Used when the build defines no name of its own. It becomes part of the manifest keys, as in
// "runtime.linux-x86_64.url", so it must match what the manifest publishes.
#define TARNWICK_PLATFORM "linux-x86_64"
#endif

namespace tw {


namespace {

constexpr std::string_view kPropertiesSuffix = ".properties";

std::optional<std::string> lookup(const PropertiesMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Makes a missing key and a blank value look the same, which lets parse_manifest test just for
// empty strings.
std::string trimmed_or_empty(const PropertiesMap& map, const std::string& key) {
    auto v = lookup(map, key);
    return v ? trim_unicode(*v) : std::string();
}

}  // namespace

const char* install_platform() { return TARNWICK_PLATFORM; }

// Only the version and url are required. The runtime is set when this platform has a url; its
// version key is shared by all platforms, while url and digest are per platform. A manifest for
// other platforms only therefore leaves runtime unset, which runtime_is_current accepts as nothing
// to install.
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
    // "client.properties" becomes "client-beta.properties". An address without that ending is
    // returned unchanged, even for beta. The size test must come first, since the subtraction
    // would wrap for an address shorter than the suffix.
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
    // The time in milliseconds makes the address differ between fetches, so a cache keyed by
    // address does not answer with an old manifest. It is joined with "&" when the address already
    // has a query.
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
    // A body cut short could still parse, with its last keys missing, so it is refused before
    // parsing.
    if (!resp->complete) return fail(resp->error);
    // Decoded as API bodies are: by the answer's character set, UTF-8 when it names none.
    return parse_manifest(decode_body(resp->body, resp->header("content-type")), install_platform());
}

// Any failure on beta, whether network, status or content, leads to one try of the stable address.
// If that fails as well, the beta error is the one returned. Other channels get a single fetch.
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
