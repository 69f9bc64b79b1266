// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include "shell_fixture.h"

#include <fstream>
#include <random>

#include "control/config_words.h"
#include "control/motor_params.h"
#include "control/motor_positions.h"
#include "control/port_settings.h"
#include "control/profile_positions.h"
#include "control/target_block.h"
#include "crystal/crystal_block.h"
#include "crystal/space_group.h"
#include "kit/kit.h"
#include "measure/datacol_params.h"
#include "measure/reflection_list.h"
#include "runtime/clock.h"
#include "shell/center_parms.h"
#include "shell/command_state.h"
#include "shell/device_block.h"
#include "shell/file_names.h"
#include "shell/gui_block.h"
#include "shell/instrument.h"
#include "shell/log_switches.h"
#include "shell/wavel.h"

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("dravix-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

void reset_records() {
    shell::COMMAND_STATE = {};
    shell::REALMODE = 0;
    shell::FILE_NAMES = {};
    shell::GUI_BLOCK = {};
    shell::CENTER_PARMS = {};
    shell::WAVEL = {};
    shell::DEVICE_BLOCK = {};
    shell::LOG_SWITCHES = {};
    shell::INSTRUMENT = {};
    shell::SENSE = {};
    shell::GONCON = {};
    crystal::CRYSTAL_BLOCK = {};
    crystal::SPACE_GROUP = {};
    control::PORT_SETTINGS = {};
    control::MOTOR_PARAMS = {};
    control::CONFIG_WORDS = {};
    control::PROFILE_POSITIONS = {};
    control::MOTOR_POSITIONS = {};
    control::TARGET_BLOCK = {};
    measure::REFLECTION_LIST = {};
    measure::DATACOL_PARAMS = {};
}

void ShellTest::SetUp() {
    runtime::set_clock([] { return runtime::LocalTime{2026, 12, 17, 21, 30, 44, 0}; });
    backend_ = std::make_unique<kit::tty::TtyBackend>(in_, out_, err_, true);
    kit::use_backend(backend_.get());
    reset();
}

void ShellTest::reset() {
    reset_records();
    shell::FILE_NAMES.PROGDIR = dir_.dir();
    shell::FILE_NAMES.LPROGDIR = static_cast<int>(dir_.dir().size());
    shell::FILE_NAMES.DATADIR = dir_.dir();
    shell::FILE_NAMES.LDATADIR = static_cast<int>(dir_.dir().size());
    shell::FILE_NAMES.MATNAME = "TEST";
    shell::FILE_NAMES.LMAT = 4;
}

void ShellTest::TearDown() {
    kit::use_backend(nullptr);
    runtime::set_clock({});
}

void ShellTest::type(const std::string& lines) {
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
    return console().substr(before);
}

void ShellTest::use_instrument(float wave, const std::array<float, 4>& low,
                               const std::array<float, 4>& high) {
    shell::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    shell::WAVEL = {1, wave, 0.0F, 0.0F};
    for (int m = 1; m <= 4; ++m) {
        control::LOLIM(m) = low[m - 1];
        control::HILIM(m) = high[m - 1];
    }
    dir().write("TEST.mat", "");
    shell::FILE_NAMES.MATOPEN = 1;
}

std::string ShellTest::user_log() const {
    return dir_.read("TEST.LOG");
}
std::string ShellTest::instrument_log() const {
    return dir_.read("dravix.log");
}

}  // namespace testing_support
