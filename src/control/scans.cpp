#include "control/scans.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "control/link.h"
#include "control/motor_positions.h"
#include "control/motors.h"
#include "control/moves.h"
#include "control/shutter.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/output.h"
#include "core/scan_plot.h"
#include "core/softlimits.h"
#include "core/window.h"
#include "runtime/fixed_read.h"
#include "runtime/format.h"

namespace control {

using core::Setting;

static constexpr int MAX_REPEATS = 4;   // repeated count queries of one call
static constexpr int MAX_XCOUNT = 100;  // one-second counts of XCOUNT
// Lines of one count reply read at most: a controller that never ends its reply is a read error.
static constexpr int MAX_REPLY_LINES = 4 * MAXSCAN;

using core::aborted;

static float& motor_pos(int m) {
    return MOTOR_POSITIONS.MOTOR_POS[m - 1];
}

float SET_COUNTTIME(float t) {
    // The scaling below never ends for a time that is not above 0.
    if (!(t > 0.0F)) return 0.0F;
    // In double, to the thousandth of the scaled time: a float such as 0.01 (0.0099999998)
    // scaled by powers of ten lands on 100 and the table's own times come out as themselves.
    const auto scaled = [t](int k) {
        return std::round(static_cast<double>(t) * std::pow(10.0, k) * 1000.0) / 1000.0;
    };
    int k = 0;
    while (scaled(k) < 100.0) ++k;
    const double tout = scaled(k);
    const double decade = std::pow(10.0, k);
    if (tout < 150.0) return static_cast<float>(100.0 / decade);
    if (tout < 350.0) return static_cast<float>(200.0 / decade);
    return static_cast<float>(500.0 / decade);
}

float count_time_sent(float t) {
    float sent = 0.0F;
    const std::string field = time_field(SET_COUNTTIME(t));
    const auto r = std::from_chars(field.data(), field.data() + field.size(), sent);
    return r.ec == std::errc() ? sent : 0.0F;
}

// "CNT" t ";": the count time with one decimal in its exact width.
static std::string count_line(float t) {
    return "CNT" + time_field(t) + ";";
}

// A relative step line: m ":" s and the speed field.
static std::string step_line(int m, float s, std::string_view speed) {
    return integer_field(m) + ":" + position_field(s) + std::string(speed);
}

static void send_all(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) SEND9000(line);
}

// The main program: subroutine 10 run n times.
static void START_LOAD_SCAN(int n) {
    START_LOAD();
    if (aborted()) return;
    const std::string gosub = "GSB10*" + integer_field(n) + ";";
    send_all({"CLR;", "CCNT;", gosub, "NL;", "END;"});
}

// Subroutine 10 of a one-circle scan, started and waited for: one step, one count.
static void LOAD_SCAN(int m, float s, int n, float t) {
    send_all({"LIN10;", step_line(m, s, "S400;"), count_line(t), "NL;", "RET;", "NL;"});
    expect_batch_seconds(static_cast<float>(n) * (t + travel_seconds(m, s, STEP_SPEED)));
    START_DRIVE();
    WAIT();
    if (aborted()) return;
    motor_pos(m) += static_cast<float>(n) * s;
}

// Subroutine 10 of a scan of 2theta with motor 2: 2theta step s, motor 2 step h.
static void LOAD_SCAN_2(float s, float h, float t, int n) {
    send_all({"LIN10;", step_line(1, s, "S400;"), step_line(2, h, "S200;"), count_line(t), "NL;",
              "RET;", "NL;"});
    const float step =
        std::max(travel_seconds(1, s, STEP_SPEED), travel_seconds(2, h, CREEP_SPEED));
    expect_batch_seconds(static_cast<float>(n) * (t + step));
    START_DRIVE();
    WAIT();
    if (aborted()) return;
    motor_pos(1) += static_cast<float>(n) * s;
    motor_pos(2) += static_cast<float>(n) * h;
}

// The count lines of one reply up to its "CEND" line: 0, or 1 after a warning (a line that is
// no count, a failed read, a reply that does not end).
static int read_count_lines(std::array<int, MAXSCAN>& got, int& lines) {
    lines = 0;
    for (int read = 0; read < MAX_REPLY_LINES; ++read) {
        const ReplyLine reply = READ9000();
        if (aborted()) break;
        const std::string_view five = runtime::field_text(reply.text, 1, 5);
        if (five.find("CEND") != std::string_view::npos) return 0;
        int count = 0;
        if (runtime::read_int_field(reply.text, 1, 5, count) != runtime::READ_OK) break;
        if (lines < MAXSCAN) got[lines] = count;
        ++lines;
    }
    core::WARNING(" Error in reading count array");
    // The rest of the reply never answers the next query (a failed read has drained already).
    if (!aborted()) drain_line();
    return 1;
}

