// smc9000-sim: a simulated SMC9000 stepper-motor controller with its four-circle instrument, on
// a pseudo-terminal, for tests and demonstrations of the program's real mode.
//
//   smc9000-sim --link DIR/COM1 [options]
//
// It opens a raw pseudo-terminal, points the symbolic link --link at its slave, prints the
// slave's path and a line READY on standard output, and answers the controller protocol until
// the program closes the port (exit 0), SIGTERM (exit 0) or --max-seconds pass (exit 3). A bad
// option or set-up exits 2 with a message on standard error.
//
// Options:
//   --motors 4|6              motors reported by "?P;" and "?S;" (default 4)
//   --positions p1,p2,...     start positions of motors 1 to 6, controller coordinates
//   --timing instant|polls:N|real:SCALE
//                             a started run (moves or program) ends at once; after N busy "?S;"
//                             replies; or after its model seconds times SCALE of wall time. A
//                             move takes |distance| x steps-per-degree / steps-per-second model
//                             seconds (the motors of one run move together), a count line its
//                             count time. While a run is busy "?P;" shows positions part way.
//   --speeds m:SPD:SPEED[,...] steps per degree and steps per second of motor m (400, 500)
//   --hard-limits m:lo:hi[,...]  a move of motor m to beyond lo..hi writes a line
//                             "HARD LIMIT motor m to x outside lo to hi" to the transcript
//   --theta-axis              motor 2 carries omega + 2theta / 2 (else motor 2 is omega, the
//                             omega circle carried along with 2theta; see the readings below)
//   --senses s1,s2,s3,s4      circle senses of 2theta, omega, chi, phi (+1 or -1; 2theta's is
//                             not used, as in the program's geometry)
//   --rate R                  counts per second at every position, shutter open or not, when no
//                             crystal is given (default 100): a count of t s gives round(R t)
//   --crystal FILE            the crystal model (format below): Poisson counts of its rate
//                             while the shutter is open, none while it is closed
//   --seed N                  seed of the counting noise (default 1)
//   --shutter-stuck open|closed  the shutter stays so whatever is commanded ("?IO;" tells)
//   --fault KIND[@N][/QUERY]  repeatable: on every exchange the fault concerns, or on the N-th
//                             one only; /QUERY (P, S, IO, CNT or GETP) narrows it to one query.
//                             Kinds: silent (no reply), empty (an empty line instead), garbled
//                             (undecodable text instead: every line of a count array but its
//                             "CEND"), late:MS (the reply after MS milliseconds), split (the
//                             reply line in two pieces 50 ms apart), doubled (the reply sent
//                             twice), short-count (a count array one line short; "?CNT;" only),
//                             limit:M (the status shows motor M's limit switch, bit 2; "?S;"
//                             only), never-idle (the status shows every motor busy; "?S;" only),
//                             dead (from that exchange on nothing is answered or done).
//   --counts c1,c2,...        repeatable: a run that counts as many points as the list holds
//                             gets these counts, in order, in place of the model's (shutter
//                             open or not): scripted count arrays for a chosen scan
//   --transcript FILE         every line received ("> ", ACK shown as <ACK>) and sent ("< "),
//                             and the HARD LIMIT records, in order
//   --max-seconds S           the simulator ends itself after S seconds (default: no limit)
//
// The protocol: "?P;" gives ":x" for each motor (three decimals); "?S;" gives ":n;" for each
// motor (1 idle, 0 busy, plus 4 for a limit switch); "?IO;" gives "1" open or "0" closed;
// "?CNT;" gives the count array, one count per line in five columns, then "CEND"; "?GETP" lists
// the stored lines and ends with "?END;"; another query gives "ERR". ACK (byte 6), "Q;" (stops
// every motor where it is and the program), "IO1;", "IO0;", "*FIn;", "*HSn;", "POSm:x;" (the
// present position of motor m becomes x) and "CLR;" (forget the stored lines) act at once and
// give no reply. Move lines ("m:Ax..." absolute, "m:x..." relative, then "Sl;" or "Sl Ll Bbb;";
// speed and ramp values ignored), "CCNT;", "GSB10*n;", "NL;", "END;", "LIN10;", "CNTt;" and "RET;"
// are stored until "START:;", which runs them: a main program up to "END;" whose "GSBl*n;" calls
// the lines from "LINl;" to "RET;" n times, or else the stored moves all together. Stored lines
// stay until "CLR;": a second "START:;" runs them again. Each "CNTt;" counts t seconds where the
// motors stand into the next element of the count array; "CCNT;" empties it. The input is one
// stream of bytes, as the controller's input buffer: a line ends at its LF, so the bytes of a line
// left without its end (a program killed while it wrote) join the next line sent. A joined line
// that is no statement is ignored without a reply; a joined query that is no query gives "ERR". An
// empty line does nothing.
//
// The crystal model file: one item per line, "#" starts a comment.
//   ub r11 r12 r13 r21 r22 r23 r31 r32 r33   orientation matrix by rows (required):
//                                            scattering vector = UB h, reciprocal Angstrom
//   wavelength L1 [L2 RATIO]                 alpha1 (required) and alpha2 wavelengths,
//                                            Angstrom, with the alpha2/alpha1 height ratio
//   fwhm W_OMEGA W_CHI W_2THETA              peak widths, degrees: rocking in the diffraction
//                                            plane; the detector's height, as an angle of the
//                                            diffracted beam out of the plane (a peak's chi
//                                            width at omega 0 is W_CHI / (2 sin theta)); the
//                                            detector in 2theta (0.25 0.6 1.0)
//   height H                                 counts per second at a peak's maximum (1000)
//   peak h k l H                             the height of reflection h k l (and of -h -k -l)
//   background B                             counts per second everywhere (5)
//   zero Z_2THETA Z_OMEGA Z_CHI              hidden zero errors, degrees: a circle's true angle
//                                            is its reading less its zero error (0 0 0)
// The readings are the controller positions: 2theta motor 1, omega motor 2 (less half of motor
// 1 with --theta-axis), chi motor 3, phi motor 4. The crystal's orientation is omega plus half
// of 2theta: with --theta-axis motor 2 turns the crystal and motor 1 the detector alone; without
// it motor 2 is omega itself, measured from the bisecting position, as the program takes it,
// and the model assumes an instrument that carries the omega circle along with half of every
// 2theta move, so that motor 1 moving with motor 2 still turns the crystal by half the 2theta
// change. Every reflection with non-zero indices is a peak unless a "peak" line gives it height
// 0; sim/crystal_model.h gives the geometry (an alpha2 peak lies at omega higher by
// theta2 - theta1 at positive 2theta, lower at negative).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include "controller.h"
#include "crystal_model.h"
#include "faults.h"
#include "options.h"
#include "wire.h"

