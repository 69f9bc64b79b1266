// One position query ("?P;", its reply and the ACK, as CPOS exchanges it) over a
// pseudo-terminal, next to the same exchange as a plain POSIX round trip on the same
// pseudo-terminal (opened raw with termios, the query and the ACK each written whole, the reply
// awaited with poll and read): what the link's byte-by-byte writes, its purge before sending and
// the reply's decoding cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "control/link.h"
#include "control/port_settings.h"
#include "control/replies.h"
#include "core/file_names.h"
#include "kit/kit.h"
#include "kit/tty/tty_backend.h"
#include "serial/serial_port.h"

namespace {

namespace fs = std::filesystem;

// The controller's side: answers "?P;" with six positions, nothing else.
class Responder {
  public:
    Responder() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        (void)::grantpt(master_);
        (void)::unlockpt(master_);
        dir_ = fs::temp_directory_path() / ("dravix-link-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::remove(dir_ / "COM1");
        fs::create_symlink(::ptsname(master_), dir_ / "COM1");
        thread_ = std::thread([this] { run(); });
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
        ::close(master_);
        fs::remove_all(dir_);
    }
    std::string dir() const { return dir_.string() + "/"; }

  private:
    void run() {
        std::string partial;
        std::array<char, 512> buf{};
        while (!stop_) {
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, 10) <= 0) continue;
            const ssize_t got = ::read(master_, buf.data(), buf.size());
            if (got <= 0) {
                ::usleep(1000);
                continue;
            }
            partial.append(buf.data(), static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = partial.find("\r\n")) != std::string::npos) {
                const bool query = partial.compare(0, end, "?P;") == 0;
                partial.erase(0, end + 2);
                if (query) (void)::write(master_, REPLY.data(), REPLY.size());
            }
        }
    }

    static constexpr std::string_view REPLY = ":12.345:-6.172:45.000:-90.000:2.000:2.000\r\n";
    int master_ = -1;
    fs::path dir_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The link opened on the responder's pseudo-terminal, with a terminal backend for its messages.
struct LinkSetup {
    Responder responder;
    std::istringstream in;
    std::ostringstream out, err;
    kit::tty::TtyBackend backend{in, out, err, false};
    LinkSetup() {
        kit::use_backend(&backend);
        core::FILE_NAMES.PROGDIR = responder.dir();
        control::PORT_SETTINGS = {0, 0, 1, 9600, 0, 8, 0};
        (void)serial::serial_connect(1, responder.dir());
        (void)serial::serial_set_state(1, {9600, 0, 8, 0});
    }
    ~LinkSetup() {
        (void)serial::serial_release(1);
        kit::use_backend(nullptr);
    }
};

void BM_PositionQueryExchange(benchmark::State& state) {
    LinkSetup link;
    for (auto _ : state) {
        control::SEND9000("?P;");
        const control::ReplyLine r = control::READ9000();
        control::SEND_ACK();
        std::string reply = r.text;
        reply.resize(control::LINE_LENGTH, ' ');
        benchmark::DoNotOptimize(control::decode_positions(reply, 6));
    }
}
BENCHMARK(BM_PositionQueryExchange)->Unit(benchmark::kMicrosecond);

// The pseudo-terminal opened as a program without the link would open it: raw, 9600 baud, 8N1.
class BarePort {
  public:
    explicit BarePort(const std::string& device)
        : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios t{};
        if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return;
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        (void)::cfsetispeed(&t, B9600);
        (void)::cfsetospeed(&t, B9600);
        raw_ = ::tcsetattr(fd_, TCSANOW, &t) == 0;
    }
    ~BarePort() {
        if (fd_ >= 0) ::close(fd_);
    }
    BarePort(const BarePort&) = delete;
    BarePort& operator=(const BarePort&) = delete;
    bool ready() const { return raw_; }

    // Writes the query, reads its reply line (without CR LF) within 2 s and sends the ACK;
    // false on a failed write or a reply that did not come.
    bool exchange(std::string_view query, std::string& reply) {
        if (!write_all(query)) return false;
        reply.clear();
        std::size_t end;
        while ((end = pending_.find("\r\n")) == std::string::npos) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 2000) <= 0) return false;
            const ssize_t got = ::read(fd_, buf_.data(), buf_.size());
            if (got <= 0) return false;
            pending_.append(buf_.data(), static_cast<std::size_t>(got));
        }
        reply.assign(pending_, 0, end);
        pending_.erase(0, end + 2);
        return write_all(ACK_LINE);
    }

  private:
    bool write_all(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
            if (put <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

    static constexpr std::string_view ACK_LINE = "\x06\r\n";  // what SEND_ACK sends
    int fd_ = -1;
    bool raw_ = false;
    std::string pending_;
    std::array<char, 512> buf_{};
};

void BM_BarePosixRoundTrip(benchmark::State& state) {
    Responder responder;
    BarePort port(responder.dir() + "COM1");
    if (!port.ready()) {
        state.SkipWithError("the pseudo-terminal did not open");
        return;
    }
    std::string reply;
    for (auto _ : state) {
        if (!port.exchange("?P;\r\n", reply)) {
            state.SkipWithError("no reply");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_BarePosixRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
