#include "measure/peak_fit.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "core/output.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace measure {

namespace {

constexpr double C1 = 0.93943727;  // 2 sqrt(ln 2 / pi)
constexpr double C2 = 1.6651092;   // 2 sqrt(ln 2)
constexpr double TWO_BY_PI = 0.63661975;
constexpr double SIXTEEN_BY_PI = 5.0929582;
constexpr double DEGREES = 57.29578;  // degrees per radian of the alpha2 offset

// The profiles in double precision: the fits accumulate sums of many such terms.
double gauss(double d, double h, double& dx0, double& dh) {
    dx0 = 0.0;
    dh = 0.0;
    if (std::fabs(d) / h > 6.0) return 0.0;
    const double u = C2 * d / h;
    const double g = C1 * std::exp(-u * u) / h;
    dx0 = 2.0 * C2 * C2 * d * g / (h * h);
    dh = (2.0 * u * u - 1.0) * g / h;
    return g;
}

double lorentz(double d, double h, double& dx0, double& dh) {
    const double q = 4.0 * d * d + h * h;
    dx0 = SIXTEEN_BY_PI * h * d / (q * q);
    dh = TWO_BY_PI * (4.0 * d * d - h * h) / (q * q);
    return TWO_BY_PI * h / q;
}

struct Voigt {
    double v = 0.0, dx0 = 0.0, dh = 0.0, deta = 0.0;
};

Voigt psvoigt(double d, double eta, double h) {
    double gx = 0.0, gh = 0.0, lx = 0.0, lh = 0.0;
    const double g = gauss(d, h, gx, gh);
    const double l = lorentz(d, h, lx, lh);
    return {(1.0 - eta) * g + eta * l, (1.0 - eta) * gx + eta * lx, (1.0 - eta) * gh + eta * lh,
            l - g};
}

// A normal matrix of order m (up to 6) stored by columns, with its right-hand side.
struct Normal {
    static constexpr int NP = 6;
    std::array<double, NP * NP> a{};
    std::array<double, NP> b{};
    double s = 0.0;  // weighted sum of squared residuals

    double& at(int i, int j) { return a[static_cast<std::size_t>((j - 1) * NP + i - 1)]; }

    void add(std::span<const double> deriv, int m, double w, double r) {
        for (int i = 1; i <= m; ++i) {
            const double wd = w * deriv[static_cast<std::size_t>(i - 1)];
            b[static_cast<std::size_t>(i - 1)] += wd * r;
            for (int j = 1; j <= m; ++j) at(i, j) += wd * deriv[static_cast<std::size_t>(j - 1)];
        }
        s += w * r * r;
    }
};

// Below this determinant the normal matrix scaled to unit diagonal counts as singular: its
// inverse would be rounding noise.
constexpr double SINGULAR_DET = 1.0E-15;

// The inverse of the normal matrix: scaled to unit diagonal, inverted, scaled back. 1 when a
// diagonal element is below 1.0E-20 or the matrix is singular.
[[nodiscard]] int invert_normal(Normal& nm, int m,
                                std::array<double, Normal::NP * Normal::NP>& inv) {
    std::array<double, Normal::NP> scale{};
    for (int i = 1; i <= m; ++i) {
        const double d = nm.at(i, i);
        if (!(d >= 1.0E-20)) return 1;
        scale[static_cast<std::size_t>(i - 1)] = std::sqrt(d);
    }
    for (int j = 1; j <= m; ++j) {
        for (int i = 1; i <= m; ++i)
            nm.at(i, j) /=
                scale[static_cast<std::size_t>(i - 1)] * scale[static_cast<std::size_t>(j - 1)];
    }
    double det = 0.0;
    if (crystal::MINV8(nm.a, inv, Normal::NP, m, det) != 0) return 1;
    if (!(std::fabs(det) > SINGULAR_DET)) return 1;
    for (int j = 1; j <= m; ++j) {
        for (int i = 1; i <= m; ++i) {
            inv[static_cast<std::size_t>((j - 1) * Normal::NP + i - 1)] /=
                scale[static_cast<std::size_t>(i - 1)] * scale[static_cast<std::size_t>(j - 1)];
        }
    }
    return 0;
}

double inverse_diagonal(const std::array<double, Normal::NP * Normal::NP>& inv, int i) {
    return inv[static_cast<std::size_t>((i - 1) * Normal::NP + i - 1)];
}

std::array<double, Normal::NP> shifts(const std::array<double, Normal::NP * Normal::NP>& inv,
                                      const Normal& nm, int m) {
    std::array<double, Normal::NP> dp{};
    for (int i = 1; i <= m; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= m; ++j)
            sum += inv[static_cast<std::size_t>((j - 1) * Normal::NP + i - 1)] *
                   nm.b[static_cast<std::size_t>(j - 1)];
        dp[static_cast<std::size_t>(i - 1)] = sum;
    }
    return dp;
}

