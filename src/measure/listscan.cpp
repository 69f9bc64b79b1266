/*
 * Prints the data collection settings as a readable summary. LISTSCAN fixes the order of the
 * sections, and its mode decides whether the psi scan lines and the index, shell and symmetry
 * lines appear. The sections take their values straight from the shared DATACOL_PARAMS, plus the
 * file names and space group, and hand nothing to each other. Many settings are switches held as
 * reals, so each section first turns its switch into a choice by cutting, rounding or a small
 * tolerance.
 */
#include "measure/listscan.h"

#include <array>
#include <cmath>
#include <string>

#include "core/file_names.h"
#include "core/output.h"
#include "core/reports.h"
#include "crystal/space_group.h"
#include "measure/datacol_params.h"
#include "runtime/format.h"

namespace measure {

namespace {

using core::WRITE_OUT;
using core::WRITE_OUT_CR;
using runtime::F;
using runtime::I;

// A small integer setting held as a real, by its integer part.
long long integer_part(float v) {
    // Cuts toward zero and does not round: 1.9 gives 1, and -0.5 gives 0.
    return static_cast<long long>(std::trunc(v));
}

void list_scan() {
    const DatacolParams& d = DATACOL_PARAMS;
    WRITE_OUT_CR(2);
    WRITE_OUT(runtime::X(30) + "SCAN PARAMETERS");
    WRITE_OUT_CR(1);
    const std::string width = F(d.SCANW_A, 5, 2) + "+" + F(d.SCANW_B, 5, 2) + " tan(theta)";
    // Values from 1 up to but not including 2 select omega; everything else, 0 included, is listed
    // as omega/2theta.
    if (integer_part(d.DSCAN[0]) == 1) {
        WRITE_OUT("  Scan type is omega, scan width = " + width);
    } else {
        WRITE_OUT("  Scan type is omega/2theta, width = " + width);
    }
    WRITE_OUT("  In Steps of " + F(d.DSCAN[2], 5, 3) + " degrees; " + F(d.DSCAN[3], 5, 2) +
              " secs per step");
}

void list_psi_scans() {
    const DatacolParams& d = DATACOL_PARAMS;
    // This switch is rounded to the nearest integer, so 0.4 still counts as off. The number of
    // scans printed below comes from DSCAN[1], not from the switch.
    if (std::lround(d.DSCAN[11]) == 0) {
        WRITE_OUT("  No multiple psi scans");
        return;
    }
    WRITE_OUT(runtime::X(1) + I(integer_part(d.DSCAN[1]), 3) + " scans each refln at " +
              F(d.DSCAN[8], 7, 2) + " degree intervals" + " in psi");
}

void list_precision() {
    const DatacolParams& d = DATACOL_PARAMS;
    // Anything under 0.001, negative values included, means fixed scan time.
    if (d.DSCAN[4] >= 0.001F) {
        WRITE_OUT("  Constant precision mode: min(I/sigI) = " + F(d.DSCAN[10], 4, 1) +
                  " Required:" + F(d.DSCAN[5], 4, 1) +
                  " Max no. scans = " + I(integer_part(d.DSCAN[6]), 3));
    } else {
        WRITE_OUT("  Each reflection with fixed scan time");
    }
}

void list_files_and_standards() {
    const DatacolParams& d = DATACOL_PARAMS;
    WRITE_OUT_CR(2);
    WRITE_OUT(runtime::X(22) + "DATA COLLECTION PARAMETERS");
    WRITE_OUT_CR(1);
    // A missing data file only gives a warning; the rest of the listing still follows.
    if (core::FILE_NAMES.DATSET != 1) {
        core::WARNING("NO DATAFILE FOR REFLECTION SCANS WAS SELECTED");
    } else {
        WRITE_OUT("  Reflection File: " + std::string(core::FILE_NAMES.DATFILE.trimmed()));
    }
    WRITE_OUT("    Title: " + std::string(d.TITLE.view()));
    WRITE_OUT_CR(1);
    if (d.NSTD == 0) {
        WRITE_OUT(" No standard reflections ");
        return;
    }
    WRITE_OUT("  Number Std Reflns: " + I(d.NSTD, 2) + " Every " + I(d.STDINT, 4) + " reflections");
    // NSTD decides whether standards are listed at all, but the rows follow the STDON flags, so
    // unused slots between standards are passed over.
    for (std::size_t i = 0; i < d.STDON.size(); ++i) {
        if (d.STDON[i] != 1) continue;
        const std::array<int, 3>& h = d.STDHKL[i];
        WRITE_OUT("  Standard Indices:" + I(h[0], 3) + I(h[1], 3) + I(h[2], 3));
    }
}

// The letter of an index number of the increment order (1 h, 2 k, 3 l).
char index_letter(int n) {
    // The range test keeps the index inside the literal: 2 gives 'k', while 0 or 4 gives '?'.
    return n >= 1 && n <= 3 ? "hkl"[n - 1] : '?';
}

void list_shells() {
    const DatacolParams& d = DATACOL_PARAMS;
    int shells = 0;
    // Counted in a pass of its own because the heading states the number before the rows are
    // written.
    for (int on : d.SHELLON) shells += on == 1 ? 1 : 0;
    if (shells == 0) {
        WRITE_OUT("  WARNING: No 2theta limits available");
        return;
    }
    WRITE_OUT("  Data will be collected in " + I(shells, 2) + " shells of 2theta ranges:");
    for (std::size_t i = 0; i < d.SHELLON.size(); ++i) {
        if (d.SHELLON[i] != 1) continue;
        // The number shown is the slot's position, not a running count: with only the first and
        // third slots on, the rows are numbered 1 and 3.
        WRITE_OUT(I(static_cast<long long>(i) + 1, 5) + ":" + F(d.SHELLTH[i][0], 6, 2) + " to " +
                  F(d.SHELLTH[i][1], 6, 2) + " degrees two-theta");
    }
}

void list_symmetry() {
    const float option = DATACOL_PARAMS.DSCAN[7];
    if (std::fabs(option) <= 0.001F) {
        WRITE_OUT("  All reflections will be collected");
        return;
    }
    WRITE_OUT(" Space group is " + std::string(crystal::SPACE_GROUP.SPG.view()));
    // Only values within 0.001 of 1 exclude violations. Since 0 has already returned, every other
    // value, such as 2, falls to the violations-only text.
    if (std::fabs(option - 1.0F) <= 0.001F) {
        WRITE_OUT("  Space Group Violations will NOT be collected");
    } else {
        WRITE_OUT("  ONLY Space Group Violations will be collected");
    }
}

void list_indices() {
    const DatacolParams& d = DATACOL_PARAMS;
    WRITE_OUT_CR(1);
    std::string ranges = "  Ranges of h,k,l will be: ";
    for (int q : d.QUAD) ranges += I(q, 3);
    WRITE_OUT(ranges);
    std::string order = "  Increment order (fastest first): ";
    for (int n : d.INCORD) order += std::string(1, index_letter(n)) + "  ";
    WRITE_OUT(order);
    WRITE_OUT_CR(1);
    list_shells();
    WRITE_OUT_CR(1);
    list_symmetry();
}

}  // namespace

// A mode that is neither LISTING_PSI nor LISTING_SHELLS gets the psi lines but no index ranges.
void LISTSCAN(int mode) {
    list_scan();
    if (mode != LISTING_PSI) list_psi_scans();
    list_precision();
    core::DISPLAY_DEVICE();
    list_files_and_standards();
    if (mode == LISTING_SHELLS) list_indices();
}

}  // namespace measure
