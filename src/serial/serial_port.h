// The serial-port service of the controller link: ports COM1 to COM9 opened raw, for one
// program at a time, with every wait bounded. Each operation returns 0 or the operating
// system's error code; a port held by another program gives 5.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace serial {

// Line settings: baud rate, parity code (0 none, 1 odd, 2 even, 3 mark, 4 space), data bits and
// stop-bit code (0 one, 1 one and a half, 2 two).
struct PortState {
    int baud = 0;
    int parity = 0;
    int dbits = 0;
    int sbits = 0;
    friend bool operator==(const PortState&, const PortState&) = default;
};

// Longest line kept by serial_read_line; the rest of a longer line forms the next line.
inline constexpr int LINE_LIMIT = 255;

// Status of a port already held by another program.
inline constexpr int STATUS_IN_USE = 5;

// The device of port COMn: where the link "COMn" in `program_dir` points, else /dev/ttyS(n-1).
std::string device_path(int port, std::string_view program_dir);
// The device that port COMn names, for messages: the target of the link "COMn" in
// `program_dir` (a relative target taken from the link's directory), else /dev/ttyS(n-1).
std::string device_name(int port, std::string_view program_dir);

// Opens COMn for this program alone, raw, and purges both queues. ENOENT when the device does
// not exist, ENOTTY when it is not a terminal, STATUS_IN_USE when another program holds it.
[[nodiscard]] int serial_connect(int port, std::string_view program_dir);
// Discards everything received and not yet read, and everything not yet sent.
[[nodiscard]] int serial_cancel_io(int port);
[[nodiscard]] int serial_set_state(int port, const PortState& state);
[[nodiscard]] int serial_get_state(int port, PortState& state);
// The read-interval time-out, the write time per byte and the constant write time-out, ms.
[[nodiscard]] int serial_set_timeouts(int port, int read_interval_ms, int write_per_byte_ms,
                                      int write_constant_ms);
// A report of the port's settings: level 3 the line settings, 901 the time-outs as well.
[[nodiscard]] int serial_show_state(int port, int level, std::string& report);
// Writes the bytes; returns when they are written or the write time-out has passed (ETIMEDOUT).
[[nodiscard]] int serial_write_data(int port, std::string_view bytes);
// The next complete line (ended by CR LF; every CR and LF left out; at most LINE_LIMIT
// characters) into `line`, waiting at most `timeout_ms`; ETIMEDOUT when no complete line came.
// Bytes received stay queued in arrival order between calls.
[[nodiscard]] int serial_read_line(int port, std::string& line, int timeout_ms);
// Reads and discards what has arrived and what arrives next: waits up to `first_ms` for
// something to come, then until nothing has come for `quiet_ms`; at most `limit_ms` in all.
[[nodiscard]] int serial_drain(int port, int first_ms, int quiet_ms, int limit_ms);
// Sets what is done while a read or a drain of the open port waits (the window kept drawn): the
// hook is called at least every 40 ms of waiting. EBADF when the port is not open; the hook
// goes with the port's release.
[[nodiscard]] int serial_set_wait_hook(int port, std::function<void()> hook);
// Purges and closes the port; EBADF when it is not open. A termination message set for the
// port is withdrawn.
[[nodiscard]] int serial_release(int port);

// Sets the bytes written to the open port when the program is ended by a signal (an interrupt
// at the terminal, a closed terminal, a termination request) before it releases the port; the
// signal then ends the program as it would have. EBADF when the port is not open, EINVAL when
// the message is longer than 64 bytes.
[[nodiscard]] int serial_set_termination_message(int port, std::string_view bytes);

}  // namespace serial
