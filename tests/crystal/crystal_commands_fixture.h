// Test support for the crystal commands: an instrument with wide limits, an open MAT file, typed
// lines through the dispatcher, and the numpy peer table of a monoclinic crystal.
#pragma once

// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/device_block.h"
#include "core/file_names.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "kit/kit.h"
#include "support/shell_fixture.h"

namespace testing_support {

inline core::Mat3 scaled_identity(float s) {
    core::Mat3 m;
    for (int i = 1; i <= 3; ++i) m(i, i) = s;
    return m;
}

// Senses +1, one wavelength of 0.7093 A, bisecting geometry, limits that refuse nothing below
// 2theta 170, the start-up matrix, and TEST.mat open so that the commands rewrite it.
class CrystalCommandTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_instrument(0.7093F, {-10.0F, -180.0F, -180.0F, -180.0F},
                       {170.0F, 180.0F, 180.0F, 180.0F});
        core::DEVICE_BLOCK.PSIMAX = 90.0F;
        crystal::CRYSTAL_BLOCK.UB = scaled_identity(0.1F);
        static_cast<void>(crystal::OMTOB(crystal::OMTOB_SILENT));
        dir().write("TEST.mat", "untouched\n");
    }

    // Several lines; the console text of all of them, echoes included.
    std::string session(const std::vector<std::string>& lines) {
        const auto before = console().size();
        for (const std::string& l : lines) static_cast<void>(output_of(l));
        return console().substr(before);
    }
    std::string matfile() const { return dir().read("TEST.mat"); }

    // Puts an entry at the end of the reflection list.
    static void add_entry(const core::Hkl& h, const core::Setting& a, int use = 1) {
        core::ReflectionList& list = core::REFLECTION_LIST;
        const auto k = static_cast<std::size_t>(list.NREF);
        list.HKL[k] = h;
        list.ANG[k] = a;
        list.USE[k] = use;
        ++list.NREF;
    }
};

// One reflection of the peer table with its setting in the four geometries.
struct PeerReflection {
    core::Hkl h;
    std::array<core::Setting, 4> settings;  // bisecting +1, bisecting -1, fixed phi +1, -1
};

struct PeerCrystal {
    float wave = 0.0F;
    core::Mat3 ub;
    std::vector<PeerReflection> reflections;
};

// Places of the four geometries in PeerReflection::settings.
inline constexpr int PEER_BISECTING = 0;
inline constexpr int PEER_FIXED_PHI = 2;

// The monoclinic crystal of tools/gen_crystal_command_data.py.
inline PeerCrystal monoclinic_peer() {
    std::ifstream file(DRAVIX_SOURCE_DIR "/tests/fixtures/crystal_commands/monoclinic.txt");
    std::string line;
    std::stringstream values;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') values << line << '\n';
    }
    PeerCrystal p;
    values >> p.wave;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) values >> p.ub(i, j);
    }
    PeerReflection r;
    while (values >> r.h(1) >> r.h(2) >> r.h(3)) {
        for (core::Setting& s : r.settings) {
            for (int k = 1; k <= 4; ++k) values >> s(k);
        }
        p.reflections.push_back(r);
    }
    return p;
}

}  // namespace testing_support
