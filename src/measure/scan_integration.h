// The integration of a reflection's step scan by the background-peak-background method, the
// precision tests that decide on a repeat scan, and the flags of the result.
#pragma once

#include <span>
#include <string>

namespace measure {

// Fewest and most steps of a reflection scan: at least one background step at each end, at
// most what the controller's scan program holds.
inline constexpr int MIN_SCAN_STEPS = 10;
inline constexpr int MAX_SCAN_STEPS = 200;

// The precision settings of DATACOL_PARAMS as SCANREF reads them.
struct PrecisionSettings {
    int mode = 0;           // 0 one scan of fixed time, 1 constant precision
    int max_scans = 0;      // most scans of one reflection
    float required = 0.0F;  // I/sigma(I) that ends the repeats
    float minimum = 0.0F;   // I/sigma(I) of the first scan below which no repeat is made
};

PrecisionSettings precision_settings();

// The integral of the summed counts of one reflection.
struct ScanIntegral {
    long long b1 = 0;     // background counts of the first NB steps
    long long b2 = 0;     // background counts of the last NB steps
    long long peak = 0;   // counts of the steps between
    float intensity = 0;  // (P - r B) / (N T scans), counts per second
    float sigma = 0;      // sqrt(P + r^2 B) / (N T scans); 0 when nothing was counted
    // I / sigma, taken as 0 when sigma is 0 (no counts at all, or no count time).
    float ratio() const { return sigma > 0.0F ? intensity / sigma : 0.0F; }
};

// Integrates counts(1..n), n from MIN_SCAN_STEPS to MAX_SCAN_STEPS, counted tstep seconds per
// step in each of `scans` scans. NB = n / 10 background steps at each end; the peak-background
// step ratio r = ((n - 2 NB) / 2) / NB in integers. Sums in whole numbers, the rest in double
// rounded on storing.
ScanIntegral integrate_scan(std::span<const long long> counts, int n, float tstep, int scans);

// Whether another scan is needed after `scans` scans: the tests in their order (precision mode
// off; maximum reached; nothing counted; first scan below the minimum; required reached).
bool repeat_scan(const PrecisionSettings& p, int scans, const ScanIntegral& s);

// The three console flags: W (precision mode, one scan, below the minimum for a repeat) or L
// (I/sigma below 3); S for a standard; B when |B1 - B2| > 5 sqrt(B1 + B2).
std::string console_flags(const PrecisionSettings& p, int scans, const ScanIntegral& s, int istd);

// The scan flag of the data file: N, W, S, M or R.
char scan_flag(const PrecisionSettings& p, int scans, const std::string& flags);

}  // namespace measure
