/*
 * Computes the count rate of a simulated crystal at given circle readings, and fills the model it
 * needs from text. count_rate takes the zero errors off the readings, turns the resulting
 * diffracting_vector into indices with the inverse of ub, and adds peak_rate for the lattice
 * points around them to the background. The model must hold a non-zero wavelength and non-zero
 * widths beforehand, because the formulas divide by them; a successful parse ensures the
 * wavelength. Nothing is kept between calls except in the CrystalModel passed in.
 */
#include "crystal_model.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "options.h"

namespace sim {

static constexpr double RAD = std::numbers::pi / 180.0;

static Vec times(const Matrix& m, const Vec& v) {
    Vec r{};
    for (int i = 0; i < 3; ++i) {
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return r;
}

static Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return r;
}

static Matrix transposed(const Matrix& m) {
    Matrix t{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
    }
    return t;
}

static double length(const Vec& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Rotation by a (degrees) about the third axis, as OMEGA and PHI of Busing & Levy.
static Matrix about_third(double a) {
    const double c = std::cos(a * RAD), s = std::sin(a * RAD);
    return {{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
}

// Rotation by a (degrees) about the second axis, as CHI of Busing & Levy.
static Matrix about_second(double a) {
    const double c = std::cos(a * RAD), s = std::sin(a * RAD);
    return {{{c, 0.0, s}, {0.0, 1.0, 0.0}, {-s, 0.0, c}}};
}

// OMEGA CHI PHI: from the phi-axis frame to the instrument frame, at true angles.
static Matrix setting_rotation(const CrystalModel& m, const std::array<double, 4>& a) {
    // The rightmost factor acts first, so a vector is turned by phi, then chi, then omega. The
    // order matters because rotations about different axes do not commute.
    return product(about_third(m.senses[1] * a[1]),
                   product(about_second(m.senses[2] * a[2]), about_third(m.senses[3] * a[3])));
}

static bool inverse(const Matrix& m, Matrix& inv) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Written as a negated comparison so that a NaN determinant is refused too; inv is then left
    // untouched.
    if (!(std::fabs(det) > 1e-12)) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The cyclic indices give each cofactor its sign without a separate factor, and taking
            // the rows from j and the columns from i transposes the result. For i = 0, j = 1 the
            // numerator is m[2][1] * m[0][2] - m[2][2] * m[0][1].
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            inv[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    }
    return true;
}

Vec diffracting_vector(const CrystalModel& m, const std::array<double, 4>& a) {
    // The instrument-frame vector (2 sin(theta) / lambda, 0, 0), negative 2theta included.
    const double q = 2.0 * std::sin(a[0] * 0.5 * RAD) / m.wavelength;
    // The transpose of a rotation is its inverse, so this carries the vector back from the
    // instrument frame to the phi-axis frame.
    return times(transposed(setting_rotation(m, a)), Vec{q, 0.0, 0.0});
}

// exp(-4 ln 2 (d / fwhm)^2): 1 at d = 0, 1/2 at d = fwhm / 2.
static double gaussian_term(double d, double fwhm) {
    // The result is the exponent without its minus sign, so the caller can add the terms of
    // several distances and take one exponential. At d = fwhm / 2, u is 0.5 and the result is ln
    // 2, which gives exp(-ln 2) = 1/2.
    const double u = d / fwhm;
    return 4.0 * std::numbers::ln2 * u * u;
}

// The rate of reflection h's peaks at true angles a, its indices integers.
static double peak_rate(const CrystalModel& m, const Matrix& rotation,
                        const std::array<double, 4>& a, const Vec& h) {
    const Vec x = times(m.ub, h);
    if (a[0] == 0.0) return 0.0;
    // At negative 2theta the diffracting direction is minus the first axis; flipping the vector
    // lets both sides share the angle formulas below.
    const double sign = a[0] < 0.0 ? -1.0 : 1.0;
    Vec v = times(rotation, x);
    v = {sign * v[0], sign * v[1], sign * v[2]};
    // A vector pointing backwards cannot diffract here. This also keeps -h from adding a second
    // peak where h diffracts.
    if (v[0] <= 0.0) return 0.0;
    const double in_plane = std::atan2(v[1], v[0]) / RAD;
    const double across = std::atan2(v[2], std::hypot(v[0], v[1])) / RAD;
    const double theta = 0.5 * std::fabs(a[0]);
    double rate = 0.0;
    const std::array<std::pair<double, double>, 2> components = {
        {{m.wavelength, 1.0}, {m.wavelength2, m.ratio2}}};
    for (const auto& [wave, weight] : components) {
        const double s = 0.5 * length(x) * wave;  // sine of theta for this wavelength
        // Drops an alpha2 that was not given, and a wavelength too long for the reflection, for
        // which asin would have no value.
        if (weight <= 0.0 || s <= 0.0 || s >= 1.0) continue;
        // For example, with bragg = 10, a[0] = 21 and in_plane = 0, the rocking distance is -0.5
        // and the detector distance 1. At widths 0.25 and 1 the terms are 16 ln 2 and 4 ln 2, so
        // the peak falls to 2^-20 of its height.
        const double bragg = std::asin(s) / RAD;
        // The crystal turns with omega and theta together: its distance from the reflecting
        // position is the in-plane angle from the bisector at the Bragg angle, not at theta.
        const double e = gaussian_term(in_plane + sign * (bragg - theta), m.fwhm_omega) +
                         gaussian_term(2.0 * s * across, m.fwhm_chi) +
                         gaussian_term(2.0 * (theta - bragg), m.fwhm_2theta);
        if (e < 700.0) rate += weight * std::exp(-e);
    }
    if (rate == 0.0) return 0.0;
    const std::array<int, 3> key = {static_cast<int>(h[0]), static_cast<int>(h[1]),
                                    static_cast<int>(h[2])};
    // A height given for h also serves -h, but an entry for h itself takes precedence; without
    // either, the common height applies.
    auto given = m.heights.find(key);
    if (given == m.heights.end()) given = m.heights.find({-key[0], -key[1], -key[2]});
    return rate * (given != m.heights.end() ? given->second : m.height);
}

double count_rate(const CrystalModel& m, const std::array<double, 4>& reading) {
    // Phi has no zero error, so its reading is used as the true angle.
    const std::array<double, 4> a = {reading[0] - m.zero[0], reading[1] - m.zero[1],
                                     reading[2] - m.zero[2], reading[3]};
    Matrix ub_inverse{};
    if (!inverse(m.ub, ub_inverse)) return m.background;
    // Fractional indices of the point at the diffracting position, for example (1.98, 0.03, -0.01)
    // close to reflection 2 0 0.
    const Vec hf = times(ub_inverse, diffracting_vector(m, a));
    const Matrix rotation = setting_rotation(m, a);
    double rate = m.background;
    // The lattice points around the indices of the diffracting vector: the nearest peaks.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            for (int k = -1; k <= 1; ++k) {
                const Vec h = {std::round(hf[0]) + i, std::round(hf[1]) + j, std::round(hf[2]) + k};
                // The origin has a zero scattering vector, for which peak_rate would give 0 as
                // well.
                if (h[0] == 0.0 && h[1] == 0.0 && h[2] == 0.0) continue;
                rate += peak_rate(m, rotation, a, h);
            }
        }
    }
    return rate;
}

