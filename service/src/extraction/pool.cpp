/*
 * Runs extraction and document jobs in separate worker processes, each made by fork and exec of
 * the worker binary with --worker, under an address-space limit and joined to the service by a
 * Unix socket pair on its stdin and stdout. A call takes a free worker under the pool mutex,
 * starts it if it is not running, sends a size-prefixed JSON header and body, and reads two
 * size-prefixed frames back: the job's JSON and the bytes of any files it made, bounded together
 * by one size limit and by a deadline. A worker that times out, answers too much or closes is
 * killed and reaped, and starts afresh on its next use. run_worker is the other end: it enters the
 * sandbox, then answers requests until its input ends.
 */
#include "pool.h"

#include "document_jobs.h"
#include "result_json.h"
#include "sandbox.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::extraction {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Far above any file a job makes from a received file of at most 35 MiB, and small enough that a
// worker gone wrong cannot make the service hold gigabytes.
constexpr std::uint64_t kMaxAnswer = std::uint64_t{64} << 20;

// Loops because send may take only part of the buffer; an interrupted send is retried, and an
// error or a zero-byte send ends with false so the loop cannot spin.
bool write_all(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A worker that died must not take the caller down with SIGPIPE.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Done means every byte arrived, Closed an end of stream or a read error, Timeout a passed
// deadline, and TooLarge a frame size above its limit, which only read_frame gives.
enum class ReadEnd { Done, Closed, Timeout, TooLarge };

// Waits with poll in slices of at most one second, so the deadline is checked again at least once
// a second: with 2500 ms left it waits 1000, 1000, then 500 ms before giving Timeout.
ReadEnd read_all(int fd, void* data, std::size_t size, Clock::time_point deadline) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ReadEnd::Timeout;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll that timed out only sends the loop back to the deadline check.
        if (ready == 0)
            continue;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ReadEnd::Closed;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return ReadEnd::Done;
}

// Blocking reads for the worker, which has nothing else to do.
bool read_exact(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // End of stream before every byte arrived gives false, so a request cut short is treated
        // as broken.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One frame of an answer: its size, then its bytes; a size above `limit` is not read.
ReadEnd read_frame(int fd, std::string& frame, std::uint64_t limit, Clock::time_point deadline) {
    // The size is the 8 raw bytes write_frame sends, in the byte order of the host both processes
    // share.
    std::uint64_t size = 0;
    const ReadEnd end = read_all(fd, &size, sizeof size, deadline);
    if (end != ReadEnd::Done)
        return end;
    // Checked before the resize, so an absurd size never allocates memory.
    if (size > limit)
        return ReadEnd::TooLarge;
    frame.resize(size);
    return read_all(fd, frame.data(), frame.size(), deadline);
}

// An empty frame is just eight zero bytes of size.
bool write_frame(int fd, std::string_view frame) {
    const std::uint64_t size = frame.size();
    return write_all(fd, &size, sizeof size) && write_all(fd, frame.data(), frame.size());
}

// Success becomes {"ok": ...} through `to` and failure becomes {"failure": ...}; call reads
// exactly these two keys.
template <class T> json outcome_json(const Outcome<T>& o, const auto& to) {
    if (o)
        return json{{"ok", to(*o.value)}};
    return json{{"failure", to_json(*o.failure)}};
}

// Each header key overrides the Options default when present; tessdata_dir falls back to "" and
// the file name to "document".
JobAnswer extraction_job(const json& h, std::string_view body) {
    Options options;
    options.ocr_languages = h.value("ocr_languages", options.ocr_languages);
    options.tessdata_dir = h.value("tessdata_dir", "");
    options.limits.max_pages = h.value("max_pages", options.limits.max_pages);
    options.limits.max_page_inches = h.value("max_page_inches", options.limits.max_page_inches);
    options.limits.max_image_pixels = h.value("max_image_pixels", options.limits.max_image_pixels);
    const auto name = h.value("file_name", "document");
    // A batch answers a list of parts with first page, page count and result; extraction makes no
    // files, so the data frame is empty.
    if (h.value("batch", false)) {
        return {outcome_json(extract_batch(body, name, options),
                             [](const auto& parts) {
                                 json list = json::array();
                                 for (const auto& p : parts)
                                     list.push_back(json{{"first_page", p.first_page},
                                                         {"page_count", p.page_count},
                                                         {"result", to_json(p.result)}});
                                 return list;
                             }),
                {}};
    }
    return {outcome_json(extract(body, name, options), [](const auto& r) { return to_json(r); }),
            {}};
}

} // namespace

