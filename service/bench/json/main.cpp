// What writing a JSON answer costs: for each answer file given, the CPU time per answer of the
// library's dump and of our own writer, in microseconds. CPU time of this thread, not the clock's,
// so that other work on a shared machine does not count.
// Usage: korvel-json-bench FILE...; prints "FILE BYTES LIBRARY_US OURS_US" per file.
#include "core/json_output.h"

#include <nlohmann/json.hpp>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
using nlohmann::json;

std::chrono::nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Microseconds per call of `write`, over enough calls to fill about half a second of CPU time.
template <class Write> double per_call_us(Write write) {
    std::size_t sink = 0;
    for (int i = 0; i < 100; ++i) {
        sink += write().size();
    }
    std::size_t calls = 0;
    const auto start = thread_cpu_time();
    auto elapsed = std::chrono::nanoseconds::zero();
    while (elapsed < std::chrono::milliseconds(500)) {
        for (int i = 0; i < 100; ++i) {
            sink += write().size();
        }
        calls += 100;
        elapsed = thread_cpu_time() - start;
    }
    if (sink == 0) {
        std::fputs("nothing was written\n", stderr);
    }
    return std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(calls);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: korvel-json-bench FILE...\n", stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::stringstream text;
        text << in.rdbuf();
        const json answer = json::parse(text.str());
        const double library = per_call_us(
            [&] { return answer.dump(-1, ' ', false, json::error_handler_t::replace); });
        const double ours = per_call_us([&] { return korvel::json_output::text(answer); });
        std::printf("%s %zu %.2f %.2f\n", argv[i], text.str().size(), library, ours);
    }
    return 0;
}
