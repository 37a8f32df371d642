/*
 * An HTTP server whose connection loop reads requests through its own socket stream, counting the
 * bytes and lines of each request head. When a head goes past the configured limits, the stream
 * writes a 431 JSON answer straight to the socket and logs the refusal. From then on it fails
 * every read and swallows every write, and the connection is drained and closed.
 * process_and_close_socket runs the keep-alive loop. Before each request it calls next_request,
 * which resets the head counters, and the library's process_request then reads through read, where
 * count_head checks each byte of the head.
 */
#include "controller/header_limited_server.h"

#include "core/crypto.h"
#include "core/log.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::controller {

namespace {

using Clock = std::chrono::steady_clock;

// poll is retried when a signal interrupts it. A timeout and an error both return false, and a
// retry restarts the full timeout.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd pfd{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

// Returns the numeric host and port. If a lookup fails, `ip` and `port` are left as they were.
void address_of(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) {
        return;
    }
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(raw, length, host.data(), host.size(), service.data(), service.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host.data();
        port = std::atoi(service.data());
    }
}

// The socket as the library reads it, buffered as the library's own stream is (it reads a
// head one byte at a time). While a head is read, each byte handed over is counted; the head
// ends at its empty line.
class LimitedStream final : public httplib::Stream {
public:
    // The timeouts apply to each wait for the socket to become readable or writable, not to a
    // whole request.
    LimitedStream(int fd, HeaderLimits limits, std::chrono::milliseconds read_timeout,
                  std::chrono::milliseconds write_timeout)
        : fd_(fd), limits_(limits), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

    // Whether another request starts within `timeout` (or the server stops, `running` false).
    template <class Running> bool next_request(std::chrono::seconds timeout, Running running) {
        // The head counters are reset for each request on the connection.
        head_ = true;
        head_bytes_ = 0;
        lines_ = 0;
        line_empty_ = true;
        const auto deadline = Clock::now() + timeout;
        // Bytes that are still buffered mean a pipelined request has already arrived, so the wait
        // is skipped.
        while (offset_ == filled_) {
            if (!running() || Clock::now() >= deadline) {
                return false;
            }
            // The wait uses 100 ms slices, so a stopping server is noticed within about that time.
            // Readiness also covers the peer closing the connection, which the following read
            // reports as 0.
            if (wait_for(fd_, POLLIN, std::chrono::milliseconds(100))) {
                return true;
            }
        }
        return true;
    }

    bool refused() const { return refused_; }

    bool is_readable() const override {
        // Buffered bytes count as readable without polling the socket.
        return offset_ < filled_ || wait_for(fd_, POLLIN, read_timeout_);
    }
    bool is_writable() const override { return wait_for(fd_, POLLOUT, write_timeout_); }

