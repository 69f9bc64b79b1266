#!/usr/bin/python3
"""Writes tests/fixtures/sim_crystal/settings.txt from xrayutilities: the setting angles at
which the simulator's test crystal must diffract, and scattering vectors at given settings.

The crystal is the one of tests/sim/crystal_model_test.cpp (its orientation matrix and
wavelength head the table, so that the test can check it reads the same crystal). The rows:
  bisecting  s_omega s_chi s_phi h k l  2theta omega chi phi   omega = 0, chi in [-90, 90]
  fixed-phi  s_omega s_chi s_phi h k l  2theta omega chi phi   phi = 0, omega in [-90, 90]
  turned     s_omega s_chi s_phi h k l  2theta omega chi phi   omega held at a given value
                                                               away from 0: a setting turned
                                                               about the scattering vector
  vector     s_omega s_chi s_phi 2theta omega chi phi  x1 x2 x3
             the scattering vector (reciprocal Angstrom, no 2 pi) in the phi-axis frame that
             diffracts at the setting
The angles come from xrayutilities' Eulerian cradle (QConversion), solved by its angle finder
and least squares on its Ang2Q conversion, with the conventions mapped as in
gen_geometry_fixture.py (whose cradle and solver are used here): an implementation of the
geometry that shares nothing with the simulator's rotation matrices.

Run with Debian's interpreter and its python3-xrayutilities package:
    /usr/bin/python3 tools/gen_sim_crystal_fixture.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy  # noqa: E402
import scipy.optimize  # noqa: E402

import gen_geometry_fixture as geometry  # noqa: E402

OUT = os.path.join(HERE, '..', 'tests', 'fixtures', 'sim_crystal')
TWO_PI = 2.0 * numpy.pi

UB = numpy.array([[0.0812, -0.0213, 0.0305],
                  [0.0354, 0.0921, -0.0118],
                  [-0.0262, 0.0194, 0.0853]])
WAVELENGTH = 0.71073

REFLECTIONS = [(1, 0, 0), (0, 2, 1), (2, -1, 3), (-1, 1, 2), (3, 1, -1)]
# Reflections the test needs in the bisecting position only: a Friedel mate and a high angle.
MORE_BISECTING = [(0, -2, -1), (8, 4, -3)]
# Senses of omega, chi, phi, and the omega values of the turned settings.
TURNED = [((1, 1, 1), (-10.0, 5.0, 12.0)), ((-1, -1, 1), (9.0,))]
# Senses of omega, chi, phi and settings (2theta, omega, chi, phi) of the vector rows.
VECTORS = [((1, 1, 1), (23.5, 4.0, -31.0, 117.0)), ((1, 1, 1), (-41.0, -12.5, 160.0, -75.0)),
           ((-1, 1, -1), (23.5, 4.0, -31.0, 117.0)), ((-1, 1, -1), (-41.0, -12.5, 160.0, -75.0))]


def target(hkl):
    return TWO_PI * (UB @ numpy.array(hkl, dtype=float))


def folded(angle):
    """The angle in (-180, 180]."""
    a = numpy.fmod(angle, 360.0)
    if a > 180.0:
        a -= 360.0
    if a <= -180.0:
        a += 360.0
    return a


def turned(q, hkl, omega):
    """A setting of hkl with the program's omega held: chi, phi and 2theta (positive) by least
    squares on xrayutilities' conversion, from starts in every quadrant of chi and phi."""
    t = target(hkl)
    bragg = 2.0 * numpy.degrees(numpy.arcsin(numpy.linalg.norm(t) / TWO_PI * WAVELENGTH / 2.0))

    def residual(x):
        chi, phi, tt = x
        return numpy.array(q.point(omega + tt / 2.0, chi, phi, tt, wl=WAVELENGTH)) - t

    for chi0 in (-135.0, -45.0, 45.0, 135.0):
        for phi0 in (-135.0, -45.0, 45.0, 135.0):
            sol = scipy.optimize.least_squares(residual, [chi0, phi0, bragg],
                                               bounds=([-numpy.inf, -numpy.inf, 0.0],
                                                       [numpy.inf, numpy.inf, 180.0]),
                                               xtol=1e-15, ftol=1e-15, gtol=1e-15)
            if numpy.linalg.norm(residual(sol.x)) < 1e-11 * numpy.linalg.norm(t):
                chi, phi, tt = sol.x
                return (tt, omega, folded(chi), folded(phi))
    raise RuntimeError('no setting of %s at omega %s' % (hkl, omega))


def setting_row(kind, senses, hkl, angles):
    return ' '.join([kind] + [str(s) for s in senses] + [str(v) for v in hkl]
                    + ['%.9f' % v for v in angles])


def main():
    geometry.check_frame()
    rows = []
    plain = geometry.cradle(1, 1, 1)
    for hkl in REFLECTIONS + MORE_BISECTING:
        angles = geometry.program_angles(geometry.fit(plain, WAVELENGTH, target(hkl), 0))
        rows.append(setting_row('bisecting', (1, 1, 1), hkl, angles))
    for hkl in REFLECTIONS:
        angles = geometry.program_angles(geometry.fit(plain, WAVELENGTH, target(hkl), 1))
        rows.append(setting_row('fixed-phi', (1, 1, 1), hkl, angles))
    for senses, omegas in TURNED:
        q = geometry.cradle(*senses)
        for omega in omegas:
            for hkl in REFLECTIONS:
                rows.append(setting_row('turned', senses, hkl, turned(q, hkl, omega)))
    for senses, (tt, om, chi, phi) in VECTORS:
        q = geometry.cradle(*senses)
        x = numpy.array(q.point(om + tt / 2.0, chi, phi, tt, wl=WAVELENGTH)) / TWO_PI
        rows.append(' '.join(['vector'] + [str(s) for s in senses]
                             + ['%g' % v for v in (tt, om, chi, phi)]
                             + ['%.12g' % v for v in x]))
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, 'settings.txt'), 'w') as out:
        out.write('# The simulator\'s test crystal from xrayutilities '
                  '(tools/gen_sim_crystal_fixture.py)\n')
        out.write('ub ' + ' '.join('%g' % v for v in UB.ravel()) + '\n')
        out.write('wavelength %g\n' % WAVELENGTH)
        out.write('# kind s_omega s_chi s_phi h k l 2theta omega chi phi\n')
        out.write('# vector s_omega s_chi s_phi 2theta omega chi phi x1 x2 x3\n')
        for row in rows:
            out.write(row + '\n')


if __name__ == '__main__':
    main()
