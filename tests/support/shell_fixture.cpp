// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include "shell_fixture.h"

#include <fstream>
#include <random>

#include "control/expected_motion.h"
#include "control/instrument_commands.h"
#include "control/link.h"
#include "control/link_timing.h"
#include "control/motor_positions.h"
#include "control/port_settings.h"
#include "control/profile_positions.h"
#include "control/shutter_state.h"
#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/log_switches.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/target_block.h"
#include "core/wavel.h"
#include "crystal/com_command.h"
#include "crystal/crystal_block.h"
#include "crystal/crystal_commands.h"
#include "crystal/indexing.h"
#include "crystal/space_group.h"
#include "crystal/symgen.h"
#include "crystal/transform.h"
#include "crystal/tth_refinement.h"
#include "kit/kit.h"
#include "measure/centring.h"
#include "measure/datacol.h"
#include "measure/datacol_params.h"
#include "measure/intall.h"
#include "measure/profile.h"
#include "measure/recentring.h"
#include "measure/std_data.h"
#include "runtime/clock.h"
#include "shell/main_program.h"
#include "shell/matfile.h"
#include "shell/set_center.h"
#include "shell/set_command.h"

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
    core::reset_command_state();
    core::reset_file_names();
    core::reset_list_file();
    core::reset_gui_block();
    core::reset_center_parms();
    core::reset_wavel();
    core::reset_device_block();
    core::reset_log_switches();
    core::reset_instrument();
    core::reset_motor_params();
    core::reset_config_words();
    core::reset_target_block();
    core::reset_reflection_list();
    crystal::reset_crystal_block();
    crystal::reset_space_group();
    crystal::reset_symgen_ops();
    crystal::reset_om_dialogue();
    crystal::reset_com_dialogue();
    crystal::reset_tran_dialogue();
    crystal::reset_tlsq_dialogue();
    crystal::reset_indc_state();
    control::reset_port_settings();
    control::reset_profile_positions();
    control::reset_motor_positions();
    control::reset_link_timing();
    control::reset_shutter_state();
    control::reset_expected_motion();
    control::reset_link_state();
    control::reset_view_dialogue();
    measure::reset_datacol_params();
    measure::reset_lastom();
    measure::reset_collection_dialogue();
    measure::reset_sequence_numbering();
    measure::reset_profile_dialogue();
    measure::reset_collection_point();
    measure::reset_centring_dialogue();
    measure::reset_recentring_dialogues();
    measure::reset_centring_file();
    shell::reset_set_dialogue();
    shell::reset_mat_file_hold();
    shell::reset_set_center_dialogue();
    shell::install_hooks();
}

void ShellTest::SetUp() {
    runtime::set_clock([] { return runtime::LocalTime{2026, 12, 17, 21, 30, 44, 0}; });
    backend_ = std::make_unique<kit::tty::TtyBackend>(in_, out_, err_, true);
    kit::use_backend(backend_.get());
    reset();
}

void ShellTest::reset() {
    reset_records();
    core::FILE_NAMES.PROGDIR = dir_.dir();
    core::FILE_NAMES.LPROGDIR = static_cast<int>(dir_.dir().size());
    core::FILE_NAMES.DATADIR = dir_.dir();
    core::FILE_NAMES.LDATADIR = static_cast<int>(dir_.dir().size());
    core::FILE_NAMES.MATNAME = "TEST";
    core::FILE_NAMES.LMAT = 4;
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
    core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    core::WAVEL = {1, wave, 0.0F, 0.0F};
    for (int m = 1; m <= 4; ++m) {
        core::LOLIM(m) = low[m - 1];
        core::HILIM(m) = high[m - 1];
    }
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
