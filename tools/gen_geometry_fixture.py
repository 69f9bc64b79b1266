#!/usr/bin/python3
"""Writes the four-circle geometry tables of tests/fixtures/geometry/ from xrayutilities:

cells.txt     per crystal: the cell (a, b, c, alpha, beta, gamma), its volume and the
              Busing-Levy B matrix from xrayutilities' Crystal (divided by 2 pi), and an
              orientation matrix UB = U B with a random rotation U, rounded to 4-byte reals;
settings.txt  per case: crystal, wavelength, the senses of omega, chi and phi, the geometry
              mode (0 bisecting, 1 fixed phi), the indices h k l and the setting angles
              2theta, omega, chi, phi in the program's convention.

The angles come from xrayutilities' own angle finder (Q2AngFit) on an Eulerian cradle built
with its QConversion, polished by a least-squares solve on its Ang2Q conversion: an
independent implementation of the geometry, not the program's closed-form formulas.

Conventions mapped:
- The program's scattering vector has no 2 pi: xrayutilities' UB is 2 pi times ours.
- The program's phi-axis frame: at omega = chi = phi = 0 the vector lies along the first
  axis; chi turns it towards the third axis, phi within the plane of the first two, omega
  (from the bisecting position) towards the second axis. With the beam along +y and the
  2theta arm turning about -z, the vector at zero sample angles lies at -theta in that plane,
  so omega about -z, chi about +y and phi about -z reproduce the frame with xrayutilities'
  omega = the program's omega + theta (omega measured from the beam).
- A circle sense of -1 turns that circle's axis round; for omega the instrument is mirrored
  (2theta arm about +z, beam along -y: the 2theta sense plays no part in the program's
  geometry), so the offset stays +theta.
- The bisecting mode ties omega to theta with chi in [-90, 90]; the fixed-phi mode holds phi
  at 0 with the program's omega in [-90, 90].

Run with Debian's interpreter and its python3-xrayutilities package:
    /usr/bin/python3 tools/gen_geometry_fixture.py
"""
import os
import sys

# One thread: the problems are tiny and threads only load the machine.
for var in ('OMP_NUM_THREADS', 'OPENBLAS_NUM_THREADS'):
    os.environ[var] = '1'

import numpy  # noqa: E402
import scipy.optimize  # noqa: E402
import xrayutilities as xu  # noqa: E402

xu.config.NTHREADS = 1
xu.config.VERBOSITY = 0  # a start that misses is tried from the next quadrant, silently

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'fixtures', 'geometry')
TWO_PI = 2.0 * numpy.pi

# name, cell (a, b, c, alpha, beta, gamma), orientation (False: the identity)
CRYSTALS = [
    ('cubic', (10.0, 10.0, 10.0, 90.0, 90.0, 90.0), False),
    ('triclinic', (6.2, 8.4, 10.6, 78.5, 84.2, 96.7), True),
    ('monoclinic', (7.1, 9.3, 11.2, 90.0, 104.5, 90.0), True),
    ('hexagonal', (12.0, 12.0, 7.5, 90.0, 90.0, 120.0), True),
    ('protein', (42.5, 55.1, 61.3, 90.0, 90.0, 90.0), True),
]
WAVELENGTHS = (0.71073, 1.54056)
HKL_PER_CASE = 4
LARGEST_SIN_THETA = numpy.sin(numpy.radians(75.0))  # 2theta up to 150 degrees


def f32(x):
    return numpy.float32(x)


def real(x):
    """A 4-byte real written so that it reads back exactly."""
    return repr(float(numpy.float32(x)))


def rotation(rng):
    q = rng.normal(size=4)
    q /= numpy.linalg.norm(q)
    w, x, y, z = q
    return numpy.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def cradle(s2, s3, s4):
    """Eulerian cradle (omega, chi, phi) and the 2theta arm for the given senses."""
    omega = 'z-' if s2 > 0 else 'z+'
    chi = 'y+' if s3 > 0 else 'y-'
    phi = 'z-' if s4 > 0 else 'z+'
    return xu.experiment.QConversion([omega, chi, phi], [omega], [0, s2, 0])


class Goniometer(xu.experiment.Experiment):
    """The cradle as an experiment for Q2AngFit (no surface frame: the identity)."""

    def __init__(self, qconv, wavelength):
        xu.experiment.Experiment.__init__(self, [0, 1, 0], [0, 0, 1], qconv=qconv,
                                          wl=wavelength)
        self._transform = xu.math.CoordinateTransform([1, 0, 0], [0, 1, 0], [0, 0, 1])


def check_frame():
    """The mapped cradle reproduces the program's frame for every sense."""
    for s2 in (1, -1):
        for s3 in (1, -1):
            for s4 in (1, -1):
                q = cradle(s2, s3, s4)
                tt, om, ch, ph = 40.0, 10.0, 25.0, 35.0
                got = numpy.array(q.point(om + tt / 2, ch, ph, tt, wl=1.0))
                got /= numpy.linalg.norm(got)
                # omega alone turns the vector towards +y (times its sense), chi towards +z,
                # phi within the first two axes
                w, c, p = numpy.radians([om * s2, ch * s3, ph * s4])
                want = numpy.array([numpy.cos(w) * numpy.cos(c) * numpy.cos(p)
                                    - numpy.sin(w) * numpy.sin(p),
                                    numpy.sin(w) * numpy.cos(p)
                                    + numpy.cos(w) * numpy.cos(c) * numpy.sin(p),
                                    numpy.cos(w) * numpy.sin(c)])
                assert numpy.allclose(got, want, atol=1e-12), (s2, s3, s4, got, want)