// Only a variance that is not a positive finite number makes a fit degenerate: a strong peak
// measured precisely has a tiny one, and is a good fit.
bool degenerate(double variance) {
    return !(variance > 0.0) || !std::isfinite(variance);
}

void write_no_convergence(std::span<const float> x, std::span<const float> y, int n,
                          const GaussParams& p) {
    constexpr std::string_view LINE = " No Convergence in PKLSQ_ONE";
    core::WRITE_OUT(LINE);
    std::ofstream file(PKLSQ_ONE_DIAGNOSTIC, std::ios::trunc);
    file << LINE << '\n';
    for (const float v : p) file << runtime::E(v, 14, 6);
    file << '\n';
    for (int i = 0; i < n; ++i) {
        file << runtime::X(1) << runtime::E(x[static_cast<std::size_t>(i)], 14, 6)
             << runtime::E(y[static_cast<std::size_t>(i)], 14, 6) << '\n';
    }
}

}  // namespace

float GAUSS(float x, float x0, float h, float& dx0, float& dh) {
    double gx = 0.0, gh = 0.0;
    const double g = gauss(static_cast<double>(x) - x0, h, gx, gh);
    dx0 = static_cast<float>(gx);
    dh = static_cast<float>(gh);
    return static_cast<float>(g);
}

float LORENTZ(float x, float x0, float h, float& dx0, float& dh) {
    double lx = 0.0, lh = 0.0;
    const double l = lorentz(static_cast<double>(x) - x0, h, lx, lh);
    dx0 = static_cast<float>(lx);
    dh = static_cast<float>(lh);
    return static_cast<float>(l);
}

float PSVOIGT(float x, float x0, float eta, float h, float& dx0, float& dh, float& deta) {
    const Voigt v = psvoigt(static_cast<double>(x) - x0, eta, h);
    dx0 = static_cast<float>(v.dx0);
    dh = static_cast<float>(v.dh);
    deta = static_cast<float>(v.deta);
    return static_cast<float>(v.v);
}

void PKLSQ_ONE(std::span<const float> x, std::span<const float> y, std::span<float> ycalc, int n,
               GaussParams& p, int& ifnd) {
    ifnd = 1;
    // chi-squared divides by the points beyond the four parameters
    if (n <= 4 || n > MAXFIT) return;
    std::array<double, 4> q{p[0], p[1], p[2], p[3]};
    for (int cycle = 1; cycle <= 100; ++cycle) {
        Normal nm;
        for (int k = 0; k < n; ++k) {
            const auto sk = static_cast<std::size_t>(k);
            const double t = (x[sk] - q[3]) / q[1];
            const double e = std::exp(-t * t / 2.0);
            const double model = q[0] + q[2] * e / q[1];
            ycalc[sk] = static_cast<float>(model);
            const double w = y[sk] > 0.0F ? 1.0 / y[sk] : 1.0;
            const std::array<double, 4> deriv{1.0, q[2] * e * (t * t - 1.0) / (q[1] * q[1]),
                                              e / q[1],
                                              q[2] * (x[sk] - q[3]) * e / (q[1] * q[1] * q[1])};
            nm.add(deriv, 4, w, y[sk] - model);
        }
        const double chi2 = nm.s / (n - 4);
        std::array<double, Normal::NP * Normal::NP> inv{};
        if (invert_normal(nm, 4, inv) != 0) {
            core::WRITE_OUT(" Singularity in PKLSQ_ONE");
            return;
        }
        const std::array<double, Normal::NP> dp = shifts(inv, nm, 4);
        bool converged = true;
        for (int i = 1; i <= 4; ++i) {
            const double shift = dp[static_cast<std::size_t>(i - 1)];
            q[static_cast<std::size_t>(i - 1)] += 0.7 * shift;
            p[static_cast<std::size_t>(i - 1)] =
                static_cast<float>(q[static_cast<std::size_t>(i - 1)]);
            const double variance = chi2 * inverse_diagonal(inv, i);
            if (degenerate(variance)) return;
            if (std::fabs(shift) > 0.02 * std::sqrt(variance)) converged = false;
        }
        if (converged) {
            ifnd = 0;
            return;
        }
    }
    write_no_convergence(x, y, n, p);
}

