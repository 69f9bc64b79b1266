/*
 * Measures up to five standard reflections and keeps the count that decides when they are next
 * due. STANDARD runs one pass of measure_set, which takes the standards in use in turn and has
 * measure_standard drive to, re-centre and scan each. A standard that is not found ends the pass,
 * and STANDARD then allows one fresh pass from the first. Indices, settings and the current
 * standard number travel through the shared TARGET_BLOCK and DATACOL_PARAMS.
 */
#include "measure/standards.h"

#include <string>

#include "control/motors.h"
#include "control/moves.h"
#include "control/shutter.h"
#include "core/command_state.h"
#include "core/output.h"
#include "core/target_block.h"
#include "measure/centring.h"
#include "measure/datacol.h"
#include "measure/datacol_params.h"
#include "measure/scanref.h"
#include "runtime/format.h"

namespace measure {

namespace {

using core::WRITE_OUT;
using runtime::F;
using runtime::I;
using runtime::X;

using core::aborted;

std::string indices_text(const std::array<int, 3>& h) {
    return X(6) + I(h[0], 4) + I(h[1], 4) + I(h[2], 4);
}

// Outcome of one standard.
enum Outcome { MEASURED, NOT_FOUND, STOPPED };

// Re-centres and scans standard i (1 to 5) at its calculated setting in TANG.
Outcome measure_standard(int i) {
    DatacolParams& d = DATACOL_PARAMS;
    if (check_scan(core::TARGET_BLOCK.TANG(1)) != 0) return STOPPED;
    control::DRIVEP();
    if (aborted()) return STOPPED;
    control::WAIT();
    if (aborted()) return STOPPED;
    control::ONBEAM();
    if (aborted()) return STOPPED;
    const int ifnd = MINICENTER().ifnd;
    if (aborted()) {
        close_after_abort();
        return STOPPED;
    }
    if (ifnd != 0) {
        control::OFBEAM();
        if (aborted()) return STOPPED;
        WRITE_OUT(indices_text(d.STDHKL[i - 1]) + " Standard not found -" + " recentering");
        return NOT_FOUND;
    }
    core::Setting centred;
    control::RDALLMTR(centred);
    if (aborted()) {
        close_after_abort();
        return STOPPED;
    }
    const core::Setting& calculated = core::TARGET_BLOCK.TANG;
    // Both differences are taken before SCANREF, because calculated refers to TANG itself and
    // would show any later change to it.
    const float domega = centred(2) - calculated(2);
    const float dchi = centred(3) - calculated(3);
    // ISTD stays at i after the return; STANDARD sets it back to 0 once the passes are over.
    d.ISTD = i;
    d.PSINOW = 0.0F;  // the standard is measured at its bisecting setting
    static_cast<void>(SCANREF(centred));
    if (aborted()) return STOPPED;
    WRITE_OUT(X(15) + "DELTAS:" + F(domega, 7, 2) + F(dchi, 8, 2));
    return MEASURED;
}

// The whole set once: STANDARDS_DONE, STANDARDS_REPEATED for a standard not found, or
// STANDARDS_LOST with ABORT set.
int measure_set() {
    DatacolParams& d = DATACOL_PARAMS;
    for (int i = 1; i <= 5; ++i) {
        if (d.STDON[i - 1] != 1) continue;
        core::Hkl& now = core::TARGET_BLOCK.HKLNOW;
        for (int k = 0; k < 3; ++k) now.e[k] = static_cast<float>(d.STDHKL[i - 1][k]);
        // A standard without a usable setting is reported and skipped: it neither stops the
        // collection nor calls for a repetition.
        if (!setting_of_hklnow()) {
            WRITE_OUT(indices_text(d.STDHKL[i - 1]) + " Standard out of bounds");
            continue;
        }
        const Outcome o = measure_standard(i);
        if (o == STOPPED) return STANDARDS_LOST;
        if (o == NOT_FOUND) return STANDARDS_REPEATED;
    }
    return STANDARDS_DONE;
}

}  // namespace

bool standards_due() {
    const DatacolParams& d = DATACOL_PARAMS;
    // With STDSEQ 100 and STDINT 50, the standards fall due at ISEQ 150.
    return d.ISEQ - d.STDSEQ >= d.STDINT;
}

int STANDARD() {
    DatacolParams& d = DATACOL_PARAMS;
    if (d.ISEQ == d.STDSEQ) return STANDARDS_DONE;
    int iflag = STANDARDS_DONE;
    int set = measure_set();
    if (set == STANDARDS_REPEATED) {
        iflag = STANDARDS_REPEATED;
        set = measure_set();
        if (set == STANDARDS_REPEATED) {
            WRITE_OUT(" Reorientation failed -abort data collection");
            // iflag has to carry this failure, since set still reads STANDARDS_REPEATED.
            iflag = STANDARDS_LOST;
        }
    }
    d.ISTD = 0;
    if (set == STANDARDS_LOST || iflag == STANDARDS_LOST) return STANDARDS_LOST;
    // A lost set returns above, so it leaves STDSEQ unchanged.
    d.STDSEQ = d.ISEQ;
    return iflag;
}

}  // namespace measure
