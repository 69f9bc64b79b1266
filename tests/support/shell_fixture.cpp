// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include "shell_fixture.h"

#include <fstream>
#include <random>

#include "control/records_reset.h"
#include "core/file_names.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/records_reset.h"
#include "core/wavel.h"
#include "crystal/records_reset.h"
#include "kit/kit.h"
#include "kit/records_reset.h"
#include "measure/records_reset.h"
#include "runtime/clock.h"
#include "runtime/records_reset.h"
#include "serial/records_reset.h"
#include "shell/main_program.h"
#include "shell/records_reset.h"

namespace testing_support {

// Two random numbers in the name keep test processes that run at the same time out of each other's
// directories.
TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("dravix-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before a program or simulator is started on it.
    std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const {
    // A file that can't be opened reads as an empty string, so a test that must tell missing from
    // empty uses exists().
    std::ifstream f(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

void reset_records() {
    runtime::reset_runtime_records();
    serial::reset_serial_records();
    kit::reset_kit_records();
    core::reset_core_records();
    crystal::reset_crystal_records();
    control::reset_control_records();
    measure::reset_measure_records();
    shell::reset_shell_records();
    // Hooks are installed last, after the resets, so none of the resets above can undo them.
    shell::install_hooks();
}

void ShellTest::SetUp() {
    runtime::set_clock([] { return runtime::LocalTime{2026, 12, 17, 21, 30, 44, 0}; });
    backend_ = std::make_unique<kit::tty::TtyBackend>(in_, out_, err_, true);
    kit::use_backend(backend_.get());
    // Runs once the clock and backend are in place, so the records are reset with both already
    // installed.
    reset();
}

void ShellTest::reset() {
    reset_records();
    // The names are set after the reset, and each length field must match its string: LMAT is 4
    // for "TEST".
    core::FILE_NAMES.PROGDIR = dir_.dir();
    core::FILE_NAMES.LPROGDIR = static_cast<int>(dir_.dir().size());
    core::FILE_NAMES.DATADIR = dir_.dir();
    core::FILE_NAMES.LDATADIR = static_cast<int>(dir_.dir().size());
    core::FILE_NAMES.MATNAME = "TEST";
    core::FILE_NAMES.LMAT = 4;
}

void ShellTest::TearDown() {
    // The kit was given a raw pointer, so it is withdrawn before backend_ is destroyed with the
    // fixture.
    kit::use_backend(nullptr);
    runtime::set_clock({});
}

void ShellTest::type(const std::string& lines) {
    // Clears the end-of-input state left by earlier reading; without this the new text could not
    // be read.
    in_.clear();
    in_.str(lines);
    backend_->set_input(in_);
}

std::string ShellTest::output_of(const std::string& line) {
    type(line + "\n");
    EXPECT_EQ(backend().action(), kit::CALLBACK_CONSOLE);
    // What the console showed up to the echo of the line (a status line too) is not its output.
    const auto before = console().size();
    (void)shell::DRVX_DISP();
    // The console text accumulates over the whole test, so the part from the remembered size on is
    // what this line produced.
    return console().substr(before);
}

void ShellTest::use_instrument(float wave, const std::array<float, 4>& low,
                               const std::array<float, 4>& high) {
    core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    core::WAVEL = {1, wave, 0.0F, 0.0F};
    for (int m = 1; m <= 4; ++m) {
        core::LOLIM(m) = low[m - 1];
        core::HILIM(m) = high[m - 1];
    }
    // The file name matches the MATNAME that reset() sets, and MATOPEN marks it as in use.
    dir().write("TEST.mat", "");
    core::FILE_NAMES.MATOPEN = 1;
}

std::string ShellTest::user_log() const {
    return dir_.read("TEST.LOG");
}
std::string ShellTest::instrument_log() const {
    return dir_.read("dravix.log");
}

}  // namespace testing_support