namespace {

// The pseudo-Voigt refinement of PKLSQ, without the bounds of eta.
void fit_profile(std::span<const float> x, std::span<const float> y, int n,
                 const std::array<float, 2>& wl, float off, float tt, ProfileParams& p,
                 const ProfileFlags& iref, std::span<float> ycalc, std::array<float, 6>& esd,
                 float& chi2, int& istat) {
    const bool doublet = wl[1] >= 0.1F;
    double r = 0.0;
    double d = 0.0;
    if (!doublet) {
        p[5] = 0.0F;
    } else {
        r = static_cast<double>(wl[1]) / wl[0];
        const double theta = tt / 2.0;
        d = std::asin(r * std::sin(theta / DEGREES)) * DEGREES - theta + off;
    }
    int m = 0;
    for (const int f : iref) m += f == 1 ? 1 : 0;
    if (m == 0 || m >= n || n > MAXFIT) {
        istat = PKLSQ_TOO_FEW;
        return;
    }
    std::array<double, 6> q{};
    for (std::size_t i = 0; i < 6; ++i) q[i] = p[i];
    bool converged = false;  // the first cycle always counts as not converged
    for (int cycle = 1; cycle <= 200; ++cycle) {
        const double damping = std::min(0.1 * cycle, 0.7);
        // alpha2 moves with alpha1 through the dispersion of the offset D
        const double f =
            doublet ? r * std::cos(q[3] / DEGREES) / std::cos((q[3] + d) / DEGREES) : 0.0;
        Normal nm;
        for (int k = 0; k < n; ++k) {
            const auto sk = static_cast<std::size_t>(k);
            const Voigt g1 = psvoigt(x[sk] - q[3], q[4], q[1]);
            const Voigt g2 = doublet ? psvoigt(x[sk] - (q[3] + d), q[4], q[1]) : Voigt{};
            const double model = q[0] + q[2] * (g1.v + q[5] * g2.v);
            ycalc[sk] = static_cast<float>(model);
            const std::array<double, 6> all{1.0,
                                            q[2] * (g1.dh + q[5] * g2.dh),
                                            g1.v + q[5] * g2.v,
                                            q[2] * (g1.dx0 + q[5] * f * g2.dx0),
                                            q[2] * (g1.deta + q[5] * g2.deta),
                                            q[2] * g2.v};
            std::array<double, 6> deriv{};
            int j = 0;
            for (std::size_t i = 0; i < 6; ++i) {
                if (iref[i] == 1) deriv[static_cast<std::size_t>(j++)] = all[i];
            }
            // the fit works on counts + 1, so that an empty point has a weight
            const double y1 = static_cast<double>(y[sk]) + 1.0;
            nm.add(deriv, m, y1 > 0.0 ? 1.0 / y1 : 1.0, y1 - (model + 1.0));
        }
        chi2 = static_cast<float>(nm.s / (n - m));
        if (converged) {
            istat = PKLSQ_CONVERGED;
            return;
        }
        std::array<double, Normal::NP * Normal::NP> inv{};
        if (invert_normal(nm, m, inv) != 0) {
            istat = PKLSQ_SINGULAR;
            return;
        }
        const std::array<double, Normal::NP> dp = shifts(inv, nm, m);
        const double g = std::max(nm.s / (n - m), 1.0);
        converged = cycle > 1;
        int j = 0;
        for (std::size_t i = 0; i < 6; ++i) {
            if (iref[i] != 1) {
                esd[i] = 0.0F;
                continue;
            }
            ++j;
            const double shift = dp[static_cast<std::size_t>(j - 1)];
            q[i] += damping * shift;
            p[i] = static_cast<float>(q[i]);
            const double variance = g * inverse_diagonal(inv, j);
            if (degenerate(variance)) {
                istat = PKLSQ_SINGULAR;
                return;
            }
            esd[i] = static_cast<float>(std::sqrt(variance));
            if (std::fabs(shift) > 0.01 * std::sqrt(variance)) converged = false;
        }
    }
    istat = PKLSQ_NO_CONVERGENCE;
}

}  // namespace

