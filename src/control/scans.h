// Controller step scans and counting: the scan program, the count-time table and the count array.
#pragma once

#include <array>
#include <span>

namespace control {

// Scan-type codes: the circle(s) a step scan moves.
enum ScanType : int {
    SCAN_OMEGA_2THETA = 1,  // motor 2 by half the step, motor 1 by twice that
    SCAN_OMEGA = 2,
    SCAN_CHI = 3,
    SCAN_PHI = 4,
    SCAN_2THETA = 5,
};

// Most points of one scan.
inline constexpr int MAXSCAN = 200;

using ScanCounts = std::array<int, MAXSCAN>;    // counts of the points, in order
using ScanPoints = std::array<float, MAXSCAN>;  // positions of the points, degrees

// A step scan made: the counts and positions of its points and the count time used per point.
struct ScanResult {
    int status = 1;       // 0 done; 1 refused, or failed with ABORT set
    ScanCounts counts{};  // counts of the points, in order (0 where none was read)
    ScanPoints x{};       // positions of the points, degrees
    float tout = 0.0F;    // count time used per point, seconds: the one the count line carries
};

// A step scan of n points centred on the present position: step in degrees of the scanned circle
// (the 2theta step for type 1), count time tpoint seconds per point. Plots the scan and leaves
// the shutter open and the circle(s) at the last point. Refused (status 1, nothing sent) for n,
// step or time out of range, a time the count line carries as 0.0, or an end outside the
// software limits; failed (status 1, ABORT set) when the controller fails.
[[nodiscard]] ScanResult RUNSCAN(int itype, float step, float tpoint, int n);

// The count time used for a requested time t (above 0): the table value at or below t.
float SET_COUNTTIME(float t);

// The count time that the count line carries for a requested time t: SET_COUNTTIME's value with
// the line's one decimal (0.05 s goes out as 0.1 s). 0 when it goes out as 0.0 s: such a time
// cannot be counted and is refused before anything moves.
float count_time_sent(float t);

// Counts tcount seconds where the circles stand (the shutter is the caller's): the rate in counts
// per second and the seconds counted. Failure: ABORT set.
void XCOUNT(float tcount, float& rate, float& tused);

// Reads n counts of the last program into counts (filled only on success). Failure: ABORT set.
void READ_COUNT_ARRAY(int n, std::span<int> counts);

}  // namespace control