namespace {

volatile std::sig_atomic_t terminated = 0;

void on_terminate(int) {
    terminated = 1;
}

// The name of a query line ("?P;" gives "P", "?GETP..." gives "GETP").
std::string_view query_name(std::string_view line) {
    std::string_view name = line.substr(1);
    if (name.starts_with("GETP")) return "GETP";
    if (name.ends_with(';')) name.remove_suffix(1);
    return name;
}

// Handles one received line: faults, the controller's reply, the transcript.
void exchange(const std::string& line, double now, sim::Controller& controller,
              sim::FaultPlan& plan, sim::Wire& wire, sim::Transcript& transcript) {
    transcript.received(line);
    if (plan.dead()) return;
    const bool is_query = !line.empty() && line.front() == '?';
    const std::string_view name = is_query ? query_name(line) : std::string_view{};
    const sim::ExchangeFaults f = is_query ? plan.exchange(name) : sim::ExchangeFaults{};
    if (plan.dead()) return;
    const auto reply = controller.receive(line, now, f.content);
    for (const std::string& note : controller.take_notes()) transcript.note(note);
    if (!is_query) return;
    if (f.late_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.late_ms));
    bool first = true;
    for (const std::string& out : sim::spoiled(reply, name, f)) {
        transcript.sent(out);
        wire.send(out, f.split && first);
        first = false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    sim::Options options;
    std::string error;
    if (!sim::parse_options(args, options, error)) {
        std::cerr << "smc9000-sim: " << error << "\n";
        return 2;
    }
    std::optional<sim::CrystalModel> crystal;
    if (!options.crystal.empty()) {
        crystal.emplace();
        if (!sim::read_crystal_model(options.crystal, *crystal, error)) {
            std::cerr << "smc9000-sim: " << error << "\n";
            return 2;
        }
    }
    std::signal(SIGTERM, on_terminate);
    std::signal(SIGINT, on_terminate);
    sim::Controller controller(options, crystal);
    sim::FaultPlan plan(options.faults);
    sim::Transcript transcript(options.transcript);
    sim::Wire wire;
    if (!wire.open(options.link, error)) {
        std::cerr << "smc9000-sim: " << error << "\n";
        return 2;
    }
    std::cout << wire.slave() << "\nREADY" << std::endl;
    const auto begin = std::chrono::steady_clock::now();
    const auto seconds = [begin] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    for (;;) {
        if (terminated) {
            // What the program wrote before it ended is handled first.
            for (auto lines = wire.receive(0); !lines.empty(); lines = wire.receive(0)) {
                for (const std::string& line : lines) {
                    exchange(line, seconds(), controller, plan, wire, transcript);
                }
            }
            return 0;
        }
        if (options.max_seconds > 0.0 && seconds() > options.max_seconds) {
            std::cerr << "smc9000-sim: ended after " << options.max_seconds << " s\n";
            return 3;
        }
        for (const std::string& line : wire.receive(50)) {
            exchange(line, seconds(), controller, plan, wire, transcript);
        }
        if (wire.hung_up()) return 0;
    }
}