def fit(q, wavelength, target, mode):
    """xrayutilities angles (omega_beam, chi, phi, 2theta) whose Ang2Q is the target."""
    exp = Goniometer(q, wavelength)
    if mode == 0:
        bounds = ((-180.0, 180.0), (-90.0, 90.0), (-180.0, 180.0), (0.0, 180.0))
        constraints = [{'type': 'eq', 'fun': lambda a: a[0] - a[3] / 2.0}]
        starts = [(30.0, c, p, 60.0) for c in (-45.0, 45.0) for p in (-135, -45, 45, 135)]
    else:
        bounds = ((-90.0, 180.0), (-180.0, 180.0), 0.0, (0.0, 180.0))
        constraints = [{'type': 'ineq', 'fun': lambda a: 90.0 - abs(a[0] - a[3] / 2.0)}]
        starts = [(30.0 + w, c, 0.0, 60.0) for w in (-45.0, 45.0)
                  for c in (-135, -45, 45, 135)]
    # Starts in every quadrant until one fit lands on the vector.
    for start in starts:
        angles, qerror, _ = xu.Q2AngFit(target, exp, bounds=bounds, startvalues=start,
                                        constraints=constraints)
        if qerror < 1e-6 * numpy.linalg.norm(target):
            return polish(q, wavelength, target, mode, angles)
    raise RuntimeError('no fit for %s' % target)


def polish(q, wavelength, target, mode, angles):
    """Least squares on xrayutilities' conversion, three free angles, to full precision."""
    def full(x):
        if mode == 0:
            chi, phi, tt = x
            return (tt / 2.0, chi, phi, tt)
        om, chi, tt = x
        return (om, chi, 0.0, tt)

    def residual(x):
        return numpy.array(q.point(*full(x), wl=wavelength)) - target

    x0 = [angles[1], angles[2], angles[3]] if mode == 0 else [angles[0], angles[1], angles[3]]
    sol = scipy.optimize.least_squares(residual, x0, xtol=1e-15, ftol=1e-15, gtol=1e-15)
    assert numpy.linalg.norm(residual(sol.x)) < 1e-11 * numpy.linalg.norm(target)
    return full(sol.x)


def program_angles(xu_angles):
    om, chi, phi, tt = xu_angles
    return (tt, om - tt / 2.0, chi, phi)


def pick_hkl(rng, ub, wavelength, mode, count):
    """Reachable indices away from the poles where an angle is undefined."""
    picked = []
    while len(picked) < count:
        hkl = rng.integers(-9, 10, size=3)
        x = ub @ hkl
        d = numpy.linalg.norm(x)
        if d < 1e-3 or d * wavelength / 2.0 > LARGEST_SIN_THETA:
            continue
        pole = abs(x[2]) if mode == 0 else abs(x[1])
        if pole / d > 0.995:
            continue
        picked.append(tuple(int(v) for v in hkl))
    return picked


def main():
    check_frame()
    rng = numpy.random.default_rng(1967)
    os.makedirs(OUT, exist_ok=True)
    crystals = []
    with open(os.path.join(OUT, 'cells.txt'), 'w') as out:
        out.write('# name a b c alpha beta gamma volume | B by rows (9) | UB by rows (9)\n')
        for name, cell, turned in CRYSTALS:
            lattice = xu.materials.SGLattice(1, *cell)
            b = xu.materials.Crystal(name, lattice).B / TWO_PI
            u = rotation(rng) if turned else numpy.identity(3)
            ub = numpy.array(u @ b, dtype=numpy.float32).astype(numpy.float64)
            crystals.append((name, ub))
            out.write(' '.join([name] + ['%.10g' % v for v in cell]
                               + ['%.10g' % lattice.UnitCellVolume()]
                               + ['%.12g' % v for v in b.ravel()]
                               + [real(v) for v in ub.ravel()]) + '\n')
    with open(os.path.join(OUT, 'settings.txt'), 'w') as out:
        out.write('# crystal wavelength s_omega s_chi s_phi mode h k l '
                  '2theta omega chi phi\n')
        for name, ub in crystals:
            for wavelength in WAVELENGTHS:
                wl = float(f32(wavelength))
                for s2 in (1, -1):
                    for s3 in (1, -1):
                        for s4 in (1, -1):
                            q = cradle(s2, s3, s4)
                            for mode in (0, 1):
                                for hkl in pick_hkl(rng, ub, wl, mode, HKL_PER_CASE):
                                    target = TWO_PI * (ub @ numpy.array(hkl, dtype=float))
                                    angles = program_angles(fit(q, wl, target, mode))
                                    out.write(' '.join(
                                        [name, real(wl), str(s2), str(s3), str(s4), str(mode)]
                                        + [str(v) for v in hkl]
                                        + ['%.9f' % v for v in angles]) + '\n')
            print(name, wavelength, file=sys.stderr, flush=True)


if __name__ == '__main__':
    main()
