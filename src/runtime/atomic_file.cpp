#include "runtime/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace runtime {

static bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int replace_file(const std::string& path, std::string_view content) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return 1;
    // The new file gets the ordinary permissions of a file the user creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const bool written = write_all(fd, content) && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

int append_whole(const std::string& path, std::string_view header, std::string_view record) {
    bool created = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return APPEND_NO_OPEN;
    const off_t before = ::lseek(fd, 0, SEEK_END);
    std::string text;
    if (created) text.append(header);
    text.append(record);
    const bool written = before >= 0 && write_all(fd, text) && ::fdatasync(fd) == 0;
    if (!written) {
        if (created) {
            ::unlink(path.c_str());
        } else if (before >= 0 && ::ftruncate(fd, before) == 0) {
            static_cast<void>(::fdatasync(fd));
        }
    }
    ::close(fd);  // the record is on the disk (or cut off) whatever close says
    return written ? APPEND_DONE : APPEND_FAILED;
}

}  // namespace runtime
