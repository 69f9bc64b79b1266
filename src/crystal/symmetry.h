// The space group of the crystal: its operators built from the symbol, and the tests that tell
// a systematically absent reflection during data collection.
#pragma once

#include "crystal/vectors.h"

namespace crystal {

// Lower-cases SPG of SPACE_GROUP in place (a blank symbol becomes "p 1") and rebuilds from it
// the operators, the centric flag and the lattice-centring vectors. Returns 0, or 1 for a
// symbol that cannot be read (the record is then not valid; the caller reports it and sets
// another symbol). Writes nothing.
[[nodiscard]] int SYMMETRY();

// SYMMETRY as the operator's setter of the symbol runs it (the data-collection dialog): a
// symbol that cannot be read is reported with "Error in Space Group Processing: set P-1" and
// replaced by P-1, whose operators are then built.
void build_space_group();

// SYMMETRY as the readers of a stored symbol run it (the configuration file, a MAT file): a
// symbol that cannot be read is kept as stored (and so written back as it was), reported once
// with "Error in Space Group Processing: " and the symbol and " kept, P-1 used" (not again while
// the same symbol is read again), and P-1's operators serve until a readable symbol is set.
void build_stored_space_group();

// 1 when the lattice centring allows reflection h, 0 when it makes it absent.
[[nodiscard]] int LATABS(const Hkl& h);

// 1 when the operators allow reflection h, 0 when it is systematically absent: some operator
// of the group, centring and the implied inversion included, leaves h unchanged while its
// translation shifts the phase by a fraction of a cycle.
[[nodiscard]] int ISPABS(const Hkl& h);

}  // namespace crystal