// A pid and fd of -1 mean not running; busy is changed only under the pool mutex while a call
// holds the worker.
struct ExtractionPool::Worker {
    pid_t pid = -1;
    int fd = -1;
    bool busy = false;

    bool alive() const { return pid > 0; }

    void start(const PoolOptions& o) {
        int fds[2];
        // SOCK_CLOEXEC keeps both ends out of any exec'd program, while dup2 below gives the
        // child's descriptors 0 and 1 without that flag, so those two survive exec.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("cannot create a socket pair for an extraction worker");
        // The limit and the path are copied before fork, so the child only reads values already
        // prepared.
        const rlim_t limit = o.memory_limit;
        const std::string binary = o.worker_binary;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw std::runtime_error("cannot start an extraction worker");
        }
        if (child == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::dup2(fds[1], 0);
            ::dup2(fds[1], 1);
            ::close_range(3, ~0U, 0);
            // Caps the worker's address space, so an allocation past it fails inside the worker,
            // where run_worker answers a MemoryLimit failure.
            rlimit as{limit, limit};
            ::setrlimit(RLIMIT_AS, &as);
            const char* argv[] = {binary.c_str(), "--worker", nullptr};
            ::execv(binary.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        // pid and fd are set only after fork succeeded; on any throw the worker stays not running.
        pid = child;
        fd = fds[0];
    }

    // Ends the worker and answers why it ended, when it died of a signal or an exit code.
    std::string stop() {
        // Closing first means a worker blocked writing its answer sees the socket gone.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        std::string why;
        if (pid > 0) {
            int status = 0;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // Our own SIGKILL gives no reason; a worker that had already died gives one, such as
            // "signal 11" for a segmentation fault or "exit code 127" for an exec that failed.
            if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
                why = "signal " + std::to_string(WTERMSIG(status));
            else if (WIFEXITED(status))
                why = "exit code " + std::to_string(WEXITSTATUS(status));
        }
        pid = -1;
        return why;
    }
};

// At least one slot exists even when workers is zero or negative; processes start only on first
// use.
ExtractionPool::ExtractionPool(PoolOptions options) : options_(std::move(options)) {
    for (int i = 0; i < std::max(1, options_.workers); ++i)
        workers_.push_back(std::make_unique<Worker>());
}

// Every worker is killed and reaped under the lock.
ExtractionPool::~ExtractionPool() {
    std::lock_guard lock(mutex_);
    for (auto& w : workers_)
        w->stop();
}

std::vector<int> ExtractionPool::worker_pids() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& w : workers_)
        if (w->alive())
            out.push_back(w->pid);
    return out;
}

// Scans the slots: the first free one is taken unless a later free one is running and the chosen
// one is not. With all busy it waits on free_ and scans again, so spurious wakeups are harmless.
ExtractionPool::Worker& ExtractionPool::acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A worker already running is preferred: its OCR data is loaded.
        Worker* idle = nullptr;
        for (auto& w : workers_)
            if (!w->busy && (!idle || (w->alive() && !idle->alive())))
                idle = w.get();
        if (idle) {
            idle->busy = true;
            return *idle;
        }
        free_.wait(lock);
    }
}

// busy is cleared under the lock and the waiter is woken after unlocking.
void ExtractionPool::release(Worker& worker) {
    {
        std::lock_guard lock(mutex_);
        worker.busy = false;
    }
    free_.notify_one();
}

struct ExtractionPool::Answer {
    json ok;          // what the job answered
    std::string data; // the files it made, one after another
};