namespace {

// One outcome of the profile fit.
struct ProfileFit {
    ProfileParams p{};
    std::array<float, MAXFIT> ycalc{};
    std::array<float, 6> esd{};
    float chi2 = 0.0F;
    int istat = PKLSQ_TOO_FEW;

    bool eta_in_range() const { return p[4] >= 0.0F && p[4] <= 1.0F; }
    // Converged with eta a mixing fraction, and closer to the counts than `other`.
    bool better_than(const ProfileFit& other) const {
        return istat == PKLSQ_CONVERGED && eta_in_range() &&
               (other.istat != PKLSQ_CONVERGED || chi2 < other.chi2);
    }
};

ProfileFit fitted(std::span<const float> x, std::span<const float> y, int n,
                  const std::array<float, 2>& wl, float off, float tt, const ProfileParams& start,
                  const ProfileFlags& iref) {
    ProfileFit f;
    f.p = start;
    fit_profile(x, y, n, wl, off, tt, f.p, iref, f.ycalc, f.esd, f.chi2, f.istat);
    return f;
}

}  // namespace

void PKLSQ(std::span<const float> x, std::span<const float> y, int n,
           const std::array<float, 2>& wl, float off, float tt, ProfileParams& p,
           const ProfileFlags& iref, std::span<float> ycalc, std::array<float, 6>& esd, float& chi2,
           int& istat) {
    const ProfileParams start = p;
    fit_profile(x, y, n, wl, off, tt, p, iref, ycalc, esd, chi2, istat);
    if (iref[4] != 1 || !(p[4] < 0.0F || p[4] > 1.0F)) return;
    // A mixing fraction outside 0 to 1 is no pseudo-Voigt, and its width is not the peak's. The
    // profile is fitted from the start values with eta held at each bound, and eta refined
    // again from each of those fits, whose width and area lie near the peak's; of the fits that
    // converge with eta within 0 to 1 the one closest to the counts stands. When neither bound's
    // fit converges, the profile has failed as the last of them did.
    ProfileFit best;
    int failed = PKLSQ_SINGULAR;
    for (const float bound : {0.0F, 1.0F}) {
        ProfileParams held_start = start;
        held_start[4] = bound;
        ProfileFlags held = iref;
        held[4] = 0;
        const ProfileFit at_bound = fitted(x, y, n, wl, off, tt, held_start, held);
        if (at_bound.istat != PKLSQ_CONVERGED) {
            failed = at_bound.istat;
            continue;
        }
        if (at_bound.better_than(best)) best = at_bound;
        const ProfileFit freed = fitted(x, y, n, wl, off, tt, at_bound.p, iref);
        if (freed.better_than(best)) best = freed;
    }
    if (best.istat != PKLSQ_CONVERGED) {
        istat = failed;
        return;
    }
    p = best.p;
    std::copy_n(best.ycalc.begin(), n, ycalc.begin());
    esd = best.esd;
    chi2 = best.chi2;
    istat = PKLSQ_CONVERGED;
}

NinePointParabola nine_point_parabola(std::span<const float, 9> rate) {
    float s0 = 0.0F;
    float s1 = 0.0F;
    float s2 = 0.0F;
    for (int i = 1; i <= 9; ++i) {
        const auto x = static_cast<float>(i - 5);
        const float r = rate[static_cast<std::size_t>(i - 1)];
        s0 += r;
        s1 += x * r;
        s2 += x * x * r;
    }
    return {s1 / 60.0F, s2 / 308.0F - s0 / 46.2F};
}

}  // namespace measure
