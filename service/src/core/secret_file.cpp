/*
 * Creates a new file that only its owner can read and write, writes a whole string into it and
 * syncs it, and removes the file again when the write or sync fails.
 */
#include "core/secret_file.h"

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace korvel::secret_file {

void create(const std::filesystem::path& path, const std::string& content) {
    // O_EXCL makes an existing path fail instead of being overwritten; O_NOFOLLOW refuses a
    // symbolic link as the last component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::size_t written = 0;
    // write may take fewer bytes than asked, so it loops; a zero or failed step ends the loop and
    // leads to the failure branch below.
    while (written < content.size()) {
        const ssize_t step = ::write(fd, content.data() + written, content.size() - written);
        if (step <= 0) {
            break;
        }
        written += static_cast<std::size_t>(step);
    }
    const bool complete = written == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        std::filesystem::remove(path);
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace korvel::secret_file
