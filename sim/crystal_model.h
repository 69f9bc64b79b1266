// The crystal on the simulated instrument: the count rate as a function of the four circle
// readings, from an orientation matrix, a wavelength, peak widths, a peak height, a background
// and hidden zero errors of 2theta, omega and chi.
//
// Geometry after Busing & Levy (1967), Acta Cryst. 22, 457, with omega measured from the
// bisecting position:
// - The phi-axis frame carries the crystal: a reflection h has the scattering vector
//   x = UB h there (reciprocal Angstrom, no factor 2 pi; |x| = 2 sin(theta) / lambda).
// - The instrument frame has its first axis along the scattering vector of the diffraction
//   position (omega = 0: the chi circle bisects the incident and diffracted beams), its third
//   along the omega axis. A setting brings x there by x_inst = OMEGA CHI PHI x with
//     PHI   = ( cos p  sin p  0 / -sin p  cos p  0 / 0  0  1 )   (rotation about the third axis)
//     CHI   = ( cos c  0  sin c / 0  1  0 / -sin c  0  cos c )   (rotation about the second)
//     OMEGA = ( cos w  sin w  0 / -sin w  cos w  0 / 0  0  1 )   (rotation about the third)
//   with w, c, p the circle angles times their senses. The reflection diffracts when x_inst
//   lies along the first axis (along minus the first axis when 2theta is negative: the other
//   side of the beam) and 2theta = 2 asin(|x| lambda / 2).
// - The zero errors: a circle's true angle is its reading less its zero error. Omega's reading
//   is the omega circle's (motor 2, or motor 2 less half of 2theta on a theta axis).
// Each reflection h and each wavelength lambda (alpha1, and alpha2 when given) make a Gaussian
// peak in three angular distances, each with its own full width at half maximum:
// - rocking in the diffraction plane: the crystal's distance from its reflecting position for
//   lambda. The crystal's orientation is omega and theta together (omega turns it from the
//   bisecting position of the detector's present 2theta), so the distance is the in-plane angle
//   of x_inst from the first axis plus sgn(2theta) (theta_lambda - theta): omega kept while
//   2theta moves turns the crystal by half the 2theta change, omega falling by half of it keeps
//   the crystal still. An omega scan shows the rocking width; a 2theta scan with the crystal
//   still, the detector's; an omega/2theta scan, the two together (in 2theta a width w with
//   1 / w^2 = 1 / (2 fwhm_omega)^2 + 1 / fwhm_2theta^2). At the detector's alpha1 2theta the alpha2
//   peak lies at omega higher by theta2 - theta1 at positive 2theta, lower at negative, where
//   the program's profile fit expects it;
// - across the plane: x_inst tilted out of the plane of the first two axes by an angle e still
//   diffracts (the Bragg angle changes only to second order), but the diffracted beam leaves
//   the plane by 2 sin(theta_lambda) e, and the detector's height limits that: the distance is
//   2 sin(theta_lambda) e, so a peak's width in chi grows as 1 / sin(theta);
// - the detector: |2theta| - 2 theta_lambda.
// At the exact setting of h for alpha1 (as the program's CALC gives it) all three are 0: the
// peak's maximum.
#pragma once

#include <array>
#include <map>
#include <string>

namespace sim {

using Vec = std::array<double, 3>;
using Matrix = std::array<Vec, 3>;  // by rows: m[i][j] is row i, column j

struct CrystalModel {
    Matrix ub{};                                   // orientation matrix, reciprocal Angstrom
    double wavelength = 0.0;                       // alpha1, Angstrom
    double wavelength2 = 0.0;                      // alpha2, Angstrom (0: one wavelength)
    double ratio2 = 0.0;                           // alpha2 / alpha1 peak height
    double fwhm_omega = 0.25;                      // degrees, rocking in the diffraction plane
    double fwhm_chi = 0.6;                         // degrees, the detector across the plane
    double fwhm_2theta = 1.0;                      // degrees, the detector in 2theta
    double height = 1000.0;                        // counts per second at an alpha1 peak's maximum
    std::map<std::array<int, 3>, double> heights;  // of given reflections h (and -h)
    double background = 5.0;                       // counts per second everywhere
    std::array<double, 3> zero{};                  // zero errors of 2theta, omega, chi, degrees
    std::array<double, 4> senses{1, 1, 1, 1};      // of 2theta (not used), omega, chi, phi
};

// Reads a crystal model file (format in sim/main.cpp); false with a message on an error.
bool read_crystal_model(const std::string& path, CrystalModel& model, std::string& error);
// The same from the file's text.
bool parse_crystal_model(const std::string& text, CrystalModel& model, std::string& error);

// The scattering vector that diffracts at the true circle angles (2theta, omega, chi, phi in
// degrees): in the phi-axis frame, reciprocal Angstrom.
Vec diffracting_vector(const CrystalModel& model, const std::array<double, 4>& angles);

// The count rate (counts per second) at the circle readings (2theta, omega, chi, phi).
double count_rate(const CrystalModel& model, const std::array<double, 4>& reading);

}  // namespace sim