// The numbers of the rest of the line, at most `most`: how many, or -1 for a word that is not
// a number or one too many.
static int read_values(std::istringstream& line, double* values, int most) {
    std::string word;
    int n = 0;
    while (line >> word) {
        // The count is tested first, so a surplus word never writes past the end of values.
        // Numbers read before a bad word stay stored.
        if (n == most || !parse_number(word, values[n])) return -1;
        ++n;
    }
    return n;
}

// Exactly n numbers.
static bool read_numbers(std::istringstream& line, double* values, int n) {
    return read_values(line, values, n) == n;
}

// Works directly on m: keys that do not occur keep their earlier values, a repeated key
// overwrites, and after a failure m may be partly changed.
bool parse_crystal_model(const std::string& text, CrystalModel& m, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool have_ub = false, have_wave = false;
    while (std::getline(in, raw)) {
        ++number;
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream line(raw);
        std::string key;
        if (!(line >> key)) continue;
        bool ok = true;
        if (key == "ub") {
            std::array<double, 9> e{};
            ok = read_numbers(line, e.data(), 9);
            for (int i = 0; i < 9; ++i) m.ub[i / 3][i % 3] = e[i];
            have_ub = ok;
        } else if (key == "wavelength") {
            std::array<double, 3> w{};
            const int n = read_values(line, w.data(), 3);
            // Two values are refused because a second wavelength needs its ratio. With one value
            // the other two stay 0, which switches alpha2 off.
            ok = (n == 1 || n == 3) && w[0] > 0.0 && w[1] >= 0.0 && w[2] >= 0.0;
            m.wavelength = w[0];
            m.wavelength2 = w[1];
            m.ratio2 = w[2];
            have_wave = ok;
        } else if (key == "fwhm") {
            std::array<double, 3> w{};
            // Zero widths are refused because gaussian_term divides by them.
            ok = read_numbers(line, w.data(), 3) && w[0] > 0.0 && w[1] > 0.0 && w[2] > 0.0;
            m.fwhm_omega = w[0];
            m.fwhm_chi = w[1];
            m.fwhm_2theta = w[2];
        } else if (key == "height") {
            ok = read_numbers(line, &m.height, 1) && m.height >= 0.0;
        } else if (key == "background") {
            ok = read_numbers(line, &m.background, 1) && m.background >= 0.0;
        } else if (key == "peak") {
            std::array<double, 4> p{};
            ok = read_numbers(line, p.data(), 4) && p[3] >= 0.0;
            // Whole indices below 1e6 in size convert to int exactly, so the map key matches the
            // one peak_rate builds. NaN fails the comparison.
            for (int i = 0; i < 3; ++i)
                ok = ok && p[i] == std::round(p[i]) && std::fabs(p[i]) < 1e6;
            if (ok) {
                m.heights[{static_cast<int>(p[0]), static_cast<int>(p[1]),
                           static_cast<int>(p[2])}] = p[3];
            }
        } else if (key == "zero") {
            ok = read_numbers(line, m.zero.data(), 3);
        } else {
            ok = false;
        }
        if (!ok) {
            error = "crystal model line " + std::to_string(number) + ": " + raw;
            return false;
        }
    }
    Matrix unused{};
    // The inverse is computed only as a test of ub, so that count_rate does not fall back to the
    // bare background.
    if (!have_ub || !have_wave || !inverse(m.ub, unused)) {
        error = "crystal model needs a regular ub matrix and a wavelength";
        return false;
    }
    return true;
}

bool read_crystal_model(const std::string& path, CrystalModel& m, std::string& error) {
    std::ifstream f(path);
    if (!f) {
        error = "cannot read crystal model " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file gives an empty text, which the parser then refuses for lacking ub and
    // wavelength.
    text << f.rdbuf();
    return parse_crystal_model(text.str(), m, error);
}

}  // namespace sim
