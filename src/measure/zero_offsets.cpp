/*
 * Relates eight equivalent settings of one reflection and combines their measured angles into true
 * angles, zero offsets and a crystal displacement. ROWS holds the signs and turns of each setting;
 * equivalent_setting applies a row and base_of_setting undoes it. CALC_OFFSETS needs all eight
 * settings in table order, because its sums rely on the signs to cancel either the angle or its
 * error.
 */
#include "measure/zero_offsets.h"

#include <cmath>

#include "core/device_block.h"
#include "core/motor_params.h"

namespace measure {

namespace {

// Signs of 2theta, omega and the change of chi and phi of each setting, relative to setting 1.
struct SettingRow {
    float tth;    // 2theta multiplied by this
    float omega;  // omega multiplied by this
    int chi;      // 0 chi, 1 chi + 180, 2 180 - chi, 3 -chi
    float phi;    // degrees added to phi
};

// The first two columns must agree with TTH_SIGNS and OMEGA_SIGNS in CALC_OFFSETS.
constexpr std::array<SettingRow, 8> ROWS{{
    {1.0F, 1.0F, 0, 0.0F},
    {-1.0F, 1.0F, 0, 0.0F},
    {-1.0F, -1.0F, 1, 0.0F},
    {1.0F, -1.0F, 1, 0.0F},
    {1.0F, -1.0F, 2, 180.0F},
    {-1.0F, -1.0F, 2, 180.0F},
    {-1.0F, 1.0F, 3, 180.0F},
    {1.0F, 1.0F, 3, 180.0F},
}};

float sign(float v) {
    return v >= 0.0F ? 1.0F : -1.0F;
}

}  // namespace

// k must be 1 to 8. Angles are not reduced to one turn: chi 30 and phi 200 give chi 150 and phi
// 380 at k = 5.
core::Setting equivalent_setting(const core::Setting& base, int k) {
    const SettingRow& r = ROWS[static_cast<std::size_t>(k - 1)];
    core::Setting s;
    s(1) = r.tth * base(1);
    s(2) = r.omega * base(2);
    s(3) = r.chi == 0   ? base(3)
           : r.chi == 1 ? base(3) + 180.0F
           : r.chi == 2 ? 180.0F - base(3)
                        : -base(3);
    s(4) = base(4) + r.phi;
    return s;
}

// The sign factors, 180 - chi and -chi undo themselves; only the chi + 180 and phi turns need
// subtracting.
core::Setting base_of_setting(const core::Setting& measured, int k) {
    const SettingRow& r = ROWS[static_cast<std::size_t>(k - 1)];
    core::Setting b;
    b(1) = r.tth * measured(1);
    b(2) = r.omega * measured(2);
    b(3) = r.chi == 0   ? measured(3)
           : r.chi == 1 ? measured(3) - 180.0F
           : r.chi == 2 ? 180.0F - measured(3)
                        : -measured(3);
    b(4) = measured(4) - r.phi;
    return b;
}

int expected_settings(const core::Setting& base) {
    const core::DeviceBlock& d = core::DEVICE_BLOCK;
    int n = 8;
    const float turned_chi = 180.0F - std::fabs(base(3));
    // Settings 3 to 6 need the turned chi. For chi 30 it is 150, so an upper limit of 100 leaves
    // four settings.
    if (d.CHILIM == 1 && (turned_chi < core::LOLIM(3) || turned_chi > core::HILIM(3))) n = 4;
    const float down = base(4) - 180.0F;
    const float up = base(4) + 180.0F;
    if (d.PHILIM == 1 && !(down >= core::LOLIM(4)) &&
        !(up >= core::LOLIM(4) && up <= core::HILIM(4))) {
        // Settings 5 to 8 need the half turn of phi, so losing it leaves 4 of 8, or 2 of 4.
        n /= 2;
    }
    return n;
}

void CALC_OFFSETS(EightSettings& t, const std::array<float, 4>& sense, float g1, float g2,
                  std::array<float, 10>& out, int& ierr) {
    out.fill(0.0F);
    ierr = OFFSETS_DONE;
    constexpr std::array<float, 8> TTH_SIGNS{1, -1, -1, 1, 1, -1, -1, 1};
    constexpr std::array<float, 8> OMEGA_SIGNS{1, 1, -1, -1, -1, -1, 1, 1};
    for (std::size_t k = 1; k < 8; ++k) {
        if (sign(t[k](1)) * sign(t[0](1)) != TTH_SIGNS[k]) {
            ierr = OFFSETS_2THETA_SIGNS;
            return;
        }
        // Close to zero a small offset can flip the sign of omega, so smaller values are not
        // tested.
        if (std::fabs(t[0](2)) > 1.0F && sign(t[k](2)) * sign(t[0](2)) != OMEGA_SIGNS[k]) {
            ierr = OFFSETS_OMEGA_SIGNS;
            return;
        }
    }
    for (std::size_t k = 0; k < 8; k += 2) {
        if (std::fabs(t[k](3) - t[k + 1](3)) > 5.0F) {
            ierr = OFFSETS_CHI_VALUES;
            return;
        }
    }
    // chi made continuous across the turned settings; measured chi lies within one turn, so a
    // few turns always suffice
    for (int turn = 0; turn < 4 && t[2](3) - t[0](3) <= 0.0F; ++turn) {
        // Setting 3 should lie 180 above setting 1: with chi 30 it may read -150, and one turn
        // makes it 210. This changes the caller's t.
        t[2](3) += 360.0F;
        t[3](3) += 360.0F;
    }
    // Here the two chi should add up to 180; -150 and -30 do so after one turn.
    for (int turn = 0; turn < 4 && t[4](3) + t[0](3) <= 170.0F; ++turn) {
        t[4](3) += 360.0F;
        t[5](3) += 360.0F;
    }
    std::array<float, 8> th{};
    std::array<float, 8> ch{};
    for (std::size_t k = 0; k < 8; ++k) {
        th[k] = t[k](1) / 2.0F + t[k](2);
        ch[k] = t[k](3);
    }
    // The 2theta signs cancel omega and the zero error. th holds half of 2theta, hence the divisor
    // 4: 2theta 20 and omega 10 give 80 / 4 = 20.
    out[TRUE_2THETA] = (th[0] - th[1] - th[2] + th[3] + th[4] - th[5] - th[6] + th[7]) / 4.0F;
    out[TRUE_OMEGA] = (th[0] + th[1] - th[2] - th[3] - th[4] - th[5] + th[6] + th[7]) / 8.0F;
    out[TRUE_CHI] = (ch[0] + ch[1] + ch[2] + ch[3] - ch[4] - ch[5] - ch[6] - ch[7]) / 8.0F;
    float sum_tth = 0.0F;
    float sum_th = 0.0F;
    float sum_chi = 0.0F;
    for (std::size_t k = 0; k < 8; ++k) {
        sum_tth += t[k](1);
        sum_th += th[k];
        sum_chi += ch[k];
    }
    out[ZERO_2THETA] = sum_tth / 8.0F;
    out[ZERO_OMEGA] = sum_th / 8.0F;
    // Without errors the eight chi values add up to 720 whatever chi is, from the four turned by
    // 180.
    out[ZERO_CHI] = (sum_chi - 720.0F) / 8.0F;

    constexpr float DEG = 57.295F;
    const float s2t = sense[0], som = sense[1], sch = sense[2], sph = sense[3];
    const float c1 = std::cos(t[0](4) / DEG), s1 = sph * std::sin(t[0](4) / DEG);
    const float c2 = std::cos(out[TRUE_CHI] / DEG), s2 = sch * std::sin(out[TRUE_CHI] / DEG);
    const float c3 = std::cos(out[TRUE_OMEGA] / DEG), s3 = som * std::sin(out[TRUE_OMEGA] / DEG);
    const float st = s2t * std::sin(out[TRUE_2THETA] / 2.0F / DEG);
    const float ct = std::cos(out[TRUE_2THETA] / 2.0F / DEG);
    // These four sign patterns cancel the true angles and the zeros alike, leaving the residues
    // caused by displacement.
    const float dchi1 =
        sch * (-ch[0] + ch[1] + ch[2] - ch[3] - ch[4] + ch[5] + ch[6] - ch[7]) / 8.0F;
    const float dchi2 =
        sch * (ch[0] - ch[1] + ch[2] - ch[3] - ch[4] + ch[5] - ch[6] + ch[7]) / 8.0F;
    const float dth1 = som * (th[0] + th[1] - th[2] - th[3] + th[4] + th[5] - th[6] - th[7]) / 8.0F;
    const float dth2 = som * (th[0] - th[1] - th[2] + th[3] - th[4] + th[5] + th[6] - th[7]) / 8.0F;
    // The displacement is in the units of the goniometer constants: without them (0 in the
    // configuration) there is none to give.
    if (g1 == 0.0F || g2 == 0.0F) {
        // The true angles and zeros already in out are kept; the crystal entries stay 0.
        ierr = OFFSETS_NO_CRYSTAL;
        return;
    }
    const float x1 = dth1 * g1 / ct / DEG;
    const float x2 = dth2 * g1 / st / DEG;
    const float x3 = 2.0F * dchi2 * st / c3 / (1.0F / g2 + 1.0F / g1) / DEG;
    std::array<float, 4> crystal{};
    crystal[0] = (c1 * c3 * c2 - s1 * s3) * x1 + (-s3 * c2 * c1 - s1 * c3) * x2 + (-s2 * c1) * x3;
    crystal[1] = (c3 * c2 * s1 + s3 * c1) * x1 + (-s3 * c2 * s1 + c3 * c1) * x2 + (-s1 * s2) * x3;
    crystal[2] = (c3 * s2) * x1 + (-s3 * s2) * x2 + c2 * x3;
    crystal[3] = -2.0F * g2 * dchi1 * st / c3 / DEG;
    // A true 2theta of 0 makes st 0 and x2 not finite, so all four values are tested before any
    // reaches out.
    for (const float v : crystal) {
        if (!std::isfinite(v)) {
            ierr = OFFSETS_NO_CRYSTAL;
            return;
        }
    }
    out[CRYSTAL_X] = crystal[0];
    out[CRYSTAL_Y] = crystal[1];
    out[CRYSTAL_Z] = crystal[2];
    out[DELTA_H] = crystal[3];
}

}  // namespace measure
