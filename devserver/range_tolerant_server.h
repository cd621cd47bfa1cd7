// The HTTP server of the development deployment. The library answers 416 by itself to a Range
// header it cannot read, before any handler runs; the update host's rule is that such a header
// asks for the whole file (200). This server hands such a header to the handlers under
// kUnreadRangeHeader instead, and leaves every readable one to the library as before.
#pragma once

#include <httplib.h>

#include <string>

namespace devserver {

inline constexpr const char* kUnreadRangeHeader = "X-Devserver-Unread-Range";

// The Range header as the client sent it, readable or not; "" when there is none.
std::string raw_range_header(const httplib::Request& req);

class RangeTolerantServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace devserver
