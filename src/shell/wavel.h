// The wavelength(s) of the radiation.
#pragma once

namespace shell {

struct Wavel {
    int NWAVE = 0;         // 1 one wavelength, 2 the alpha1/alpha2 doublet
    float WAVE = 0.0F;     // alpha1, Angstrom
    float LAMBDA2 = 0.0F;  // alpha2, Angstrom
    float A2RATIO = 0.0F;  // intensity ratio alpha2/alpha1 (0 when NWAVE is 1)
};

inline Wavel WAVEL{};

}  // namespace shell
