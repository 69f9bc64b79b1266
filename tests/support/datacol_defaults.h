// Test support: the data-collection settings and space group of the sample instrument
// configuration, as a MAT file of a new crystal starts with them.
#pragma once

#include "crystal/space_group.h"
#include "measure/datacol_params.h"

namespace testing_support {

inline void use_sample_datacol_settings() {
    measure::DatacolParams& p = measure::DATACOL_PARAMS;
    p = {};
    p.SCANW_A = 1.2F;
    p.SCANW_B = 0.35F;
    p.DSCAN = {2, 36, 0.02F, 1.0F, 0, 20, 3, 0, 10, 0, 3, 0};
    p.QUAD = {0, 1, 0, 1, 0, 1};
    p.INCORD = {1, 2, 3};
    p.STDINT = 100;
    p.SHELLON[0] = 1;
    p.SHELLTH[0] = {3.0F, 40.0F};
    crystal::SPACE_GROUP.SPG = "P 1";
}

}  // namespace testing_support
