/*
 * Opens regular files without waiting on them and reads them line by line within a bound. Reading
 * and appending both go through open_regular, which hands back a blocking descriptor. InputFile's
 * buffer refills from that descriptor on demand, and a failed read reaches read_raw_line as the
 * stream's badbit. read_line is read_raw_line with the line end taken off.
 */
#include "runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ios>

namespace runtime {

namespace {

int status_of_open(int error) {
    if (error == ENOENT) return FILE_MISSING;
    // A directory opened for writing, a FIFO without a reader opened non-blocking for writing,
    // a socket.
    if (error == EISDIR || error == ENXIO || error == EOPNOTSUPP) return FILE_NOT_REGULAR;
    return FILE_NO_OPEN;
}

}  // namespace

int open_regular(const std::string& path, int flags, int& fd) {
    fd = -1;
    struct stat st {};
    // A failing stat is not an error yet: the open below creates the file when O_CREAT is given,
    // or reports why it cannot be opened.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return FILE_NOT_REGULAR;
    // What the name gives may change after the look: the descriptor itself decides.
    const int opened = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (opened < 0) return status_of_open(errno);
    if (::fstat(opened, &st) != 0) {
        ::close(opened);
        return FILE_NO_OPEN;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return FILE_NOT_REGULAR;
    }
    // Non-blocking mode was needed for the open alone; without this step it would stay on for the
    // caller's reads and writes.
    const int status = ::fcntl(opened, F_GETFL);
    if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(opened);
        return FILE_NO_OPEN;
    }
    fd = opened;
    return FILE_OPENED;
}

int append_text(const std::string& path, std::string_view text) {
    int fd = -1;
    const int status = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, fd);
    if (status != FILE_OPENED) return status;
    bool written = true;
    while (written && !text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        written = n > 0;
        if (written) text.remove_prefix(static_cast<std::size_t>(n));
    }
    // The close comes first in the condition, so the descriptor is given back even after a failed
    // write.
    return ::close(fd) == 0 && written ? FILE_OPENED : FILE_NO_OPEN;
}

InputFile::~InputFile() {
    close();
}

int InputFile::open(const std::string& path) {
    close();
    return open_regular(path, O_RDONLY, buffer_.fd);
}

void InputFile::close() {
    if (buffer_.fd >= 0) ::close(buffer_.fd);
    buffer_.fd = -1;
    buffer_.drop_buffered();
    // The end-of-file or bad state of the last file would otherwise stop the first read of the
    // next one.
    stream_.clear();
}

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd < 0) return traits_type::eof();
    ssize_t n = 0;
    do {
        n = ::read(fd, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // A failed read is no end of the file: the stream turns this into its badbit.
        if (n < 0) throw std::ios_base::failure("read");
        return traits_type::eof();
    }
    setg(bytes, bytes, bytes + n);
    return traits_type::to_int_type(*gptr());
}

int read_raw_line(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    char c = 0;
    while (in.get(c)) {
        line.push_back(c);
        if (c == '\n') break;
        // The line so far may still end in the CR of a CR LF.
        if (line.size() > limit + 1) return LINE_TOO_LONG;
    }
    // Tested before the empty line, so a line cut short by a failed read is not taken for a last
    // line without a line end.
    if (in.bad()) return LINE_FAILED;
    if (line.empty()) return LINE_END;
    // With limit 4, "abcd" and CR LF make 6 characters, less 2 leaves 4: read. "abcde" and LF also
    // make 6, but less 1 leaves 5: too long.
    const std::size_t end = line.ends_with("\r\n") ? 2 : line.ends_with('\n') ? 1 : 0;
    return line.size() - end > limit ? LINE_TOO_LONG : LINE_READ;
}

int read_line(std::istream& in, std::string& line, std::size_t limit) {
    const int status = read_raw_line(in, line, limit);
    if (line.ends_with('\n')) line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
    return status;
}

}  // namespace runtime
