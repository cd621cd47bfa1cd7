/*
 * Lets requests through whose Range header the HTTP library cannot parse, while keeping the text
 * for handlers to read. process_and_close_socket() runs the connection and gives each request a
 * new HeadRewritingStream, from which the library reads. That stream passes the head on line by
 * line and puts an unparsable Range value under kUnreadRangeHeader; after the blank line it reads
 * straight from the socket. raw_range_header() finds the value under either name.
 */
#include "devserver/range_tolerant_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace devserver {

namespace {

// True as soon as poll reports something, which includes a hang-up or an error; the recv or send
// that follows tells which. 5 s and 250000 µs make 5250 ms, and parts below a millisecond are
// dropped. A signal restarts the wait with the full time.
bool wait_for(socket_t sock, short events, time_t sec, time_t usec) {
    pollfd p{sock, events, 0};
    int ms = static_cast<int>(sec * 1000 + usec / 1000);
    for (;;) {
        int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// For other address families ip becomes empty and port keeps the caller's value.
void ip_and_port(const sockaddr_storage& a, std::string& ip, int& port) {
    char buf[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, buf, sizeof buf);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf);
        port = ntohs(v6->sin6_port);
    }
    ip = buf;
}

// One request's stream. The head is taken off the socket a line at a time (never past its
// end, so the body and the next request stay on the socket for the library) and an unreadable
// Range line is renamed; the rest passes through unchanged.
class HeadRewritingStream : public httplib::Stream {
public:
    HeadRewritingStream(socket_t sock, time_t rs, time_t rus, time_t ws, time_t wus)
        : sock_(sock), rs_(rs), rus_(rus), ws_(ws), wus_(wus) {}

    // Bytes still waiting in line_ count as readable without asking the socket, which may have
    // nothing more to give.
    bool is_readable() const override { return pos_ < line_.size() || wait_for(sock_, POLLIN, rs_, rus_); }
    bool is_writable() const override { return wait_for(sock_, POLLOUT, ws_, wus_); }

    // Hands out line_ before touching the socket, so the blank line still reaches the library
    // although next_line() has already cleared inHead_. A small buffer gets a line in pieces: 16
    // bytes read with size 10 come as 10 and then 6. A connection that ends within the head gives
    // -1, one that ends in the body gives recv's 0.
    ssize_t read(char* ptr, size_t size) override {
        if (inHead_ && pos_ >= line_.size() && !next_line()) return -1;
        if (pos_ < line_.size()) {
            size_t n = std::min(size, line_.size() - pos_);
            line_.copy(ptr, n, pos_);
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!wait_for(sock_, POLLIN, rs_, rus_)) return -1;
        return receive(ptr, size, 0);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the process. Fewer bytes than asked may be sent, and the
            // count tells the caller.
            ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip_and_port(a, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip_and_port(a, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    ssize_t receive(char* ptr, size_t size, int flags) const {
        for (;;) {
            ssize_t n = ::recv(sock_, ptr, size, flags);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    // Takes the next head line off the socket; false at the end of the stream or on an error.
    bool next_line() {
        line_.clear();
        pos_ = 0;
        char buf[4096];
        while (line_.empty() || line_.back() != '\n') {
            if (!wait_for(sock_, POLLIN, rs_, rus_)) return false;
            // Peeking leaves the bytes on the socket, so only those up to the newline are then
            // taken. If "Host: a\r\nRange" is waiting, 9 bytes are removed and "Range" stays for
            // the next call. A line longer than the buffer is gathered over several rounds.
            ssize_t seen = receive(buf, sizeof buf, MSG_PEEK);
            if (seen <= 0) return false;
            size_t take = static_cast<size_t>(seen);
            if (const void* nl = std::memchr(buf, '\n', take)) take = static_cast<size_t>(static_cast<const char*>(nl) - buf) + 1;
            ssize_t got = receive(buf, take, 0);
            if (got <= 0) return false;
            line_.append(buf, static_cast<size_t>(got));
            if (line_.size() > 16 * 1024) break;  // the library refuses an overlong line itself
        }
        if (line_ == "\r\n" || line_ == "\n") {
            inHead_ = false;  // the body, if any, is read straight from the socket
        } else if (++lines_ > 1 && line_.size() > 6 && ::strncasecmp(line_.c_str(), "range:", 6) == 0) {
            std::string value = line_.substr(6);
            value.erase(0, value.find_first_not_of(" \t"));
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            httplib::Ranges ranges;
            // The library's own parser decides, so what is renamed is exactly what it would
            // refuse. "Range: bytes=abc" goes on under the other name with the value "bytes=abc",
            // while a readable line keeps its original bytes.
            if (!httplib::detail::parse_range_header(value, ranges))
                line_ = std::string(kUnreadRangeHeader) + ": " + value + "\r\n";
        }
        return true;
    }

    socket_t sock_;
    time_t rs_, rus_, ws_, wus_;
    // Goes from true to false once, at the blank line, and never back; the next request therefore
    // needs a new stream.
    bool inHead_ = true;
    size_t lines_ = 0;  // the request line is the first
    std::string line_;
    // How much of line_ has been handed out; at line_.size() the next read fetches more.
    size_t pos_ = 0;
};

}  // namespace

// Gives the value as the client sent it, whether or not the library could parse it, and "" when
// there was no Range header.
std::string raw_range_header(const httplib::Request& req) {
    if (req.has_header("Range")) return req.get_header_value("Range");
    return req.get_header_value(kUnreadRangeHeader);
}

bool RangeTolerantServer::process_and_close_socket(socket_t sock) {
    // The library's own keep-alive loop, with a stream of ours per request.
    bool ret = false;
    // Ends when the allowed number of requests is used up or the server socket has been closed by
    // a stop.
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!wait_for(sock, POLLIN, keep_alive_timeout_sec_, 0)) break;
        // A fresh stream starts again in the head with its line count at 0. Dropping the old one
        // loses no bytes of the next request, since it never takes more than it was asked for or
        // the current head line.
        HeadRewritingStream stream(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
        bool closed = false;
        // On the last permitted request the library is told to close the connection, so the client
        // does not expect another answer on it.
        ret = process_request(stream, left == 1, closed, nullptr);
        if (!ret || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    // The result of the last request handled, or false if none arrived before the keep-alive time
    // ran out.
    return ret;
}

}  // namespace devserver
