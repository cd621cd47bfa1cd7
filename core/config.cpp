/*
 * Turns the process's arguments, environment and a properties map into one LauncherConfig.
 * process_inputs gathers the surroundings into a StartupInputs. resolve_config then asks
 * config_value for each "tarnwick." key and fills what is missing with a built-in default. Lookups
 * work on the passed-in inputs, so a caller can replace the environment with a function of its
 * own.
 */
#include "core/config.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "core/text.h"

extern char** environ;

namespace tw {

namespace {

// Built-in defaults for the public deployment.
constexpr const char* kDefaultApi = "https://api.tarnwick.net";
constexpr const char* kDefaultManifest =
    "https://raw.tarnwick.net/launcher/main/version.properties";
constexpr const char* kDefaultWebClient = "https://play.tarnwick.net/";
constexpr const char* kDefaultDiscordInvite = "https://discord.gg/tarnwick";
constexpr const char* kDefaultDiscordOrigin = "https://discord.com";
// The game client's trust-store password; a setting so that deployments can change it.
constexpr const char* kDefaultTrustStorePassword = "pinecove";

// Folds ASCII letters by hand, so the locale has no say. "TRUE" and "True" match; "1", "yes" and
// "true " (five characters) do not.
bool true_ignoring_case(const std::string& v) {
    if (v.size() != 4) return false;
    const char* t = "true";
    for (size_t i = 0; i < 4; ++i) {
        char c = v[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != t[i]) return false;
    }
    return true;
}

// Makes a setting given as empty text count as not given.
std::optional<std::string> non_empty(std::optional<std::string> v) {
    if (v && v->empty()) return std::nullopt;
    return v;
}

}  // namespace

StartupInputs process_inputs(int argc, char** argv) {
    StartupInputs in;
    for (int i = 0; i < argc; ++i) in.args.emplace_back(argv[i]);
    in.getenv = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        // A value that is not valid UTF-8 is reported as unset, so lookup goes on to the
        // properties map.
        if (!v || !utf8_valid(v)) return std::nullopt;
        return std::string(v);
    };
    // An empty HOME counts as missing and falls through to the user database. If that has no
    // folder either, userHome stays unset.
    if (const char* h = std::getenv("HOME"); h && *h) {
        in.userHome = h;
    } else if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        in.userHome = pw->pw_dir;
    }
    return in;
}

std::string default_home(const StartupInputs& in) {
    return (in.userHome ? *in.userHome : std::string(".")) + "/.tarn-wick";
}

// For example, "tarnwick.home" is looked up as TARNWICK_HOME.
std::string config_env_name(const std::string& key) {
    std::string name = key;
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c == '.') c = '_';
    }
    return name;
}

std::optional<std::string> config_value(const std::string& key, const StartupInputs& in,
                                        const PropertiesMap& props) {
    // The prefix is the outer loop, so a -D argument beats a -- argument wherever the two stand.
    // Among arguments with the same prefix the first wins.
    for (const char* prefix : {"-D", "--"}) {
        std::string lead = std::string(prefix) + key + "=";
        for (const auto& a : in.args)
            if (a.compare(0, lead.size(), lead) == 0) return a.substr(lead.size());
    }
    if (in.getenv)
        if (auto v = in.getenv(config_env_name(key))) return v;
    if (auto it = props.find(key); it != props.end()) return it->second;
    return std::nullopt;
}

LauncherConfig resolve_config(const StartupInputs& in, const PropertiesMap& props) {
    auto get = [&](const char* name) { return config_value(std::string("tarnwick.") + name, in, props); };
    LauncherConfig c;
    // The order of these lookups is the documented resolution order.
    // An empty home would put every state file, the client and the runtime at the root.
    c.home = non_empty(get("home")).value_or(default_home(in));
    std::string api = get("api").value_or(kDefaultApi);
    while (!api.empty() && api.back() == '/') api.pop_back();
    c.apiBase = api;
    c.manifestUrl = get("manifest").value_or(kDefaultManifest);
    auto hollis = get("hollismode");
    // On when the key is absent; once given, text other than "true" turns it off. The mock switch
    // below has the opposite default.
    c.hollisMode = hollis ? true_ignoring_case(*hollis) : true;
    c.trustStore = non_empty(get("truststore"));
    c.trustStorePassword = get("truststorepassword").value_or(kDefaultTrustStorePassword);
    c.javaPath = non_empty(get("java"));
    c.launcherFeed = non_empty(get("launcherfeed"));
    c.webClientUrl = get("webclient").value_or(kDefaultWebClient);
    c.discordInvite = get("discord").value_or(kDefaultDiscordInvite);
    auto mock = get("mock");
    c.mock = mock && true_ignoring_case(*mock);
    std::string origin = get("discordorigin").value_or(kDefaultDiscordOrigin);
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    c.discordOrigin = origin;
    return c;
}

}  // namespace tw
