#include "measure/scanref.h"

#include <array>
#include <cmath>

#include "control/motors.h"
#include "control/moves.h"
#include "control/scans.h"
#include "control/shutter.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/output.h"
#include "core/target_block.h"
#include "measure/datacol_params.h"
#include "measure/std_data.h"
#include "runtime/clock.h"
#include "runtime/format.h"

namespace measure {

namespace {

using runtime::F;
using runtime::I;

using core::aborted;

// The scan-type setting to the nearest integer: 1 omega, 2 omega/2theta.
int scan_type() {
    return static_cast<int>(std::lround(DATACOL_PARAMS.DSCAN[0]));
}

// A repeat scan starts where the first one was centred: the scanned circles go back there (for
// an omega/2theta scan both 2theta and omega, so that omega never starts from the end of the
// last scan).
void drive_back(const core::Setting& first) {
    if (scan_type() == 2) {
        static_cast<void>(control::DRIVE(1, first(1), 0));
        if (aborted()) return;
    }
    static_cast<void>(control::DRIVE(2, first(2), 0));
}

// The step scans of one reflection, summed.
struct ReflectionScans {
    int status = 1;  // 0 scanned; 1 refused, or failed with ABORT set (the shutter closed)
    std::array<long long, control::MAXSCAN> sums{};  // counts of each point over the scans
    int scans = 0;                                   // scans summed
    float tused = 0.0F;                              // count time used per point, seconds
    control::ScanPoints x{};  // positions of the points of the last scan, degrees
};

// Scans the reflection, n points from `first` each time, until the precision tests end it.
[[nodiscard]] ReflectionScans scan_reflection(const core::Setting& first, int n) {
    const DatacolParams& d = DATACOL_PARAMS;
    const PrecisionSettings p = precision_settings();
    ReflectionScans r;
    while (true) {
        control::WAIT();
        if (aborted()) return r;
        control::ONBEAM();
        if (aborted()) return r;
        const control::ScanResult scan =
            control::RUNSCAN(3 - scan_type(), d.DSCAN[2], d.DSCAN[3], n);
        if (aborted()) return r;
        if (scan.status != 0) {
            control::OFBEAM();
            return r;
        }
        r.tused = scan.tout;
        r.x = scan.x;
        ++r.scans;
        for (int i = 0; i < n; ++i) r.sums[i] += scan.counts[i];
        if (!repeat_scan(p, r.scans, integrate_scan(r.sums, n, r.tused, r.scans))) {
            r.status = 0;
            return r;
        }
        drive_back(first);
        if (aborted()) {
            control::command_shutter_closed();
            return r;
        }
    }
}

}  // namespace

int scan_steps(float tth) {
    const DatacolParams& d = DATACOL_PARAMS;
    const float tan_theta = std::tan(tth / 114.5916F);
    const float width = d.SCANW_A + d.SCANW_B * tan_theta;
    const float steps = width / d.DSCAN[2] + 1.0F;
    if (!std::isfinite(steps)) return 0;
    return static_cast<int>(std::clamp(steps, -1.0e6F, 1.0e6F));
}

int check_sequence_numbers(long long count) {
    const long long last = static_cast<long long>(DATACOL_PARAMS.ISEQ) - 1 + count;
    if (last <= MAX_SEQUENCE) return 0;
    core::ERRORLOG("Sequence number " + runtime::I0(last) +
                   " would not fit the data file: 999999 at most");
    return 1;
}

int check_scan(float tth) {
    const DatacolParams& d = DATACOL_PARAMS;
    if (check_sequence_numbers(1) != 0) return 1;
    // Only these two are reflection scans: any other number would scan another circle.
    if (!(d.DSCAN[0] >= 0.5F && d.DSCAN[0] < 2.5F)) {
        core::ERRORLOG("Scan type" + F(d.DSCAN[0], 6, 1) +
                       ": it must be 1 (omega) or 2 (omega/2theta)");
        return 1;
    }
    if (!(d.DSCAN[2] > 0.0F)) {
        core::ERRORLOG("Scan step of" + F(d.DSCAN[2], 8, 4) + " degrees: it must be above 0");
        return 1;
    }
    if (!(d.DSCAN[3] > 0.0F)) {
        core::ERRORLOG("Time per step of" + F(d.DSCAN[3], 8, 2) + " s: it must be above 0");
        return 1;
    }
    if (!(control::count_time_sent(d.DSCAN[3]) > 0.0F)) {
        core::ERRORLOG("Time per step of" + F(d.DSCAN[3], 8, 3) +
                       " s: the controller counts it as 0.0 s");
        return 1;
    }
    const int n = scan_steps(tth);
    if (n > MAX_SCAN_STEPS) {
        core::ERRORLOG(I(n, 5) + "steps in scan: 200 allowed");
        return 1;
    }
    if (n < MIN_SCAN_STEPS) {
        core::ERRORLOG(I(n, 5) + "steps in scan: at least 10 needed");
        return 1;
    }
    return 0;
}

std::string scan_line(int iseq, const IndexTriple& ihkl, const ScanIntegral& s,
                      const std::string& flags) {
    const core::Setting& t = core::TARGET_BLOCK.TANG;
    const std::string time = runtime::time_text(runtime::now()).substr(0, 5);
    return I(iseq, 4) + ":" + I(ihkl[0], 4) + I(ihkl[1], 4) + I(ihkl[2], 4) + F(t(1), 6, 2) +
           F(t(2), 6, 2) + F(t(3), 8, 2) + F(t(4), 8, 2) + F(DATACOL_PARAMS.PSINOW, 7, 1) +
           F(s.intensity, 9, 1) + F(s.sigma, 5, 1) + " " + flags + " " + time;
}

int SCANREF() {
    const core::Setting tang = core::TARGET_BLOCK.TANG;
    return SCANREF(tang);
}

int SCANREF(const core::Setting& centre) {
    DatacolParams& d = DATACOL_PARAMS;
    const core::Setting tang = core::TARGET_BLOCK.TANG;
    if (check_scan(tang(1)) != 0) return 0;
    const int n = scan_steps(tang(1));
    ReflectionScans scanned = scan_reflection(centre, n);  // the record may scale its sums
    if (scanned.status != 0) return 0;
    control::OFBEAM();
    if (aborted()) return 0;

    IndexTriple ihkl{};
    for (int i = 0; i < 3; ++i)
        ihkl[i] = static_cast<int>(std::lround(core::TARGET_BLOCK.HKLNOW.e[i]));
    const PrecisionSettings p = precision_settings();
    const ScanIntegral s = integrate_scan(scanned.sums, n, scanned.tused, scanned.scans);
    const std::string flags = console_flags(p, scanned.scans, s, d.ISTD);
    core::WRITE_OUT(scan_line(d.ISEQ, ihkl, s, flags));
    if (core::FILE_NAMES.DATSET == 1) {
        const float stepw = (scanned.x[n - 1] - scanned.x[0]) / static_cast<float>(n - 1);
        float cfac = scanned.tused > 0.0F
                         ? 100.0F * stepw / (static_cast<float>(scanned.scans) * scanned.tused)
                         : 0.0F;
        std::string record;
        WRITE_REF_STDDATA(record, d.ISEQ, ihkl, d.PSINOW, tang, n, stepw, cfac, d.ISTD,
                          scan_flag(p, scanned.scans, flags), scanned.sums);
        if (append_to_data_file(record) != 0) return 1;
    }
    ++d.ISEQ;
    return 0;
}

}  // namespace measure
