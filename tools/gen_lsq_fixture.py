#!/usr/bin/python3
"""Writes the least-squares peer tables of tests/fixtures/lsq/ with numpy.

Each table holds 60 reflections of a crystal on a four-circle diffractometer in bisecting
geometry, their setting angles disturbed by Gaussian noise as centring leaves them, and numpy's
least-squares solution of x = UB h over them with the cell and its standard deviations:

glycine.txt  alpha-glycine, monoclinic P 21/n (a 5.1047, b 11.9720, c 5.4631 A, beta 111.740 deg)
cuso4.txt    copper sulfate pentahydrate, triclinic P -1 (a 6.1224, b 10.7223, c 5.9681 A,
             alpha 82.35, beta 107.33, gamma 102.60 deg)

The cells are the published room-temperature cells (rounded); the orientation, the choice of
reflections and the noise are drawn with a fixed seed, so a rerun writes the same tables.

The solution is numpy's: numpy.linalg.lstsq on the three components of x, the residual sums,
and the standard deviation of each UB element from its residual sum and the diagonal of the
inverse normal matrix over N - 3 degrees of freedom. The cell's standard deviations are the
linear propagation of those of the UB elements, each taken alone (no covariances), through
derivatives of the cell by central differences with tiny steps: the quantity the program
approximates by raising each element by its standard deviation.

Angles are turned into scattering vectors with the instrument's factor of 57.2958 degrees per
radian, omega measured from the bisecting position, all circle senses +1.

Run with Debian's interpreter and its python3-numpy package:
    /usr/bin/python3 tools/gen_lsq_fixture.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'fixtures', 'lsq')
DEG = 57.2958          # the instrument's degrees per radian
WAVE = 0.71073         # Mo K-alpha1, Angstrom
NREF = 60
NOISE = 0.01           # standard deviation of each setting angle, degrees



def p21n_allowed(h, k, l):
    """Reflection conditions of P 21/n: h0l with h + l even, 0k0 with k even."""
    return not (k == 0 and (h + l) % 2) and not (h == 0 and l == 0 and k % 2)


def p1_allowed(h, k, l):
    return True


# Name, cell, orientation (Euler angles z, x, z in degrees), reflection conditions.
CRYSTALS = [
    ('glycine', (5.1047, 11.9720, 5.4631, 90.0, 111.740, 90.0), (23.0, 41.0, -67.0),
     p21n_allowed),
    ('cuso4', (6.1224, 10.7223, 5.9681, 82.35, 107.33, 102.60), (-112.0, 17.5, 150.0),
     p1_allowed),
]


def reciprocal_axes(cell):
    """Columns a*, b*, c* (1/Angstrom, no 2 pi) in a Cartesian frame of the direct cell."""
    a, b, c = cell[:3]
    al, be, ga = np.radians(cell[3:])
    a1 = [a, 0.0, 0.0]
    a2 = [b * np.cos(ga), b * np.sin(ga), 0.0]
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    a3 = [c * np.cos(be), cy, np.sqrt(c * c - (c * np.cos(be)) ** 2 - cy * cy)]
    return np.linalg.inv(np.array([a1, a2, a3]).T).T


def rotation(euler):
    z1, x, z2 = np.radians(euler)

    def rz(t):
        return np.array([[np.cos(t), -np.sin(t), 0], [np.sin(t), np.cos(t), 0], [0, 0, 1]])

    rx = np.array([[1, 0, 0], [0, np.cos(x), -np.sin(x)], [0, np.sin(x), np.cos(x)]])
    return rz(z1) @ rx @ rz(z2)


def bisecting_angles(x):
    d = np.linalg.norm(x)
    tth = 2.0 * np.arcsin(d * WAVE / 2.0) * DEG
    chi = np.arctan2(x[2], np.hypot(x[0], x[1])) * DEG
    phi = np.arctan2(x[1], x[0]) * DEG
    return np.array([tth, 0.0, chi, phi])


def scattering_vector(ang):
    """The vector of a setting (2theta, omega, chi, phi), omega from the bisecting position."""
    tth, om, chi, phi = np.asarray(ang) / DEG
    so, co = np.sin(om), np.cos(om)
    sc, cc = np.sin(chi), np.cos(chi)
    sp, cp = np.sin(phi), np.cos(phi)
    q = 2.0 * np.sin(tth / 2.0) / WAVE
    return q * np.array([co * cc * cp - so * sp, so * cp + co * cc * sp, co * sc])


def cell_of(ub):
    g = np.linalg.inv(ub.T @ ub)
    a, b, c = np.sqrt(np.diag(g))
    return np.array([a, b, c,
                     np.arccos(g[1, 2] / (b * c)) * DEG,
                     np.arccos(g[0, 2] / (a * c)) * DEG,
                     np.arccos(g[0, 1] / (a * b)) * DEG,
                     np.sqrt(np.linalg.det(g))])


def cell_deviations(ub, sigma):
    var = np.zeros(7)
    for j in range(3):
        for i in range(3):
            step = 1e-6 * np.abs(ub).max()
            up, down = ub.copy(), ub.copy()
            up[j, i] += step
            down[j, i] -= step
            derivative = (cell_of(up) - cell_of(down)) / (2.0 * step)
            var += (derivative * sigma[j, i]) ** 2
    return np.sqrt(var)


def reflections(ub, allowed, rng):
    """60 allowed reflections between 8 and 45 degrees 2theta, in random order."""
    chosen = []
    for h in range(-8, 9):
        for k in range(-8, 9):
            for l in range(-8, 9):
                if (h, k, l) == (0, 0, 0) or not allowed(h, k, l):
                    continue
                x = ub @ np.array([h, k, l], float)
                s = np.linalg.norm(x) * WAVE / 2.0
                if s < 1.0 and 8.0 < 2.0 * np.arcsin(s) * DEG < 45.0:
                    chosen.append((h, k, l))
    order = rng.permutation(len(chosen))[:NREF]
    return [chosen[i] for i in order]


def write_table(name, cell, euler, allowed, rng):
    ub_true = rotation(euler) @ reciprocal_axes(cell)
    hkls = reflections(ub_true, allowed, rng)
    rows = []
    for hkl in hkls:
        ang = bisecting_angles(ub_true @ np.array(hkl, float)) + rng.normal(0.0, NOISE, 4)
        rows.append((hkl, np.round(ang, 4)))
    h = np.array([r[0] for r in rows], float)
    x = np.array([scattering_vector(r[1]) for r in rows])
    solution, residual, rank, _ = np.linalg.lstsq(h, x, rcond=None)
    assert rank == 3
    ub = solution.T
    s = ((x - h @ solution) ** 2).sum(axis=0)
    minv = np.linalg.inv(h.T @ h)
    sigma = np.sqrt(np.outer(s, np.diag(minv)) / (len(rows) - 3))
    fitted = cell_of(ub)
    esd = cell_deviations(ub, sigma)
    with open(os.path.join(OUT, name + '.txt'), 'w') as f:
        f.write('# Written by tools/gen_lsq_fixture.py: %s, %d reflections, angle noise %.3f deg.\n'
                % (name, len(rows), NOISE))
        f.write('# wave: wavelength; ub: numpy least-squares UB, rows 1 to 3; cell: a b c alpha\n')
        f.write('# beta gamma volume of that UB; esd: their standard deviations; refl: h k l and\n')
        f.write('# the setting 2theta omega chi phi in degrees.\n')
        f.write('wave %.5f\n' % WAVE)
        f.write('ub ' + ' '.join('%.10e' % v for v in ub.ravel()) + '\n')
        f.write('cell ' + ' '.join('%.8f' % v for v in fitted) + '\n')
        f.write('esd ' + ' '.join('%.8e' % v for v in esd) + '\n')
        for hkl, ang in rows:
            f.write('refl %3d %3d %3d ' % hkl + ' '.join('%9.4f' % v for v in ang) + '\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20060328)
    for name, cell, euler, allowed in CRYSTALS:
        write_table(name, cell, euler, allowed, rng)


if __name__ == '__main__':
    main()