    ssize_t read(char* ptr, std::size_t size) override {
        if (refused_) {
            return -1;
        }
        if (offset_ == filled_) {
            if (!wait_for(fd_, POLLIN, read_timeout_)) {
                return -1;
            }
            // One recv fills at most the 4096-byte buffer. Later calls are served from it until it
            // is used up.
            const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) {
                return n;
            }
            offset_ = 0;
            filled_ = static_cast<std::size_t>(n);
        }
        // Never more than what is buffered. The library reads a head 1 byte at a time, so
        // count_head usually sees n = 1.
        const std::size_t n = std::min(size, filled_ - offset_);
        // The bytes are counted before they are copied, so the library never receives a head that
        // went past a limit.
        if (head_ && !count_head(n)) {
            refuse();
            return -1;
        }
        std::memcpy(ptr, buffer_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (refused_) {
            return static_cast<ssize_t>(size); // the library's own answer to a cut head
        }
        return send_all(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address_of(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address_of(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // After a refusal: what the client still sends is read and dropped for a while, so that
    // closing does not reset the connection before the client has read the answer.
    void drain() {
        ::shutdown(fd_, SHUT_WR);
        // The drain stops after 2 seconds, after 16 MiB (16 << 20 bytes), after a 200 ms silence,
        // or when the peer closes or a receive fails.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        std::size_t dropped = 0;
        while (Clock::now() < deadline && dropped < (std::size_t{16} << 20) &&
               wait_for(fd_, POLLIN, std::chrono::milliseconds(200))) {
            const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) {
                return;
            }
            dropped += static_cast<std::size_t>(n);
        }
    }

private:
    // Counts the next `n` bytes of the buffer; false once the head passes a limit.
    bool count_head(std::size_t n) {
        // A '\r' does not make a line non-empty, so CRLF and bare LF line ends both work. An empty
        // line ends the head only after the request line, so a leading blank line is counted as a
        // line. The bytes after the empty line are handed over without being counted.
        for (std::size_t i = offset_; i < offset_ + n && head_; ++i) {
            const char c = buffer_[i];
            ++head_bytes_;
            if (c == '\n') {
                if (line_empty_ && lines_ > 0) {
                    head_ = false; // the empty line: what follows is the body
                    break;
                }
                ++lines_;
                line_empty_ = true;
            } else if (c != '\r') {
                line_empty_ = false;
            }
            // lines_ includes the request line, hence the + 1. With max_lines 100, the 102nd
            // completed line is refused. The byte limit is checked on each byte, newlines
            // included.
            if (head_bytes_ > limits_.max_bytes || lines_ > limits_.max_lines + 1) {
                return false;
            }
        }
        return true;
    }

    bool send_all(const char* ptr, std::size_t size) {
        while (size > 0) {
            if (!wait_for(fd_, POLLOUT, write_timeout_)) {
                return false;
            }
            // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A
            // partial send moves the pointer forward and the loop sends the rest.
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            ptr += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void refuse() {
        // The message states the byte limit in whole KiB, rounded down: a max_bytes of 10000 reads
        // as 9 KiB.
        const std::string body = nlohmann::json{
            {"code", "REQUEST_HEADER_FIELDS_TOO_LARGE"},
            {"message", "The request's headers are more than " + std::to_string(limits_.max_lines) +
                            " lines or " + std::to_string(limits_.max_bytes / 1024) + " KiB."},
            {"details", nullptr},
            {"error_id",
             crypto::uuid4()}}.dump();
        const std::string answer = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                   "Content-Type: application/json\r\n"
                                   "Content-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                   body;
        // The answer goes out before refused_ is set, because write() would swallow it afterwards.
        send_all(answer.data(), answer.size());
        refused_ = true;
        std::string ip;
        int port = 0;
        get_remote_ip_and_port(ip, port);
        log::warn("Request refused: headers too large",
                  {{"from", ip}, {"lines", lines_}, {"bytes", head_bytes_}});
    }

    int fd_;
    HeaderLimits limits_;
    std::chrono::milliseconds read_timeout_;
    std::chrono::milliseconds write_timeout_;
    std::array<char, 4096> buffer_{};
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
    bool head_ = true;
    std::size_t head_bytes_ = 0;
    std::size_t lines_ = 0; // lines of the head so far, the request line among them
    bool line_empty_ = true;
    bool refused_ = false;
};

// For example, 5 s and 500000 µs give 5500 ms.
std::chrono::milliseconds duration(time_t seconds, time_t microseconds) {
    return std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
}

} // namespace

// As the library's own loop: up to its keep-alive count of requests on one connection, each
// within its keep-alive timeout of the last.
bool HeaderLimitedServer::process_and_close_socket(socket_t sock) {
    LimitedStream stream(sock, limits_, duration(read_timeout_sec_, read_timeout_usec_),
                         duration(write_timeout_sec_, write_timeout_usec_));
    bool answered = false;
    // The keep-alive count bounds how many requests one connection may carry.
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.next_request(std::chrono::seconds(keep_alive_timeout_sec_),
                                 [this] { return svr_sock_ != INVALID_SOCKET; })) {
            break;
        }
        bool closed = false;
        // Passing left == 1 makes the last allowed request the one that closes the connection.
        answered = process_request(stream, left == 1, closed, nullptr);
        // This is checked before `answered`, because after a refusal the library only sees a
        // failed read.
        if (stream.refused()) {
            stream.drain();
            break;
        }
        if (!answered || closed) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return answered;
}

} // namespace korvel::controller
