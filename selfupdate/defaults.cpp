// The build's self-update settings. Kept in a file of their own so that a test build of the
// launcher can link its own definition (another key, another version) instead.
#include "core/config.h"
#include "selfupdate/selfupdate.h"

#ifndef TARNWICK_UPDATE_PUBKEY
#error "TARNWICK_UPDATE_PUBKEY must name the minisign public key that signs launcher updates"
#endif
#ifndef TARNWICK_UPDATER_TARGET
#error "TARNWICK_UPDATER_TARGET must name the feed's platform key"
#endif

namespace tw {

SelfUpdateOptions default_selfupdate_options() {
    SelfUpdateOptions o;
    o.defaultFeed = "https://tarnwick.net/downloads/launcher/latest.json";
    o.publicKey = TARNWICK_UPDATE_PUBKEY;
    o.currentVersion = kVersion;
    o.target = TARNWICK_UPDATER_TARGET;
    o.executableName = "tarnwick-launcher";
    return o;
}

}  // namespace tw
