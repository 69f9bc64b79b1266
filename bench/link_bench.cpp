// One position query ("?P;", its reply and the ACK, as CPOS exchanges it) over a
// pseudo-terminal, next to a bare write and read of the same line on the same pseudo-terminal:
// what the link's byte-by-byte writes, its purge before sending and the reply's decoding cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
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
    std::array<float, 6> positions{};
    for (auto _ : state) {
        control::SEND9000("?P;");
        const control::ReplyLine r = control::READ9000();
        control::SEND_ACK();
        std::string reply = r.text;
        reply.resize(control::LINE_LENGTH, ' ');
        int decoded = 0;
        benchmark::DoNotOptimize(control::decode_positions(reply, positions, decoded));
    }
}
BENCHMARK(BM_PositionQueryExchange)->Unit(benchmark::kMicrosecond);

void BM_BareWriteReadRoundTrip(benchmark::State& state) {
    LinkSetup link;
    std::string line;
    for (auto _ : state) {
        (void)serial::serial_write_data(1, "?P;\r\n");
        benchmark::DoNotOptimize(serial::serial_read_line(1, line, 2000));
    }
}
BENCHMARK(BM_BareWriteReadRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
