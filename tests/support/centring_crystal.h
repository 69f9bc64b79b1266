// Test support: the instrument and crystal that the centring's simulator tests and benchmark use.
// A cubic crystal of 10 Angstrom, turned by 30 degrees about z and 20 about x, whose peaks the
// simulator counts (3000 counts per second at a maximum, 5 of background; widths 0.25 degrees
// rocking in the diffraction plane, 1.0 across it and 0.3 in 2theta: the narrow detector
// opening of centring, which an omega/2theta scan sees through a rocking curve twice as wide),
// with hidden zero errors of 2theta, omega and chi. The instrument is the sample one with motor 2
// as the theta axis (or, on request, the omega circle itself, carried along with 2theta), 2theta
// down to -120 degrees and the simulator's one wavelength.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/vectors.h"

namespace testing_support {

// Hidden zero errors of 2theta, omega and chi, degrees: a circle reads its true angle plus these.
inline constexpr float CRYSTAL_ZERO_2THETA = 0.05F;
inline constexpr float CRYSTAL_ZERO_OMEGA = -0.03F;
inline constexpr float CRYSTAL_ZERO_CHI = 0.08F;
inline constexpr float CRYSTAL_WAVELENGTH = 0.71073F;

inline core::Mat3 crystal_orientation() {
    const double a = 30.0 / 57.29577951, b = 20.0 / 57.29577951;
    const double rz[3][3] = {
        {std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
    const double rx[3][3] = {
        {1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
    core::Mat3 ub;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += rx[i - 1][k] * rz[k][j - 1];
            ub(i, j) = static_cast<float>(0.1 * s);
        }
    }
    return ub;
}

// The simulator's crystal model file.
inline std::string crystal_model_text() {
    const core::Mat3 ub = crystal_orientation();
    std::ostringstream s;
    s.precision(9);
    s << "ub";
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) s << ' ' << ub(i, j);
    }
    s << "\nwavelength " << CRYSTAL_WAVELENGTH
      << "\nfwhm 0.25 1.0 0.3\nheight 3000\nbackground 5\n";
    s << "zero " << CRYSTAL_ZERO_2THETA << ' ' << CRYSTAL_ZERO_OMEGA << ' ' << CRYSTAL_ZERO_CHI
      << '\n';
    return s.str();
}

// The instrument configuration, motor 2 the theta axis when `theta_axis`, else the omega circle
// itself; empty when the sample configuration is not as expected.
inline std::string centring_difprof(bool theta_axis = true) {
    std::ifstream f(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
    std::stringstream text;
    text << f.rdbuf();
    std::string s = text.str();
    const std::pair<std::string, std::string> edits[] = {
        {"CONFIG    1    1    1    1    0",
         theta_axis ? "CONFIG    1    1    1    1    1" : "CONFIG    1    1    1    1    0"},
        {"  -10.0  120.0", " -120.0  120.0"},
        {"WAVEL     2    0.7093   0.71359       0.5", "WAVEL     1   0.71073   0.00000       0.0"},
    };
    for (const auto& [from, to] : edits) {
        const auto at = s.find(from);
        if (at == std::string::npos) return {};
        s.replace(at, from.size(), to);
    }
    return s;
}

// Controller positions of a setting and the slits at 2: motor 2 carries omega + 2theta / 2 on a
// theta axis, omega alone where it is the omega circle itself.
inline std::string controller_positions(const core::Setting& a, bool theta_axis = true) {
    std::ostringstream s;
    s << a(1) << ',' << a(2) + (theta_axis ? a(1) / 2.0F : 0.0F) << ',' << a(3) << ',' << a(4)
      << ",2,2";
    return s.str();
}

}  // namespace testing_support