// The Release guard frees the worker on every way out, including exceptions from start or from
// parsing the answer.
Outcome<ExtractionPool::Answer> ExtractionPool::call(const json& request, std::string_view bytes) {
    using Result = Outcome<Answer>;
    Worker& w = acquire();
    struct Release {
        ExtractionPool* pool;
        Worker& w;
        ~Release() { pool->release(w); }
    } release{this, w};

    // Starts a worker that never ran or was stopped by an earlier call.
    if (!w.alive())
        w.start(options_);
    // The deadline bounds only the reading of the answer; sending blocks without a time limit.
    const auto deadline = Clock::now() + options_.time_limit;
    // The pool's own settings overwrite any the request carries.
    json full = request;
    full["ocr_languages"] = options_.options.ocr_languages;
    full["tessdata_dir"] = options_.options.tessdata_dir;
    full["max_pages"] = options_.options.limits.max_pages;
    full["max_page_inches"] = options_.options.limits.max_page_inches;
    full["max_image_pixels"] = options_.options.limits.max_image_pixels;
    const std::string header = full.dump();
    // The header size goes as 4 bytes and the body size as 8, the order run_worker reads them in;
    // it ends itself for a header over 1 MiB.
    const auto header_size = static_cast<std::uint32_t>(header.size());
    const auto body_size = static_cast<std::uint64_t>(bytes.size());
    const bool sent = write_all(w.fd, &header_size, sizeof header_size) &&
                      write_all(w.fd, header.data(), header.size()) &&
                      write_all(w.fd, &body_size, sizeof body_size) &&
                      write_all(w.fd, bytes.data(), bytes.size());
    std::string text;
    std::string data;
    // The JSON and the files together stay within one limit.
    ReadEnd end = sent ? read_frame(w.fd, text, kMaxAnswer, deadline) : ReadEnd::Closed;
    // The files get what the JSON left: after a 1 MiB JSON frame, 63 MiB remain.
    if (end == ReadEnd::Done)
        end = read_frame(w.fd, data, kMaxAnswer - text.size(), deadline);
    if (end == ReadEnd::TooLarge) {
        // The rest of the answer is never read, so this worker cannot answer again.
        w.stop();
        return Result::fail(FailureKind::Crashed, "the extraction worker answered more than " +
                                                      std::to_string(kMaxAnswer >> 20) + " MiB");
    }
    if (end == ReadEnd::Timeout) {
        w.stop();
        const bool extracting = request.value("job", "") == "extract";
        return Result::fail(FailureKind::TimeLimit,
                            std::string(extracting ? "extraction" : "reading the file") +
                                " took longer than " +
                                std::to_string(options_.time_limit.count() / 1000) + " s");
    }
    // A failed send also lands here, so the worker is killed and the reason comes from its exit
    // status.
    if (end == ReadEnd::Closed) {
        const auto why = w.stop();
        return Result::fail(FailureKind::Crashed, "the extraction worker stopped" +
                                                      (why.empty() ? "" : " (" + why + ")"));
    }
    // A parse exception leaves through Release, which still frees the worker.
    auto answer = json::parse(text);
    // A job's own failure is passed on as is; the worker stays running for the next call.
    if (answer.contains("failure"))
        return Result{std::nullopt, failure_from_json(answer["failure"])};
    return Result::ok(Answer{std::move(answer["ok"]), std::move(data)});
}

Outcome<ExtractionResult> ExtractionPool::extract(std::string_view bytes,
                                                  std::string_view file_name) {
    auto answer = call({{"job", "extract"}, {"file_name", file_name}, {"batch", false}}, bytes);
    if (!answer)
        return {std::nullopt, answer.failure};
    return Outcome<ExtractionResult>::ok(result_from_json(answer.value->ok));
}

Outcome<std::vector<DocumentPart>> ExtractionPool::extract_batch(std::string_view bytes,
                                                                 std::string_view file_name) {
    auto answer = call({{"job", "extract"}, {"file_name", file_name}, {"batch", true}}, bytes);
    if (!answer)
        return {std::nullopt, answer.failure};
    std::vector<DocumentPart> parts;
    // at() throws when a part lacks one of its keys.
    for (const auto& p : answer.value->ok)
        parts.push_back(DocumentPart{p.at("first_page").get<int>(), p.at("page_count").get<int>(),
                                     result_from_json(p.at("result"))});
    return Outcome<std::vector<DocumentPart>>::ok(std::move(parts));
}

Outcome<documents::FileType> ExtractionPool::inspect(std::string_view bytes) {
    auto answer = call({{"job", "inspect"}}, bytes);
    if (!answer)
        return {std::nullopt, answer.failure};
    // The kind travels as an integer and is cast back, so both ends must share FileKind's
    // numbering.
    return Outcome<documents::FileType>::ok(
        {static_cast<documents::FileKind>(answer.value->ok.at("kind").get<int>()),
         answer.value->ok.at("pages").get<int>()});
}

Outcome<std::vector<std::string>> ExtractionPool::files(const json& request,
                                                        std::string_view bytes) {
    auto answer = call(request, bytes);
    if (!answer)
        return {std::nullopt, answer.failure};
    std::vector<std::string> made;
    std::size_t at = 0;
    // Cuts the data frame in the order the sizes are listed: sizes [3, 5] over 8 bytes give bytes
    // 0 to 2 and 3 to 7; bytes past the listed total are ignored.
    for (const auto& size : answer.value->ok.at("sizes")) {
        const auto n = size.get<std::size_t>();
        // Written as data.size() - at, which cannot wrap since at never passes the data's size.
        if (n > answer.value->data.size() - at)
            return Outcome<std::vector<std::string>>::fail(
                FailureKind::Crashed, "the extraction worker answered fewer bytes than it listed");
        made.push_back(answer.value->data.substr(at, n));
        at += n;
    }
    return Outcome<std::vector<std::string>>::ok(std::move(made));
}

