/*
 * Turns the summed counts of a step scan into intensity and sigma, then judges them against the
 * precision settings. The caller integrates after each scan and asks repeat_scan whether to go on;
 * once it stops, console_flags must run before scan_flag, which reads its first character.
 */
#include "measure/scan_integration.h"

#include <cmath>

#include "measure/datacol_params.h"

namespace measure {

PrecisionSettings precision_settings() {
    const DatacolParams& d = DATACOL_PARAMS;
    PrecisionSettings p;
    p.mode = static_cast<int>(d.DSCAN[4]);
    p.max_scans = static_cast<int>(d.DSCAN[6]);
    p.required = d.DSCAN[5];
    p.minimum = d.DSCAN[10];
    return p;
}

ScanIntegral integrate_scan(std::span<const long long> counts, int n, float tstep, int scans) {
    ScanIntegral s;
    const int nb = n / 10;
    if (nb < 1 || n > static_cast<int>(counts.size())) return s;
    for (int i = 0; i < nb; ++i) s.b1 += counts[i];
    for (int i = n - nb; i < n; ++i) s.b2 += counts[i];
    for (int i = nb; i < n - nb; ++i) s.peak += counts[i];
    // Both divisions truncate: n = 25 gives nb = 2 and r = (21 / 2) / 2 = 5.
    const long long r = ((n - 2 * nb) / 2) / nb;
    const double b = static_cast<double>(s.b1 + s.b2);
    const double per_second = static_cast<double>(n) * tstep * scans;
    // Written negated so that a NaN time also leaves intensity and sigma at 0.
    if (!(per_second > 0.0)) return s;
    s.intensity = static_cast<float>((static_cast<double>(s.peak) - r * b) / per_second);
    s.sigma = static_cast<float>(std::sqrt(static_cast<double>(s.peak) + r * r * b) / per_second);
    return s;
}

bool repeat_scan(const PrecisionSettings& p, int scans, const ScanIntegral& s) {
    if (p.mode == 0) return false;
    if (scans >= p.max_scans) return false;
    // An empty scan has ratio 0 and could otherwise repeat up to max_scans.
    if (!(s.sigma > 0.0F)) return false;
    if (scans == 1 && s.ratio() < p.minimum) return false;
    return s.ratio() < p.required;
}

std::string console_flags(const PrecisionSettings& p, int scans, const ScanIntegral& s, int istd) {
    std::string flags = "   ";
    if (p.mode == 1 && scans == 1 && s.ratio() < p.minimum) {
        flags[0] = 'W';
    } else if (s.ratio() < 3.0F) {
        flags[0] = 'L';
    }
    if (istd != 0) flags[1] = 'S';
    const double b1 = static_cast<double>(s.b1);
    const double b2 = static_cast<double>(s.b2);
    // With b1 = 100, b2 = 200 is flagged (100 > 86.6) but 180 is not (80 < 83.7).
    if (std::fabs(b1 - b2) > 5.0 * std::sqrt(b1 + b2)) flags[2] = 'B';
    return flags;
}

char scan_flag(const PrecisionSettings& p, int scans, const std::string& flags) {
    if (p.mode == 0) return 'N';
    if (flags[0] == 'W') return 'W';
    if (scans == 1) return 'S';
    // M is given even when the last permitted scan reached the required precision.
    if (scans >= p.max_scans) return 'M';
    return 'R';
}

}  // namespace measure
