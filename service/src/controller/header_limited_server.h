#pragma once

#include <httplib.h>

#include <cstddef>

namespace korvel::controller {

// How much of a request's head (request line and header lines) is read before it is refused.
struct HeaderLimits {
    std::size_t max_lines = 100;       // header lines, the request line aside
    std::size_t max_bytes = 64 * 1024; // the whole head
};

// The HTTP server with a bound on each request's head. Debian's cpp-httplib (0.11) reads
// however many header lines come, each into the request's header map, before any handler can
// look at them; its CPPHTTPLIB_HEADER_MAX_LENGTH is compiled into the shared library and is not
// used there. So the connection loop is this class's own: it hands the library a stream that
// counts what the library reads of the head and, past a limit, answers 431 itself, never giving
// the library the rest. Everything after the head (routes, bodies, answers) stays the
// library's; swapping the library for another would have meant rewriting every route for the
// sake of one bound.
class HeaderLimitedServer : public httplib::Server {
public:
    explicit HeaderLimitedServer(HeaderLimits limits = {}) : limits_(limits) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    HeaderLimits limits_;
};

} // namespace korvel::controller
