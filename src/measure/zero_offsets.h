// The eight equivalent settings of one reflection (2theta and omega of both signs, chi and phi
// turned) and the zero offsets, true angles and crystal displacement derived from the eight
// centred settings.
#pragma once

#include <array>

#include "core/vectors.h"

namespace measure {

// The measured table: setting K (1 to 8) in row K - 1, zero for a setting not measured.
using EightSettings = std::array<core::Setting, 8>;

// Setting k (1 to 8) of the reflection at the base angles.
core::Setting equivalent_setting(const core::Setting& base, int k);
// The base angles that setting k measured at `measured` stands for (the inverse of the above).
core::Setting base_of_setting(const core::Setting& measured, int k);

// How many of the eight settings the chi and phi limits of DEVICE_BLOCK and MOTOR_PARAMS allow
// for the base angles: 8, 4, or 2.
int expected_settings(const core::Setting& base);

// Results of CALC_OFFSETS.
enum OffsetStatus : int {
    OFFSETS_DONE = 0,
    OFFSETS_2THETA_SIGNS = 1,  // signs of 2theta wrong
    OFFSETS_OMEGA_SIGNS = 2,   // signs of omega wrong
    OFFSETS_CHI_VALUES = 3,    // values of chi wrong
    OFFSETS_NO_CRYSTAL = 4,    // true angles and zeroes only: no goniometer constants, or a
                               // setting at which the displacement has no finite value
};

// Indices into the results of CALC_OFFSETS.
enum OffsetResult : int {
    TRUE_2THETA = 0,
    TRUE_OMEGA = 1,
    TRUE_CHI = 2,
    ZERO_2THETA = 3,
    ZERO_OMEGA = 4,
    ZERO_CHI = 5,
    CRYSTAL_X = 6,
    CRYSTAL_Y = 7,
    CRYSTAL_Z = 8,
    DELTA_H = 9,
};

// From the eight measured settings t (the chi of settings 3 to 6 may be turned by 360 degrees in
// place), the senses of 2theta, omega, chi, phi and the goniometer constants g1, g2: the ten
// results in out and an OffsetStatus in ierr. Statuses 1 to 3 leave out all 0; status 4 gives
// the true angles and zeroes with the displacement and delta-H 0.
void CALC_OFFSETS(EightSettings& t, const std::array<float, 4>& sense, float g1, float g2,
                  std::array<float, 10>& out, int& ierr);

}  // namespace measure
