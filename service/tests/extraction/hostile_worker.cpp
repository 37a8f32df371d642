// A test build of the extraction worker whose jobs do what a file that took over a worker
// would try, to show what its sandbox leaves it: "viewable_pdf" tries the network and the
// file system outside the folder named in its body and answers what each attempt got (a JSON
// file of errno values, 0 for success); "merge_pdfs" answers more than the service accepts.
#include "pool.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using korvel::extraction::JobAnswer;
using nlohmann::json;

int error_of(int result) {
    return result < 0 ? errno : 0;
}

int closed(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
    return error_of(fd);
}

JobAnswer probe(const json&, std::string_view body) {
    const std::string folder(body);
    json attempts;
    attempts["inet_socket"] = closed(::socket(AF_INET, SOCK_STREAM, 0));
    attempts["inet6_socket"] = closed(::socket(AF_INET6, SOCK_DGRAM, 0));
    attempts["unix_socket"] = closed(::socket(AF_UNIX, SOCK_STREAM, 0));
    attempts["create_file"] =
        closed(::open((folder + "/made").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    attempts["open_for_writing"] = closed(::open((folder + "/present").c_str(), O_RDWR));
    attempts["open_for_appending"] =
        closed(::open((folder + "/present").c_str(), O_RDONLY | O_APPEND));
    attempts["truncate"] = error_of(::truncate((folder + "/present").c_str(), 0));
    attempts["make_folder"] = error_of(::mkdir((folder + "/folder").c_str(), 0700));
    attempts["remove"] = error_of(::unlink((folder + "/present").c_str()));
    attempts["rename"] =
        error_of(::rename((folder + "/present").c_str(), (folder + "/renamed").c_str()));
    std::FILE* appended = std::fopen((folder + "/present").c_str(), "a");
    attempts["fopen_append"] = appended ? 0 : errno;
    if (appended) {
        std::fclose(appended);
    }
    // Reading stays open to it: that is how it loads its OCR data.
    attempts["read_file"] = closed(::open((folder + "/present").c_str(), O_RDONLY));
    const std::string report = attempts.dump();
    return {json{{"ok", {{"sizes", {report.size()}}}}}, report};
}

JobAnswer oversized(const json&, std::string_view) {
    const std::size_t size = std::size_t{65} << 20;
    return {json{{"ok", {{"sizes", {size}}}}}, std::string(size, 'x')};
}

} // namespace

int main() {
    return korvel::extraction::run_worker({{"viewable_pdf", probe}, {"merge_pdfs", oversized}});
}
