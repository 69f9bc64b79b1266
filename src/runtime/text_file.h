// Files the program opens by a name a person gave (the data, MAT and list files, the logs named
// after them): only a regular file is opened, and nothing ever waits on one. A FIFO would hold
// the program until some writer came; a device or a directory is no text file at all. Their
// lines are read with a bound, so that a file without line ends (a binary chosen by mistake)
// cannot fill the memory.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

namespace runtime {

// Results of open_regular and InputFile::open.
inline constexpr int FILE_OPENED = 0;
inline constexpr int FILE_MISSING = 1;      // no such file (and none created)
inline constexpr int FILE_NOT_REGULAR = 2;  // a directory, FIFO, device or socket
inline constexpr int FILE_NO_OPEN = 3;      // access refused, or another failure

// Opens `path` with the open flags `flags` (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...), the
// descriptor in `fd` when FILE_OPENED. Anything but a regular file is refused: a device is not
// even opened (opening a serial line or a tape acts on it), and the open itself never waits (a
// FIFO is opened non-blocking and found out on the open descriptor).
[[nodiscard]] int open_regular(const std::string& path, int flags, int& fd);

// A text file opened for reading through open_regular, read as a stream. A failed read sets the
// stream's badbit.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` for reading at its start (an open file is closed first); the status of
    // open_regular.
    [[nodiscard]] int open(const std::string& path);
    bool is_open() const { return buffer_.fd >= 0; }
    void close();
    std::istream& stream() { return stream_; }

  private:
    struct Buffer : std::streambuf {
        int fd = -1;
        char bytes[4096]{};
        int_type underflow() override;
        void drop_buffered() { setg(nullptr, nullptr, nullptr); }
    };
    Buffer buffer_;
    std::istream stream_{&buffer_};
};

// The longest line read_line takes, without its line end. Every line the program reads from a
// file is short: a MAT or configuration record is read up to column 80 or 100, a list file line
// holds three indices. 4096 leaves room for any hand-made line with comments or long runs of
// blanks, while a file without line ends is given up after 4 KiB.
inline constexpr std::size_t MAX_LINE = 4096;

// Results of read_line.
inline constexpr int LINE_READ = 0;
inline constexpr int LINE_END = 1;       // the file has ended: no line read
inline constexpr int LINE_TOO_LONG = 2;  // more than `limit` characters before the line end
inline constexpr int LINE_FAILED = 3;    // the file cannot be read

// Reads the next line into `line`, without its line end (LF or CR LF); a last line without one
// counts. At most `limit` characters and a line end are ever held: a longer line is given up,
// the stream left within it.
[[nodiscard]] int read_line(std::istream& in, std::string& line, std::size_t limit = MAX_LINE);

// As read_line, but `line` keeps the line end as it was read ("" for a last line without one),
// for a reader that must keep the file's bytes as they are.
[[nodiscard]] int read_raw_line(std::istream& in, std::string& line, std::size_t limit = MAX_LINE);

// Appends `text` to the file at `path`, created when missing (a log): the status of
// open_regular, or FILE_NO_OPEN when the writing fails.
[[nodiscard]] int append_text(const std::string& path, std::string_view text);

}  // namespace runtime
