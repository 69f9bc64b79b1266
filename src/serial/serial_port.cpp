/*
 * Keeps the open ports in one table, indexed by port number less one, where a descriptor of 0 or
 * more marks an open port. Received bytes go through receive into the port's pending text and
 * leave it through take_line, so what follows a line end waits for the next read. The descriptors
 * stay non-blocking, and poll does the waiting against steady-clock deadlines. serial_connect has
 * to come first: the operations on an open port answer EBADF without it, and serial_release
 * empties the entry again. One termination message, apart from the table, serves the signal
 * handlers.
 */
#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "runtime/format.h"

namespace serial {

namespace {

constexpr int PORTS = 9;

// How long a read waits at most before it calls the port's wait hook again.
constexpr int HOOK_SLICE_MS = 40;

// One open port: its descriptor, the bytes received and not yet taken, its time-outs and what
// is done while a read waits.
struct Port {
    int fd = -1;
    std::string pending;  // received in arrival order, not yet returned as lines
    int read_interval_ms = 0;
    int write_per_byte_ms = 0;
    int write_constant_ms = 1000;
    std::function<void()> waiting;  // called every HOOK_SLICE_MS while a read waits; may be empty
};

std::array<Port, PORTS> ports;

// The range is tested before the table is indexed, so a port number outside 1 to 9 gives null just
// as a closed port does.
Port* open_port(int port) {
    if (port < 1 || port > PORTS || ports[port - 1].fd < 0) return nullptr;
    return &ports[port - 1];
}

using Clock = std::chrono::steady_clock;

// Never negative: poll would take a negative time as a wait without end.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits up to `timeout_ms` for bytes and appends what came: 0, ETIMEDOUT when nothing came, or
// the error (EIO when the other end has gone).
int receive(Port& p, int timeout_ms) {
    pollfd pfd{p.fd, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int ready = 0;
    while (true) {
        const int left = remaining_ms(deadline);
        // With a hook and a timeout of 100 ms the polls last about 40, 40 and 20 ms, the hook
        // running after the first two. Without a hook one poll takes the whole time.
        const int slice = p.waiting ? std::min(left, HOOK_SLICE_MS) : left;
        ready = ::poll(&pfd, 1, slice);
        // A slice equal to the time left was the last one, so an empty poll then means the
        // time-out has passed.
        if (ready != 0 || slice == left) break;
        p.waiting();
    }
    // An interrupted wait counts as success with nothing appended; serial_read_line then looks
    // again with the time that is left.
    if (ready < 0) return errno == EINTR ? 0 : errno;
    if (ready == 0) return ETIMEDOUT;
    std::array<char, 2048> buf{};
    const ssize_t got = ::read(p.fd, buf.data(), buf.size());
    if (got < 0) return errno == EAGAIN || errno == EINTR ? 0 : errno;
    // poll reported the descriptor ready, so no bytes here means a hang-up and not a quiet line.
    if (got == 0) return EIO;
    p.pending.append(buf.data(), static_cast<std::size_t>(got));
    return 0;
}

// A complete line at the front of the pending bytes, taken out: true when there was one. A line
// ends at an LF right after a CR; a line that has reached LINE_LIMIT characters ends there.
bool take_line(Port& p, std::string& line) {
    line.clear();
    char previous = 0;
    for (std::size_t i = 0; i < p.pending.size(); ++i) {
        const char c = p.pending[i];
        if (c == '\n' && previous == '\r') {
            p.pending.erase(0, i + 1);
            return true;
        }
        previous = c;
        // A CR or LF that does not complete a CR LF pair is dropped and the line goes on: "A", LF,
        // "B", CR LF gives "AB".
        if (c == '\r' || c == '\n') continue;
        // Tested only when a further character comes, so 255 characters followed by CR LF are
        // still one line. A 256th character stays in pending and begins the next line.
        if (static_cast<int>(line.size()) == LINE_LIMIT) {
            p.pending.erase(0, i);
            return true;
        }
        line += c;
    }
    // No line end yet: the partial text stays in pending and is scanned again from its start once
    // more bytes have come.
    line.clear();
    return false;
}

// B0 stands for a rate that is not in the table. serial_set_state refuses it, and baud_of is the
// inverse search over the same rates, giving 0 for any other code.
speed_t speed_code(int baud) {
    switch (baud) {
        case 300:
            return B300;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

int baud_of(speed_t code) {
    for (int baud : {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        if (speed_code(baud) == code) return baud;
    }
    return 0;
}

tcflag_t size_flag(int dbits) {
    switch (dbits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

int dbits_of(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

// The parity code a terminal's flags give (mark and space as the sticky-parity flag shows them).
int parity_of(tcflag_t cflag) {
    if ((cflag & PARENB) == 0) return 0;
    const bool odd = (cflag & PARODD) != 0;
    // With CMSPAR set, PARODD tells mark from space instead of odd from even; serial_set_state
    // sets the same pairs of flags.
    if ((cflag & CMSPAR) != 0) return odd ? 3 : 4;
    return odd ? 1 : 2;
}

}  // namespace

std::string device_path(int port, std::string_view program_dir) {
    const std::string link = std::string(program_dir) + "COM" + std::to_string(port);
    std::error_code ec;
    // The test looks at the link itself, so a link to a missing device is still chosen and the
    // open then fails. The directory needs its final "/", since the name is appended directly;
    // without a link COM3 is /dev/ttyS2.
    if (std::filesystem::is_symlink(link, ec)) return link;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string device_name(int port, std::string_view program_dir) {
    const std::filesystem::path path = device_path(port, program_dir);
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path.string();
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return path.string();
    // An absolute target replaces the link's directory, a relative one is joined to it:
    // /opt/a/COM1 pointing to ../dev/x gives /opt/dev/x. One link is followed, not a chain of
    // them.
    return (path.parent_path() / target).lexically_normal().string();
}

int serial_connect(int port, std::string_view program_dir) {
    if (port < 1 || port > PORTS) return ENODEV;
    // A port this program has already opened is refused too, which keeps its descriptor from being
    // overwritten and lost.
    if (ports[port - 1].fd >= 0) return STATUS_IN_USE;
    const std::string path = device_path(port, program_dir);
    // Without O_NONBLOCK the open could wait for a carrier signal. The flag stays on afterwards,
    // so reads and writes return at once and poll bounds the waiting.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (::isatty(fd) == 0) {
        ::close(fd);
        return ENOTTY;
    }
    // The lock is advisory, so it holds off programs that take the same lock. It belongs to the
    // open descriptor and goes when that is closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The code is saved first because close may change errno.
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? STATUS_IN_USE : e;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    ::cfmakeraw(&t);
    // CLOCAL makes the line ignore the modem control signals, so a cable without carrier works;
    // CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0 a read returns what is there and does not wait for a count of bytes or a
    // timer.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    ::tcflush(fd, TCIOFLUSH);
    // Entered only after every step has succeeded, so a failed connect leaves the port closed. A
    // new connection starts with the default time-outs and no hook.
    ports[port - 1] = Port{};
    ports[port - 1].fd = fd;
    return 0;
}

int serial_cancel_io(int port) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    // The system's queue and the bytes already taken from it both have to go, or an old reply
    // could be read as the answer to the next request.
    p->pending.clear();
    return ::tcflush(p->fd, TCIOFLUSH) == 0 ? 0 : errno;
}

int serial_set_state(int port, const PortState& state) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    termios t{};
    if (::tcgetattr(p->fd, &t) != 0) return errno;
    const speed_t speed = speed_code(state.baud);
    // Refused before anything is set, since B0 as an output speed asks the terminal to hang up.
    if (speed == B0) return EINVAL;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // The old size, parity and stop bits are cleared first because the new ones are only OR-ed in:
    // going from CS8 to CS7 without this would leave CS8.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= size_flag(state.dbits);
    switch (state.parity) {
        case 1:
            t.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            t.c_cflag |= PARENB;
            break;
        case 3:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case 4:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        // Code 0, and any code outside 1 to 4, leaves parity off.
        default:
            break;
    }
    if (state.sbits != 0) t.c_cflag |= CSTOPB;  // one and a half stop bits become two
    return ::tcsetattr(p->fd, TCSANOW, &t) == 0 ? 0 : errno;
}

int serial_get_state(int port, PortState& state) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    termios t{};
    if (::tcgetattr(p->fd, &t) != 0) return errno;
    state.baud = baud_of(::cfgetospeed(&t));
    state.parity = parity_of(t.c_cflag);
    state.dbits = dbits_of(t.c_cflag);
    // The terminal knows one or two stop bits only, so a port set with code 1 reads back as 2, and
    // a comparison of the two states finds them different.
    state.sbits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
    return 0;
}

int serial_set_timeouts(int port, int read_interval_ms, int write_per_byte_ms,
                        int write_constant_ms) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    p->read_interval_ms = read_interval_ms;
    p->write_per_byte_ms = write_per_byte_ms;
    p->write_constant_ms = write_constant_ms;
    return 0;
}

int serial_show_state(int port, int level, std::string& report) {
    PortState s;
    const int status = serial_get_state(port, s);
    if (status != 0) return status;
    report = " COM" + std::to_string(port) + ": baud" + runtime::I(s.baud, 7) + " parity" +
             runtime::I(s.parity, 2) + " data bits" + runtime::I(s.dbits, 2) + " stop code" +
             runtime::I(s.sbits, 2);
    if (level > 900) {
        // Not null: serial_get_state has just succeeded on the same port.
        const Port& p = *open_port(port);
        report += " read interval" + runtime::I(p.read_interval_ms, 5) + " ms, write" +
                  runtime::I(p.write_per_byte_ms, 5) + " ms/byte +" +
                  runtime::I(p.write_constant_ms, 5) + " ms";
    }
    return 0;
}

int serial_write_data(int port, std::string_view bytes) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    // The limit covers the whole message: 100 bytes at 2 ms each with a constant of 1000 ms give
    // 1200 ms.
    const int limit_ms =
        p->write_constant_ms + p->write_per_byte_ms * static_cast<int>(bytes.size());
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (!bytes.empty()) {
        const ssize_t put = ::write(p->fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        // EAGAIN means the output queue is full, so the loop goes on to wait for room. On any
        // return other than 0, part of the bytes may already have been sent.
        if (put < 0 && errno != EAGAIN && errno != EINTR) return errno;
        pollfd pfd{p->fd, POLLOUT, 0};
        const int left = remaining_ms(deadline);
        // An interrupted poll returns -1 and the write is tried again; the deadline stays the
        // same, so interruptions do not lengthen the total.
        if (left == 0 || ::poll(&pfd, 1, left) == 0) return ETIMEDOUT;
    }
    return 0;
}

int serial_read_line(int port, std::string& line, int timeout_ms) {
    line.clear();
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Pending bytes are looked at before any waiting, so a line already received is returned even
    // with a time-out of 0. On ETIMEDOUT a partial line stays pending for the next call.
    while (!take_line(*p, line)) {
        const int left = remaining_ms(deadline);
        if (left == 0) return ETIMEDOUT;
        const int status = receive(*p, left);
        if (status != 0) return status;
    }
    return 0;
}

int serial_drain(int port, int first_ms, int quiet_ms, int limit_ms) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    p->pending.clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    int wait_ms = first_ms;
    while (true) {
        // With first 500, quiet 50 and limit 2000, a silent line ends the drain after 500 ms. Once
        // something has come, each arrival starts a new wait of 50 ms, cut to what is left of the
        // 2000.
        const int status = receive(*p, std::min(wait_ms, remaining_ms(deadline)));
        p->pending.clear();
        // Silence is what the drain waits for, so this time-out is its success.
        if (status == ETIMEDOUT) return 0;
        if (status != 0) return status;
        if (remaining_ms(deadline) == 0) return 0;
        wait_ms = quiet_ms;
    }
}

namespace {

// What a signal that ends the program writes to the port first, kept where a signal handler may
// read it: plain bytes and a descriptor, set before the handlers are installed.
struct TerminationMessage {
    int fd = -1;
    std::array<char, 64> bytes{};
    std::size_t length = 0;
};

// One message for the whole program: setting it for a second port replaces that of the first.
TerminationMessage termination;

constexpr std::array<int, 4> ENDING_SIGNALS{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Writes the message (only async-signal-safe calls), then ends the program by the same signal
// with its default action.
extern "C" void send_termination_message(int sig) {
    if (termination.fd >= 0) {
        const int saved = errno;
        std::size_t done = 0;
        // The descriptor is non-blocking, so a write may take only part of the message or nothing.
        // The 100 tries keep a stuck port from holding the program in the handler.
        for (int tries = 0; done < termination.length && tries < 100; ++tries) {
            const ssize_t n =
                ::write(termination.fd, termination.bytes.data() + done, termination.length - done);
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        ::tcdrain(termination.fd);
        errno = saved;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void set_ending_signals(void (*handler)(int)) {
    // With no flags set, the signal being handled is blocked while its handler runs, so the one
    // raised at the handler's end takes its default action once the handler returns.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int sig : ENDING_SIGNALS) ::sigaction(sig, &action, nullptr);
}

}  // namespace

int serial_set_termination_message(int port, std::string_view bytes) {
    const Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    if (bytes.size() > termination.bytes.size()) return EINVAL;
    // The default actions are restored while the message changes, so that a signal in between
    // cannot send a half-copied message or an old length.
    set_ending_signals(SIG_DFL);
    std::copy(bytes.begin(), bytes.end(), termination.bytes.begin());
    termination.length = bytes.size();
    termination.fd = p->fd;
    set_ending_signals(send_termination_message);
    return 0;
}

int serial_set_wait_hook(int port, std::function<void()> hook) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    p->waiting = std::move(hook);
    return 0;
}

int serial_release(int port) {
    Port* p = open_port(port);
    if (p == nullptr) return EBADF;
    // The handlers go before the descriptor is closed: its number may be given to another file,
    // which would then receive the message.
    if (termination.fd == p->fd) {
        set_ending_signals(SIG_DFL);
        termination = TerminationMessage{};
    }
    ::tcflush(p->fd, TCIFLUSH);  // what was sent last still leaves
    // The entry is emptied even when the close fails, so the port counts as released in either
    // case; its pending bytes, time-outs and hook go with it.
    const int status = ::close(p->fd) == 0 ? 0 : errno;
    *p = Port{};
    return status;
}

}  // namespace serial
