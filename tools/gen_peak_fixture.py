#!/usr/bin/python3
"""Writes the peak-fit peer table tests/fixtures/peaks/fits.txt with scipy.

Each case is a synthetic step scan as the centring measures it: a peak on a constant
background, counts drawn with Poisson noise from a fixed seed (so a rerun writes the same
table), and scipy.optimize.curve_fit's weighted least-squares solution of the model the
program fits, started from the values the centring gives its own fit:

gauss    the final chi scan: background + (scale / s) exp(-((x - centre) / s)^2 / 2), weights
         1 / counts (1 for an empty point); standard deviations from the covariance scaled by
         the reduced chi-squared over N - 4.
profile  the final omega scan: background + area (V(x; pos) + ratio V(x; pos + D)), V the
         area-normalised pseudo-Voigt (Gaussian cut to 0 beyond six widths) of full width H and
         Lorentzian fraction eta; weights 1 / (counts + 1); standard deviations from the
         unscaled covariance times the reduced chi-squared raised to at least 1. The alpha2
         offset D = asin(lambda2 / lambda1 sin(2theta / 2)) - 2theta / 2 (degrees); with one
         wavelength there is no second component.

A refined eta is a mixing fraction: where the minimum lies beyond 0 or 1, the table holds the
fit with eta held at that bound, as the program takes it.

The peaks are Gaussian, Lorentzian and pseudo-Voigt, strong and weak, with one wavelength and
with the Mo alpha1/alpha2 doublet.

A second table, parabola.txt, holds nine-point rate sets with numpy.polyfit's quadratic.

Run with Debian's interpreter and its python3-scipy package:
    /usr/bin/python3 tools/gen_peak_fixture.py
"""
import math
import os

import numpy as np
from scipy.optimize import curve_fit

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'fixtures', 'peaks')
DEG = 57.29578
C1 = 2.0 * math.sqrt(math.log(2.0) / math.pi)
C2 = 2.0 * math.sqrt(math.log(2.0))
MO = (0.70930, 0.71359)   # Mo K-alpha1, K-alpha2, Angstrom


def gauss_area(d, h):
    g = C1 / h * np.exp(-(C2 * d / h) ** 2)
    return np.where(np.abs(d) / h > 6.0, 0.0, g)


def lorentz_area(d, h):
    return (2.0 / math.pi) * h / (4.0 * d * d + h * h)


def voigt(d, h, eta):
    return (1.0 - eta) * gauss_area(d, h) + eta * lorentz_area(d, h)


def alpha2_offset(wl, tt):
    if wl[1] < 0.1:
        return None
    return math.asin(wl[1] / wl[0] * math.sin(tt / 2.0 / DEG)) * DEG - tt / 2.0


def profile(x, p, d):
    y = p[0] + p[2] * voigt(x - p[3], p[1], p[4])
    if d is not None:
        y = y + p[2] * p[5] * voigt(x - (p[3] + d), p[1], p[4])
    return y


def gauss_model(x, b, s, a, c):
    return b + a / s * np.exp(-((x - c) / s) ** 2 / 2.0)


def fit_profile(x, y, wl, tt, start, flags):
    d = alpha2_offset(wl, tt)
    p0 = list(start)
    if d is None:
        p0[5] = 0.0
    free = [i for i in range(6) if flags[i] == 1]

    def model(xx, *v):
        p = list(p0)
        for i, val in zip(free, v):
            p[i] = val
        return profile(xx, p, d)

    sigma = np.sqrt(np.where(y + 1.0 > 0.0, y + 1.0, 1.0))
    v, pcov = curve_fit(model, x, y, p0=[p0[i] for i in free], sigma=sigma,
                        absolute_sigma=True, maxfev=100000, xtol=1e-14, ftol=1e-14)
    p = list(p0)
    for i, val in zip(free, v):
        p[i] = val
    chi2 = float(np.sum(((y - profile(x, p, d)) / sigma) ** 2) / (len(x) - len(free)))
    esd = [0.0] * 6
    for k, i in enumerate(free):
        esd[i] = math.sqrt(max(chi2, 1.0) * pcov[k][k])
    return p, esd, chi2


def fit_gauss(x, y, start):
    sigma = np.sqrt(np.where(y > 0.0, y, 1.0))
    p, pcov = curve_fit(gauss_model, x, y, p0=start, sigma=sigma, absolute_sigma=False,
                        maxfev=100000, xtol=1e-14, ftol=1e-14)
    chi2 = float(np.sum(((y - gauss_model(x, *p)) / sigma) ** 2) / (len(x) - 4))
    return list(p), [math.sqrt(pcov[i][i]) for i in range(4)], chi2


def scan(centre, step, n):
    return centre + (np.arange(n) - (n - 1) / 2.0) * step


def f32(a):
    """The scan as the program holds it: 4-byte positions and counts."""
    return np.asarray(a, dtype=np.float32).astype(np.float64)


# Final omega scans: name, eta of the data, eta refined?, wavelengths, 2theta, position, FWHM,
# area, background, points, step.
PROFILES = [
    ('gauss_strong', 0.0, 1, (0.70930, 0.0), 24.0, 12.3456, 0.16, 4000.0, 40.0, 40, 0.04),
    ('gauss_weak', 0.0, 1, (0.70930, 0.0), 24.0, -7.891, 0.16, 30.0, 6.0, 40, 0.04),
    ('lorentz_strong', 1.0, 1, (0.70930, 0.0), 31.0, 15.502, 0.14, 3000.0, 20.0, 40, 0.035),
    ('lorentz_weak', 1.0, 1, (0.70930, 0.0), 31.0, 0.4321, 0.14, 40.0, 5.0, 40, 0.035),
    ('voigt_strong', 0.45, 1, (0.70930, 0.0), 45.0, 22.61, 0.2, 20000.0, 80.0, 40, 0.05),
    ('voigt_weak_held', 0.45, 0, (0.70930, 0.0), 45.0, -22.61, 0.2, 60.0, 8.0, 40, 0.05),
    ('doublet_strong', 0.3, 1, MO, 60.0, 30.123, 0.18, 10000.0, 30.0, 40, 0.045),
    ('doublet_weak', 0.3, 0, MO, -52.0, -26.05, 0.18, 80.0, 6.0, 40, 0.045),
]

