/*
 * Runs blocking HTTP requests through libcurl. HttpClient owns a share handle through which its
 * requests reuse connections, DNS answers and TLS sessions; perform makes a fresh easy handle per
 * call. While a transfer runs, on_header and on_write feed a Transfer on perform's stack, which
 * collects the response or passes the body on to the request's callbacks. Afterwards perform sorts
 * the outcome into a failure, a cut-short response or a complete one.
 */
#include "core/http.h"

#include <array>
#include <mutex>

#include <curl/curl.h>

#include "core/text.h"

namespace tw {

namespace {

// libcurl's global set-up runs once per process however many clients exist, and they all share its
// result.
std::once_flag g_curl_once;
bool g_curl_ok = false;
constexpr std::string_view kHeaderSpace = " \t\r\n";

// State of one perform call, reached by the callbacks through a raw pointer. It borrows the
// request and the easy handle, which perform frees.
struct Transfer {
    const HttpRequest* req;
    HttpResponse resp;
    CURL* easy;
    bool started = false;
    bool aborted = false;

    // Headers arrive for every answer along a redirect chain; keep only the current one's.
    void header_line(const std::string& line) {
        // A status line opens a new answer. "HTTP/1.1 404 Not Found" has its spaces at 8 and 12,
        // so the reason is the text from 13 on; a line without a second space leaves it empty.
        if (line.rfind("HTTP/", 0) == 0) {
            resp.headers.clear();
            resp.reason.clear();
            size_t sp1 = line.find(' ');
            if (sp1 != std::string::npos) {
                size_t sp2 = line.find(' ', sp1 + 1);
                if (sp2 != std::string::npos) resp.reason = trim_ascii(line.substr(sp2 + 1), kHeaderSpace);
            }
            return;
        }
        // Splits at the first colon, so a value such as a URL keeps its own colons. The blank line
        // ending the headers has none and is skipped.
        size_t colon = line.find(':');
        if (colon == std::string::npos) return;
        resp.headers[ascii_lower(trim_ascii(line.substr(0, colon), kHeaderSpace))] = trim_ascii(line.substr(colon + 1), kHeaderSpace);
    }

    bool start() {
        // on_write calls this for each piece, but onStart must run once, before the first body
        // byte.
        if (started) return true;
        started = true;
        // The status is fetched here because perform fills it in only after the transfer, too late
        // for onStart.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &resp.status);
        if (req->onStart && !req->onStart(resp)) {
            aborted = true;
            return false;
        }
        return true;
    }
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->header_line(std::string(data, size * n));
    // libcurl takes a count other than the one it passed as an error and ends the transfer.
    return size * n;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    // Returning 0 for a non-empty piece makes libcurl stop with a write error; `aborted` lets
    // perform tell this from a real failure.
    if (!t->start()) return 0;
    if (t->req->onBody) {
        if (!t->req->onBody(data, len)) {
            t->aborted = true;
            return 0;
        }
    } else {
        t->resp.body.append(data, len);
    }
    return len;
}

}  // namespace

std::optional<std::string> HttpResponse::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// Holds the share handle and one mutex for each kind of shared data, indexed by libcurl's own
// constant. The requested access mode is ignored, so readers exclude each other too.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[data].unlock();
    }
};

// A failed set-up does not throw: it leaves the client without a share handle, valid() returns
// false and perform fails straight away.
HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)), shared_(new Shared) {
    std::call_once(g_curl_once, [] { g_curl_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!g_curl_ok) return;
    shared_->share = curl_share_init();
    if (!shared_->share) return;
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    // The callbacks keep this address. It stays good because Shared lives on the heap and the
    // client cannot be copied or moved.
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
    // Must happen while the mutexes still exist, as libcurl takes the locks during clean-up.
    // Members are destroyed only after this body.
    if (shared_ && shared_->share) curl_share_cleanup(shared_->share);
}

bool HttpClient::valid() const { return g_curl_ok && shared_ && shared_->share; }

Result<HttpResponse> HttpClient::perform(const HttpRequest& req) const {
    if (!valid()) return fail("http client");
    CURL* easy = curl_easy_init();
    if (!easy) return fail("http client");
    Transfer t{&req, {}, easy};

    curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    // Keeps libcurl from using signals for time-outs, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, req.userAgent.value_or(options_.userAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(req.connectTimeout.value_or(options_.connectTimeout).count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(req.requestTimeout.value_or(options_.requestTimeout).count()));
    if (req.stallTimeout) {
        // Stalled means an average below 1 byte per second for the given number of seconds. A slow
        // but moving download is not ended by this.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.stallTimeout->count()));
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, req.maxRedirects);
    // Limits both the first address and redirect targets to web schemes, so a redirect cannot lead
    // to file: or another protocol.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);

    // A GET with a body must stay a GET: libcurl turns a plain GET with a body into a POST.
    if (req.method == "GET" && !req.body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
        // Tells libcurl to expect no body. Setting only the method name to HEAD would leave it
        // waiting for one.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    if (req.body) {
        // libcurl keeps this pointer without copying, so the body must outlive the transfer; `req`
        // does. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    }

    curl_slist* headers = nullptr;
    bool has_content_type = false;
    for (const auto& [name, value] : req.headers) {
        if (ascii_lower(name) == "content-type") has_content_type = true;
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    // libcurl adds a form Content-Type and "Expect: 100-continue" to bodies by itself; the
    // caller decides what is sent.
    if (req.body && !has_content_type) headers = curl_slist_append(headers, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t.resp.status = status;
    std::string err = curl_easy_strerror(rc);
    // The list is used by pointer during the transfer, so it can be freed only now.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);

    // Status 0 means no answer arrived. With a status present, an error such as a broken body or
    // too many redirects still yields a response, marked incomplete.
    if (rc != CURLE_OK && status == 0) return fail(err);
    // An answer without a body, such as a 204 or one to HEAD, never reaches on_write, so onStart
    // gets its call here.
    if (rc == CURLE_OK && !t.started) {
        if (!t.start()) {
            t.resp.complete = false;
            t.resp.error = "aborted";
        }
    } else if (rc != CURLE_OK) {
        t.resp.complete = false;
        t.resp.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        t.resp.error = t.aborted ? "aborted" : err;
    }
    return std::move(t.resp);
}

std::string url_encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 from becoming negative indexes. A space (0x20)
    // becomes "%20", and a two-byte UTF-8 character becomes two escapes.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace tw
