// The one shared HTTP client: libcurl with connection reuse through a share handle, the
// system's trust store, and the launcher's fixed User-Agent and time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace tw {

struct HttpClientOptions {
    std::string userAgent = "Tarn-Wick-Launcher/2.0.0";
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds requestTimeout{20'000};  // whole request, 0 for none
};

struct HttpResponse {
    long status = 0;
    std::string reason;
    // Header names in lower case; the last occurrence wins.
    std::map<std::string, std::string> headers;
    std::string body;  // empty when the request streamed its body to a sink
    // False when the answer's status arrived but its body did not come whole; `error` then
    // holds why and `timedOut` whether a time-out struck.
    bool complete = true;
    bool timedOut = false;
    std::string error;

    std::optional<std::string> header(const std::string& lowerName) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;

    // Overrides of the client's settings for this request.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> requestTimeout;  // 0 for none
    // Ends the transfer when no byte arrived for this long.
    std::optional<std::chrono::seconds> stallTimeout;
    bool followRedirects = false;
    long maxRedirects = 10;
    std::optional<std::string> userAgent;

    // Streaming: called once with the final answer's status and headers before its first
    // body byte (or at its end when it has none); returning false aborts the transfer.
    std::function<bool(const HttpResponse&)> onStart;
    // Body pieces as they arrive; returning false aborts the transfer.
    std::function<bool(const char*, size_t)> onBody;
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Fails (with libcurl's sentence) only when no answer status arrived at all: refused,
    // unresolved, TLS failure, time-out before the status. A body cut short still returns the
    // response with `complete` false.
    Result<HttpResponse> perform(const HttpRequest& request) const;

    const HttpClientOptions& options() const { return options_; }

    // True once start-up could build the client (libcurl initialised).
    bool valid() const;

private:
    struct Shared;
    HttpClientOptions options_;
    std::unique_ptr<Shared> shared_;
};

// Percent-encoding for form bodies and query strings (RFC 3986 unreserved kept).
std::string url_encode(const std::string& text);

}  // namespace tw
