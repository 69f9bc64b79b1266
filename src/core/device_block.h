// The sample device, the geometry mode and the chi/phi restrictions.
#pragma once

#include <array>
#include <string_view>

namespace core {

struct DeviceBlock {
    int DEVICE = 0;       // sample device: 0 none, 1 to 6 from the device table
    int GEOMODE = 0;      // 0 bisecting geometry, 1 fixed phi
    int CHILIM = 0;       // 1 = chi restricted to LOLIM(3)..HILIM(3), 0 = full circle
    int PHILIM = 0;       // 1 = phi restricted to LOLIM(4)..HILIM(4), 0 = full circle
    int CHILIM0 = 0;      // the instrument's own chi restriction (configured limits)
    int PHILIM0 = 0;      // the instrument's own phi restriction (configured limits)
    float PSIMAX = 0.0F;  // largest psi in fixed-phi geometry, degrees
    float ZAXLIM = 0.0F;  // device 6: restriction towards the cell z axis, degrees
    float XAXLIM = 0.0F;  // device 6: restriction in the gasket plane (x axis), degrees
};

inline DeviceBlock DEVICE_BLOCK{};

// Restores the start-up state (tests start each case from it).
inline void reset_device_block() {
    DEVICE_BLOCK = {};
}

// One row of the fixed device table: which questions SET DEVICE asks and the proposed ranges.
struct DeviceType {
    std::string_view name;     // 10 characters, blank-padded
    bool asks_psi;             // psi question (fixed-phi geometry)
    bool asks_chi;             // chi range question
    bool asks_phi;             // phi range question
    std::array<float, 2> chi;  // default chi range, degrees
    std::array<float, 2> phi;  // default phi range, degrees
};

inline constexpr std::array<DeviceType, 6> DEVICE_TABLE{{
    {"DAC       ", true, false, false, {0, 0}, {0, 0}},
    {"HEATED DAC", true, true, true, {-180, 180}, {-180, 90}},
    {"COOLER    ", false, true, false, {-90, 90}, {0, 0}},
    {"FURNACE   ", false, true, true, {-180, 180}, {-180, 180}},
    {"JT COOLER ", false, true, true, {-45, 45}, {-180, 90}},
    {"ULTRAS DAC", false, true, true, {-180, 180}, {-180, 180}},
}};

}  // namespace core