void READ_COUNT_ARRAY(int n, std::span<int> counts) {
    std::array<int, MAXSCAN> got{};
    for (int repeats = 0;; ++repeats) {
        WAIT();
        if (aborted()) return;
        SEND9000("?CNT;");
        int lines = 0;
        if (read_count_lines(got, lines) == 0) {
            if (lines == n && n <= MAXSCAN) {
                if (repeats > 0) {
                    core::MESSAGE("Recovered from Read Error in Read Count: " + runtime::I(n, 3) +
                                  " counts recovered");
                }
                std::copy_n(got.begin(), std::min<std::size_t>(n, counts.size()), counts.begin());
                SEND_ACK();
                return;
            }
            core::WARNING("Error in Read Count: Recovered " + runtime::I(lines, 3) +
                          " step counts, expected " + runtime::I(n, 3));
        }
        if (repeats == MAX_REPEATS) {
            core::ERRORLOG("Unable to recover from read error of count array");
            SEND_ACK();
            return;
        }
        SEND_ACK();
        // A failed read has been reported: no further query.
        if (aborted()) return;
    }
}

void XCOUNT(float tcount, float& rate, float& tused) {
    const int k = !(tcount >= 1.0F)     ? 1
                  : tcount > MAX_XCOUNT ? MAX_XCOUNT
                                        : static_cast<int>(tcount);
    tused = static_cast<float>(k);
    WAIT();
    if (aborted()) return;
    const std::string gosub = "GSB10*" + integer_field(k) + ";";
    send_all({"CLR;", "CCNT;", gosub, "NL;", "END;", "LIN10;", "CNT1.0;", "NL;", "RET;", "NL;"});
    expect_batch_seconds(tused);
    START_DRIVE();
    WAIT();
    if (aborted()) return;
    std::array<int, MAX_XCOUNT> c{};
    READ_COUNT_ARRAY(k, c);
    if (aborted()) return;
    long long sum = 0;
    for (int i = 0; i < k; ++i) sum += c[i];
    rate = static_cast<float>(sum) / tused;
    core::DISPLAY_COUNTER(rate);
}

// The motor a scan type steps (type 1 steps motor 2 as well).
static int scanned_motor(int itype) {
    switch (itype) {
        case SCAN_OMEGA:
            return 2;
        case SCAN_CHI:
            return 3;
        case SCAN_PHI:
            return 4;
        default:
            return 1;
    }
}

// The setting after a scan moved by delta from the setting a. An omega/2theta scan keeps omega
// (measured from the bisecting position); a 2theta scan keeps the crystal where it is, so its
// omega falls by half the 2theta step. Which motors make that depends on the instrument
// (motor_2_step).
static Setting shifted(Setting a, int itype, float delta) {
    switch (itype) {
        case SCAN_OMEGA_2THETA:
            a(1) += delta;
            break;
        case SCAN_OMEGA:
            a(2) += delta;
            break;
        case SCAN_CHI:
            a(3) += delta;
            break;
        case SCAN_PHI:
            a(4) += delta;
            break;
        default:
            a(1) += delta;
            a(2) -= delta / 2.0F;
            break;
    }
    return a;
}

// Whether the setting lies inside the limits as it stands: a restricted chi or phi that would
// only pass folded by a turn is outside, since the scan steps there without folding.
static bool inside_limits(const Setting& a) {
    Setting tested = a;
    return core::SOFTLIMITS(tested) != core::LIMITS_REFUSED && tested == a;
}

static void refuse(const std::string& why) {
    core::WARNING("*** Error calling runscan: " + why);
}

// The request itself: points, scan type, count time. 0, or 1 after the warning.
static int check_request(int itype, float tpoint, int n) {
    if (n > MAXSCAN) {
        refuse(runtime::I(n, 5) + " steps requested" + "              Max allowed:   200");
        return 1;
    }
    if (n < 1) {
        refuse(runtime::I(n, 5) + " steps requested" + "              Min allowed:     1");
        return 1;
    }
    if (itype < SCAN_OMEGA_2THETA || itype > SCAN_2THETA) {
        refuse("scan type" + runtime::I(itype, 5) + " unknown");
        return 1;
    }
    if (!(tpoint > 0.0F)) {
        refuse("count time" + runtime::F(tpoint, 10, 3) + " s, not above 0");
        return 1;
    }
    if (!(count_time_sent(tpoint) > 0.0F)) {
        refuse("count time" + runtime::F(tpoint, 10, 3) + " s, sent as 0.0 s");
        return 1;
    }
    return 0;
}

