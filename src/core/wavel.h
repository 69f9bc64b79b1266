// The wavelength(s) of the radiation.
#pragma once

#include <string_view>

namespace core {

struct Wavel {
    int NWAVE = 0;         // 1 one wavelength, 2 the alpha1/alpha2 doublet
    float WAVE = 0.0F;     // alpha1, Angstrom
    float LAMBDA2 = 0.0F;  // alpha2, Angstrom
    float A2RATIO = 0.0F;  // intensity ratio alpha2/alpha1 (0 when NWAVE is 1)
};

inline Wavel WAVEL{};

// Restores the start-up state (tests start each case from it).
inline void reset_wavel() {
    WAVEL = {};
}

// The wavelengths a single-crystal diffractometer uses, Angstrom: from hard synchrotron
// radiation (about 0.1) to the long-wavelength beamlines (up to 5), the tube lines (Ag 0.56 to
// Cr 2.29) well inside. Anything else is a typing or file error: 0 gives infinite indices, a
// denormal one fields that run together, 3e38 a field of asterisks.
inline constexpr float WAVE_MIN = 0.1F;
inline constexpr float WAVE_MAX = 5.0F;
inline constexpr std::string_view WAVE_RANGE_TEXT =
    "WAVELENGTHS MUST LIE BETWEEN 0.1 AND 5 ANGSTROM";

// A wavelength in that range (never 0, a negative, a denormal, an infinity or NaN).
constexpr bool usable_wavelength(float w) {
    return w >= WAVE_MIN && w <= WAVE_MAX;
}

// The wavelengths of a record in use: alpha1, and alpha2 for a doublet.
constexpr bool usable_wavelengths(const Wavel& w) {
    return usable_wavelength(w.WAVE) && (w.NWAVE != 2 || usable_wavelength(w.LAMBDA2));
}

}  // namespace core
