/*
 * Finds, fetches and installs a newer launcher. build parses the key and any configured feed
 * address before an Updater exists. check turns the feed into an update or nothing, download
 * brings that update's archive into memory, and install verifies, unpacks and puts it in place.
 * Nothing is remembered between these steps, so the caller carries the update and the archive from
 * one to the next. Failures come back as results whose text is a sentence for display.
 */
#include "selfupdate/updater.h"

#include <algorithm>

#include <curl/curl.h>

#include "selfupdate/archive.h"
#include "selfupdate/feed.h"
#include "selfupdate/replace.h"

namespace tw {

namespace {

// Parses with libcurl's URL parser; its sentence is the reason shown for a bad address.
std::optional<std::string> url_error(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::string("out of memory");
    // With no flags set, libcurl neither guesses nor adds a scheme, so an address without one is
    // an error.
    CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    curl_url_cleanup(u);
    if (rc == CURLUE_OK) return std::nullopt;
    return std::string(curl_url_strerror(rc));
}

std::string seconds_text(std::chrono::milliseconds ms) {
    // Rounds down to whole seconds: 1500 ms reads "1 second" and 999 ms "0 seconds".
    auto s = ms.count() / 1000;
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

const char* canonical_reason(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

}  // namespace

std::string status_text(long status, const std::string& reason) {
    // HTTP/2 answers carry no reason phrase; the standard one stands in.
    std::string r = reason.empty() ? canonical_reason(status) : reason;
    // Without a reason phrase 404 gives "404 Not Found", while 418 is not in the table and gives
    // just "418", with no trailing space.
    return r.empty() ? std::to_string(status) : std::to_string(status) + " " + r;
}

// A configured feed replaces the built-in one, and only the configured one goes through the URL
// parser. The Updater keeps a pointer to `http`, so the client must outlive it.
Result<Updater> Updater::build(const HttpClient& http, const SelfUpdateOptions& options,
                               const std::optional<std::string>& launcherFeed) {
    std::string feed = options.defaultFeed;
    if (launcherFeed) {
        if (auto err = url_error(*launcherFeed)) return fail("bad tarnwick.launcherfeed: " + *err);
        feed = *launcherFeed;
    }
    auto key = parse_minisign_key(options.publicKey);
    if (!key) return fail(key.error());
    return Updater(http, options, *key, std::move(feed));
}

Result<std::optional<AvailableUpdate>> Updater::check() const {
    HttpRequest req;
    req.url = feed_;
    req.headers = {{"Accept", "application/json"}};
    req.requestTimeout = options_.timeout;
    // Connecting may not take longer than the whole request: with a 5 second timeout, a 10 second
    // connect limit becomes 5.
    req.connectTimeout = std::min(options_.timeout, http_->options().connectTimeout);
    req.followRedirects = true;
    auto resp = http_->perform(req);
    if (!resp) return fail("Couldn't fetch the launcher update feed: " + resp.error());
    // The status is looked at before completeness, so an error answer is named by its code even
    // when its body broke off.
    if (resp->status < 200 || resp->status > 299)
        return fail("The launcher update feed answered with status: " + status_text(resp->status, resp->reason));
    if (!resp->complete) {
        if (resp->timedOut) return fail("The launcher update feed request timed out after " + seconds_text(options_.timeout) + ".");
        return fail("The launcher update feed broke off: " + resp->error);
    }
    return read_feed(resp->body, options_.currentVersion, options_.target);
}

Result<std::string> Updater::download(const AvailableUpdate& update,
                                      const std::function<void(uint64_t, uint64_t)>& onPiece,
                                      const std::function<void()>& onComplete) const {
    if (auto err = url_error(update.url)) return fail("The launcher update's address is not a URL: " + *err);
    std::string body;
    uint64_t total = 0;
    // Filled by onStart when it turns an answer down; the final message then prefers these values
    // to the response's own.
    long badStatus = 0;
    std::string badReason;

    HttpRequest req;
    req.url = update.url;
    req.requestTimeout = options_.timeout;
    req.connectTimeout = std::min(options_.timeout, http_->options().connectTimeout);
    req.followRedirects = true;
    req.onStart = [&](const HttpResponse& r) {
        if (r.status < 200 || r.status > 299) {
            badStatus = r.status;
            badReason = r.reason;
            return false;
        }
        if (auto len = r.header("content-length")) {
            try {
                // stoull throws on text that is no number or is too large. The length then counts
                // as unknown (0), and the download goes on without the check against it.
                total = std::stoull(*len);
            } catch (const std::exception&) {
                total = 0;
            }
        }
        // The length is the server's word; reserve no more than a launcher could plausibly be.
        body.reserve(static_cast<size_t>(std::min<uint64_t>(total, uint64_t{256} << 20)));
        return true;
    };
    // The cap of 256 MiB bounds only the reservation; a longer body still grows here. The count
    // reported includes the piece just added.
    req.onBody = [&](const char* data, size_t n) {
        body.append(data, n);
        onPiece(body.size(), total);
        return true;
    };
    auto resp = http_->perform(req);
    if (!resp) return fail("The launcher update download failed: " + resp.error());
    // Comes before the completeness check, or an answer stopped by onStart could be reported as a
    // broken connection.
    if (badStatus || resp->status < 200 || resp->status > 299)
        return fail("Download request failed with status: " +
                    status_text(badStatus ? badStatus : resp->status, badStatus ? badReason : resp->reason));
    if (!resp->complete) {
        if (resp->timedOut) return fail("The launcher update download timed out after " + seconds_text(options_.timeout) + ".");
        return fail("The launcher update download broke off: " + resp->error);
    }
    // Catches a body that differs from the announced length, say 999 bytes of 1000. It has to run
    // before onComplete, which tells the caller the body is whole.
    if (total && body.size() != total) return fail("The launcher update download broke off before its end.");
    onComplete();
    return body;
}

// The signature covers the archive as downloaded and is checked before the ZIP is opened. Each
// step returns on failure, so the executable is not touched until verification and unpacking have
// both succeeded.
Status Updater::install(const AvailableUpdate& update, const std::string& archive, const std::string& executable) const {
    if (auto v = verify_minisign(archive, update.signature, key_); !v) return v;
    auto program = extract_from_zip(archive, options_.executableName);
    if (!program) return fail(program.error());
    return replace_executable(executable, *program);
}

}  // namespace tw