# Final chi scans: name, centre, standard deviation s, peak height, background, points, step.
GAUSSIANS = [
    ('chi_strong', 41.27, 0.25, 20000.0, 60.0, 30, 0.06),
    ('chi_weak', -63.5, 0.25, 60.0, 6.0, 30, 0.06),
]


def numbers(v, fmt='%.9e'):
    return ' '.join(fmt % float(a) for a in v)


def write_profiles(out, rng):
    for name, eta, eta_flag, wl, tt, pos, h, area, bg, n, step in PROFILES:
        d = alpha2_offset(wl, tt)
        ratio = 0.5 if d is not None else 0.0
        # The scan is centred between the two components, as the centring does.
        x = f32(scan(pos + (d / 2.0 if d is not None else 0.0) + 0.3 * step, step, n))
        truth = [bg, h, area, pos, eta, ratio]
        y = f32(rng.poisson(profile(x, truth, d)))
        imax = int(np.argmax(y))
        start = [y[0], 3.0 * step, 3.0 * y[imax], x[imax], 0.45 if eta_flag else eta, ratio]
        flags = [1, 1, 1, 1, eta_flag, 0]
        # The least-squares minimum: the better of the fits from the centring's start values
        # and from the peak that made the data.
        p, esd, chi2 = min(fit_profile(x, y, wl, tt, start, flags),
                           fit_profile(x, y, wl, tt, truth, flags), key=lambda f: f[2])
        if eta_flag and not 0.0 <= p[4] <= 1.0:
            # eta is a mixing fraction: a minimum beyond 0 or 1 is taken at the bound, where
            # eta is held
            held = list(p)
            held[4] = min(max(p[4], 0.0), 1.0)
            p, esd, chi2 = fit_profile(x, y, wl, tt, held, [1, 1, 1, 1, 0, 0])
        out.write('\ncase %s profile %d\n' % (name, n))
        out.write('wl %s\ntt %.4f\n' % (numbers(wl, '%.5f'), tt))
        out.write('flags %s\n' % ' '.join(str(f) for f in flags))
        out.write('start %s\n' % numbers(f32(start)))
        out.write('truth %s\n' % numbers(truth))
        out.write('x %s\n' % numbers(x, '%.9g'))
        out.write('y %s\n' % numbers(y, '%.0f'))
        out.write('fit %s\nesd %s\nchi2 %.9e\n' % (numbers(p), numbers(esd), chi2))


def write_gaussians(out, rng):
    for name, centre, s, height, bg, n, step in GAUSSIANS:
        x = f32(scan(centre - 0.4 * step, step, n))
        y = f32(rng.poisson(gauss_model(x, bg, s, height * s, centre)))
        imax = int(np.argmax(y))
        start = [y[0], 4.0 * step, y[imax] * 4.0 * step, x[imax]]
        p, esd, chi2 = min(fit_gauss(x, y, start), fit_gauss(x, y, [bg, s, height * s, centre]),
                           key=lambda f: f[2])
        out.write('\ncase %s gauss %d\n' % (name, n))
        out.write('start %s\n' % numbers(f32(start)))
        out.write('x %s\n' % numbers(x, '%.9g'))
        out.write('y %s\n' % numbers(y, '%.0f'))
        out.write('fit %s\nesd %s\nchi2 %.9e\n' % (numbers(p), numbers(esd), chi2))


def write_parabolas(out, rng):
    for k in range(12):
        # Peaks seen through a nine-point window: centre within and beyond the middle, some
        # upside down or flat, all with counting noise.
        centre = rng.uniform(-4.0, 4.0)
        width = rng.uniform(1.5, 6.0)
        height = rng.uniform(20.0, 5000.0) * (-1.0 if k % 5 == 4 else 1.0)
        x = np.arange(-4, 5, dtype=np.float64)
        rate = 50.0 + height * np.exp(-((x - centre) / width) ** 2)
        rate = f32(np.maximum(rng.normal(rate, np.sqrt(np.abs(rate))), 0.0) / 0.5)
        c, b, a = np.polyfit(x, rate, 2)
        out.write('rates %s\n' % numbers(rate, '%.9g'))
        out.write('poly %s\n' % numbers([a, b, c]))


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20061128)
    with open(os.path.join(OUT, 'fits.txt'), 'w') as out:
        out.write('# Written by tools/gen_peak_fixture.py: synthetic scans and scipy curve_fit.\n')
        out.write('# case NAME gauss|profile N; profile cases give wl (alpha1 alpha2), tt,\n')
        out.write('# flags; every case gives start, x, y (counts), fit, esd, chi2.\n')
        write_profiles(out, rng)
        write_gaussians(out, rng)
    with open(os.path.join(OUT, 'parabola.txt'), 'w') as out:
        out.write('# Written by tools/gen_peak_fixture.py: nine rates at x = -4..4 and\n')
        out.write('# numpy.polyfit quadratic a b c of rate = a + b x + c x^2.\n')
        write_parabolas(out, rng)


if __name__ == '__main__':
    main()
