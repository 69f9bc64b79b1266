// The crystal's computations use the program's value types (3-vectors, matrices, indices,
// settings) under their short names.
#pragma once

#include "core/vectors.h"

namespace crystal {

using core::Hkl;
using core::Mat3;
using core::Setting;
using core::Vec3;

}  // namespace crystal