// The step actually made (whole motor steps) and, for a scan of 2theta, the step of motor 2 that
// goes with it (0 when motor 1 moves alone); 0 when the step is less than one motor step. Motor
// 2 is omega plus its share of 2theta: on a theta axis an omega/2theta step moves it by half the
// 2theta step and a 2theta step not at all; where motor 2 is the omega circle itself (carried
// along with 2theta by the instrument), the other way round.
static float rounded_step(int itype, float step, float& h) {
    h = 0.0F;
    if (itype != SCAN_OMEGA_2THETA && itype != SCAN_2THETA) {
        return R_ANGLE(step, scanned_motor(itype));
    }
    const bool theta_axis = core::CONFIG_WORDS.THETA_AXIS != 0;
    const bool with_motor_2 = (itype == SCAN_OMEGA_2THETA) == theta_axis;
    if (!with_motor_2) return R_ANGLE(step, 1);
    const float half = itype == SCAN_OMEGA_2THETA ? step / 2.0F : -step / 2.0F;
    h = R_ANGLE(half, 2);
    return itype == SCAN_OMEGA_2THETA ? 2.0F * h : -2.0F * h;
}

// Pre-move back by (n + 1) / 2 steps, the program loaded and run; the position before the first
// point in p0. The caller tests ABORT.
static void step_through(int itype, float s, float h, float tout, int n, float& p0) {
    const int m = scanned_motor(itype);
    const float back = -static_cast<float>(n + 1);
    START_LOAD();
    if (aborted()) return;
    LOAD_DRIVE_REL(m, back * s / 2.0F);
    if (h != 0.0F) LOAD_DRIVE_REL(2, back * h / 2.0F);
    START_DRIVE();
    WAIT();
    if (aborted()) return;
    p0 = RDMTR(m);
    if (aborted()) return;
    START_LOAD_SCAN(n);
    if (aborted()) return;
    if (h != 0.0F) {
        LOAD_SCAN_2(s, h, tout, n);
    } else {
        LOAD_SCAN(m, s, n, tout);
    }
}

static int run_scan(int itype, float step, float tpoint, int n, ScanResult& scan) {
    ScanCounts& counts = scan.counts;
    float& tout = scan.tout;
    ScanPoints& x = scan.x;
    if (check_request(itype, tpoint, n) != 0) return 1;
    float h = 0.0F;
    const float s = rounded_step(itype, step, h);
    if (!std::isfinite(s) || s == 0.0F) {
        refuse("step" + runtime::F(step, 10, 4) + " is less than one motor step");
        return 1;
    }
    tout = count_time_sent(tpoint);
    Setting a;
    RDALLMTR(a);
    if (aborted()) return 1;
    const float first = -static_cast<float>(n + 1) * s / 2.0F;
    const float last = first + static_cast<float>(n) * s;
    if (!inside_limits(shifted(a, itype, first)) || !inside_limits(shifted(a, itype, last))) {
        refuse("the scan would leave the software limits");
        return 1;
    }
    core::DISPLAY_ACTION(itype, a);
    ONBEAM();
    if (aborted()) return 1;
    float p0 = 0.0F;
    step_through(itype, s, h, tout, n, p0);
    if (aborted()) return 1;
    for (int i = 1; i <= n; ++i) x[i - 1] = p0 + static_cast<float>(i) * s;
    WAIT();
    if (aborted()) return 1;
    READ_COUNT_ARRAY(n, counts);
    if (aborted()) return 1;
    std::array<float, MAXSCAN> y{};
    int largest = 0;
    for (int i = 0; i < n; ++i) {
        y[i] = static_cast<float>(counts[i]);
        largest = std::max(largest, counts[i]);
    }
    core::PLOTSCAN(a, x, y, n, itype);
    core::DISPLAY_COUNTER(static_cast<float>(largest) / tout);
    core::DISPLAY_ACTION(core::ACTION_WAITING, a);
    return 0;
}

ScanResult RUNSCAN(int itype, float step, float tpoint, int n) {
    ScanResult scan;
    scan.status = run_scan(itype, step, tpoint, n, scan);
    if (aborted()) command_shutter_closed();
    return scan;
}

}  // namespace control