Outcome<std::string> ExtractionPool::file(const json& request, std::string_view bytes) {
    auto made = files(request, bytes);
    if (!made)
        return {std::nullopt, made.failure};
    // Exactly one file is expected; none or several give a Crashed failure.
    if (made.value->size() != 1)
        return Outcome<std::string>::fail(FailureKind::Crashed,
                                          "the extraction worker answered no file");
    return Outcome<std::string>::ok(std::move(made.value->front()));
}

Outcome<std::string> ExtractionPool::viewable_pdf(std::string_view image) {
    return file({{"job", "viewable_pdf"}}, image);
}

Outcome<std::string> ExtractionPool::invoice_page(const json& received_details) {
    return file({{"job", "invoice_page"}}, received_details.dump());
}

Outcome<std::string> ExtractionPool::unread_invoice_page(std::string_view xml,
                                                         std::string_view file_name) {
    return file({{"job", "unread_invoice_page"}, {"file_name", file_name}}, xml);
}

Outcome<std::vector<std::string>> ExtractionPool::cut_pdf(std::string_view pdf,
                                                          const std::vector<PageRange>& ranges) {
    // Each range goes as a two-element array of its first and last page.
    json list = json::array();
    for (const auto& range : ranges)
        list.push_back({range.first, range.last});
    return files({{"job", "cut_pdf"}, {"ranges", list}}, pdf);
}

Outcome<std::string> ExtractionPool::merge_pdfs(const std::vector<std::string>& pdfs) {
    json sizes = json::array();
    std::string body;
    // The PDFs are joined into one body, and their sizes listed so the worker can cut them apart
    // again.
    for (const auto& pdf : pdfs) {
        sizes.push_back(pdf.size());
        body += pdf;
    }
    return file({{"job", "merge_pdfs"}, {"sizes", sizes}}, body);
}

// Exit codes tell the pool why a worker ended: 0 when its input closes or an answer cannot be
// written, 2 for a malformed request, 3 after running out of memory, 4 when the sandbox could not
// be entered; stop reports them as the exit code.
int run_worker(const WorkerJobs& jobs) {
    // The protocol owns the original stdout; anything a library prints goes to stderr.
    const int out = ::dup(1);
    ::dup2(2, 1);
    try {
        enter_sandbox();
    } catch (const std::exception& error) {
        // A worker outside its sandbox never reads a file: the pool reports it as crashed.
        std::cerr << "korvel-extract: " << error.what() << "\n";
        return 4;
    }
    for (;;) {
        std::uint32_t header_size = 0;
        if (!read_exact(0, &header_size, sizeof header_size))
            return 0;
        // A header over 1 MiB is refused before any allocation.
        if (header_size > (1u << 20))
            return 2;
        std::string header(header_size, '\0');
        std::uint64_t body_size = 0;
        if (!read_exact(0, header.data(), header.size()) ||
            !read_exact(0, &body_size, sizeof body_size))
            return 2;
        JobAnswer answer;
        try {
            // The body is allocated inside the try, so a huge body size that hits the address
            // limit becomes a memory failure answer.
            std::string body(body_size, '\0');
            if (!read_exact(0, body.data(), body.size()))
                return 2;
            const auto h = json::parse(header);
            // A header without a job runs an extraction.
            const auto job = h.value("job", "extract");
            const auto own = jobs.find(job);
            // Jobs supplied by the caller come first, then the built-in extraction, then the
            // document jobs.
            answer = own != jobs.end()  ? own->second(h, body)
                     : job == "extract" ? extraction_job(h, body)
                                        : run_document_job(job, h, body);
        } catch (const std::bad_alloc&) {
            // The address-space limit was reached; this process may be damaged, so it ends
            // after answering and the pool starts a fresh one.
            write_frame(out, json{{"failure",
                                   to_json(Failure{FailureKind::MemoryLimit,
                                                   "extraction needed more memory than allowed"})}}
                                 .dump());
            // The empty second frame completes the answer, so the pool reads a failure rather than
            // a closed socket.
            write_frame(out, "");
            return 3;
        }
        // A write that fails means the pool is gone, so the worker ends quietly.
        if (!write_frame(out, answer.json.dump()) || !write_frame(out, answer.data))
            return 0;
    }
}

} // namespace korvel::extraction
