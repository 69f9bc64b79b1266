#!/usr/bin/python3
"""Writes the reference tables of the indexing and cell refinements:

tests/fixtures/indc/NAME.txt  a known orientation matrix, its cell and the exact setting angles
                              of ten of its reflections (bisecting and tilted omega settings,
                              with the instrument's circle senses), for INDC to find again;
tests/fixtures/clsq/NAME.txt  setting angles of reflections of a known cell, perturbed by small
                              random errors, and the constrained refinement of that data by an
                              independent numpy computation: cell and standard deviations;
tests/fixtures/tlsq/NAME.txt  2theta values of a known cell, perturbed, and the least-squares
                              cell from them with its standard deviations, by numpy;
tests/transcripts/NAME.files/XTAL.mat  MAT files with such reflection lists for the golden
                              transcripts of INDC, CLSQ and TLSQ.

The diffractometer geometry: the scattering vector in the phi-axis frame is UB h (reciprocal
Angstrom, no 2 pi); at omega = chi = phi = 0 it lies along the first axis, chi turns it towards
the third and phi turns it within the plane of the first two; omega is measured from the
bisecting position; the sines of omega, chi and phi carry the circle senses.

The constrained refinement is the linearised problem the program solves: the free
least-squares matrix, its reciprocal cell forced onto the crystal system, and a correction matrix
D (refined matrix = start matrix times D) fitted to the observed vectors under the metric
constraints of the system linearised at D = 1. Here those constraints come from numerical
derivatives of the constrained metric quantities themselves (cosines of the reciprocal angles,
ratios of reciprocal edges), the solution from the null space of the constraints, and the
standard deviations from analytic-free central differences in double precision: nothing is
shared with the program's own formulation but the model.

The 2theta refinement minimises the sum of squared differences of 1/d^2; 1/d^2 is linear in the
six elements of the reciprocal metric, and the crystal systems' constraints are linear in them,
so numpy's linear least squares over the metric gives the same minimum as the program's
Gauss-Newton over the reciprocal cell; the standard deviations follow by central differences.

Run with Debian's interpreter and its python3-numpy package:
    /usr/bin/python3 tools/gen_refine_fixtures.py
"""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'fixtures')
RAD = math.pi / 180.0


def stored(value):
    """The value as the program's records hold it: a 4-byte real."""
    return float(np.float32(value))


# Mo K alpha1; every input the program reads is taken as its records hold it, so that the two
# computations start from the same numbers.
WAVE = stored(0.71073)

CELLS = {
    'triclinic': (7.12, 8.43, 10.25, 78.3, 85.6, 72.9),
    'monoclinic_b': (8.21, 11.47, 9.73, 90.0, 104.3, 90.0),
    'monoclinic_c': (6.53, 9.12, 7.88, 90.0, 90.0, 112.4),
    'orthorhombic': (5.43, 7.91, 12.64, 90.0, 90.0, 90.0),
    'tetragonal': (6.72, 6.72, 9.45, 90.0, 90.0, 90.0),
    'hexagonal': (4.91, 4.91, 5.40, 90.0, 90.0, 120.0),
    'cubic': (8.37, 8.37, 8.37, 90.0, 90.0, 90.0),
}


def metric(cell):
    a, b, c, al, be, ga = cell
    ca, cb, cg = math.cos(al * RAD), math.cos(be * RAD), math.cos(ga * RAD)
    return np.array([[a * a, a * b * cg, a * c * cb],
                     [a * b * cg, b * b, b * c * ca],
                     [a * c * cb, b * c * ca, c * c]])


def bmatrix(cell):
    """Busing & Levy (1967) B: a* along x, b* in the xy plane, B(3,3) = 1/c."""
    gs = np.linalg.inv(metric(cell))
    as_, bs, cs = np.sqrt(np.diag(gs))
    cas = gs[1, 2] / (bs * cs)
    cbs = gs[0, 2] / (as_ * cs)
    cgs = gs[0, 1] / (as_ * bs)
    sgs = math.sqrt(1 - cgs * cgs)
    sbs = math.sqrt(1 - cbs * cbs)
    ca = math.cos(cell[3] * RAD)
    return np.array([[as_, bs * cgs, cs * cbs],
                     [0.0, bs * sgs, -cs * sbs * ca],
                     [0.0, 0.0, 1.0 / cell[2]]])


def rotation(rng):
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    w, x, y, z = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def vector(angles, sense):
    """Scattering vector of a setting (2theta, omega, chi, phi in degrees)."""
    tth, om, chi, phi = angles
    so = sense[1] * math.sin(om * RAD)
    sc = sense[2] * math.sin(chi * RAD)
    sp = sense[3] * math.sin(phi * RAD)
    co, cc, cp = math.cos(om * RAD), math.cos(chi * RAD), math.cos(phi * RAD)
    q = 2 * math.sin(tth * RAD / 2) / WAVE
    return q * np.array([co * cc * cp - so * sp, co * cc * sp + so * cp, co * sc])


def setting(x, omega, sense):
    """Setting angles of the vector x with the given omega (degrees), or None."""
    length = np.linalg.norm(x)
    s = length * WAVE / 2
    if s >= 1:
        return None
    u = x / length
    co, so = math.cos(omega * RAD), math.sin(omega * RAD)
    if abs(u[2]) > co:
        return None
    chi = math.asin(u[2] / co)
    phi = math.atan2(u[1], u[0]) - math.atan2(so, co * math.cos(chi))
    phi = math.atan2(math.sin(phi), math.cos(phi))
    angles = (2 * math.asin(s) / RAD, sense[1] * omega, sense[2] * chi / RAD,
              sense[3] * phi / RAD)
    assert np.allclose(vector(angles, sense), x, atol=1e-12)
    return angles


def reflections(cell, ub, count, rng, sense, tilt, lo=8.0, hi=45.0):
    """Distinct reflections (no two parallel) with 2theta between lo and hi degrees."""
    chosen = []
    limit = 6
    while len(chosen) < count:
        h = tuple(int(v) for v in rng.integers(-limit, limit + 1, size=3))
        if h == (0, 0, 0) or any(np.linalg.norm(np.cross(h, c[0])) < 1e-9 for c in chosen):
            continue
        x = ub @ np.array(h, float)
        omega = float(rng.uniform(-tilt, tilt))
        angles = setting(x, omega, sense)
        if angles is None or not lo < angles[0] < hi:
            continue
        chosen.append((h, angles))
    return chosen


def fmt(values, width=14, digits=8):
    return ' '.join(f'{v:{width}.{digits}f}' for v in values)


# --- indexing -------------------------------------------------------------------------------


def write_indc(name, cellname, sense, seed, symops):
    rng = np.random.default_rng(seed)
    cell = CELLS[cellname]
    ub = rotation(rng) @ bmatrix(cell)
    refs = reflections(cell, ub, 10, rng, sense, 12.0)
    with open(os.path.join(OUT, 'indc', name + '.txt'), 'w') as f:
        f.write(f'# {cellname} cell, senses {sense}, exact angles; tools/gen_refine_fixtures.py\n')
        f.write(f'WAVE {WAVE:.9f}\n')
        f.write('SENSE ' + ' '.join(str(s) for s in sense) + '\n')
        f.write('CELL ' + fmt(cell, 10, 4) + '\n')
        f.write('UB ' + fmt(ub.flatten()) + '\n')
        for op in symops:
            f.write('SYMOP ' + ' '.join(str(v) for v in np.array(op).flatten()) + '\n')
        for h, angles in refs:
            f.write('REF ' + ' '.join(f'{v:3d}' for v in h) + ' ' + fmt(angles, 13, 7) + '\n')


# --- constrained refinement -------------------------------------------------------------------


def reciprocal(ub):
    gs = ub.T @ ub
    r = np.sqrt(np.diag(gs))
    return r, np.array([gs[1, 2] / (r[1] * r[2]), gs[0, 2] / (r[0] * r[2]),
                        gs[0, 1] / (r[0] * r[1])])


def direct_cell(ub):
    """a, b, c, cos alpha, cos beta, cos gamma, volume of the matrix."""
    g = np.linalg.inv(ub.T @ ub)
    a, b, c = np.sqrt(np.diag(g))
    return np.array([a, b, c, g[1, 2] / (b * c), g[0, 2] / (a * c), g[0, 1] / (a * b),
                     math.sqrt(np.linalg.det(g))])


def bmatrix_reciprocal(r, cos_r):
    """B matrix from a reciprocal cell given by lengths and cosines."""
    gs = np.array([[r[0] ** 2, r[0] * r[1] * cos_r[2], r[0] * r[2] * cos_r[1]],
                   [r[0] * r[1] * cos_r[2], r[1] ** 2, r[1] * r[2] * cos_r[0]],
                   [r[0] * r[2] * cos_r[1], r[1] * r[2] * cos_r[0], r[2] ** 2]])
    g = np.linalg.inv(gs)
    a, b, c = np.sqrt(np.diag(g))
    cell = (a, b, c, math.acos(g[1, 2] / (b * c)) / RAD, math.acos(g[0, 2] / (a * c)) / RAD,
            math.acos(g[0, 1] / (a * b)) / RAD)
    return bmatrix(cell)


def system_conditions(system):
    """The metric quantities that the crystal system fixes, as functions of the reciprocal
    lengths r and cosines k; each must stay at its value of the symmetrised start."""
    conds = [lambda r, k: k[0]]
    if system != 1:
        conds.append(lambda r, k: k[1])
    if system != 2:
        conds.append(lambda r, k: k[2])
    if system in (4, 5, 6):
        conds.append(lambda r, k: r[0] / r[1])
    if system == 6:
        conds.append(lambda r, k: r[0] / r[2])
    return conds


def symmetrised(r, k, system):
    r, k = r.copy(), k.copy()
    k[0] = 0.0
    if system in (4, 5):
        r[0] = r[1] = math.sqrt(r[0] * r[1])
    if system == 6:
        r[:] = (r[0] * r[1] * r[2]) ** (1 / 3)
    if system != 1:
        k[1] = 0.0
    if system != 2:
        k[2] = 0.5 if system == 5 else 0.0
    return r, k


def constrained_refinement(refs, sense, system):
    hs = np.array([h for h, _ in refs], float)
    xs = np.array([vector(a, sense) for _, a in refs])
    ub0 = (xs.T @ hs) @ np.linalg.inv(hs.T @ hs)
    r, k = reciprocal(ub0)
    u = ub0 @ np.linalg.inv(bmatrix_reciprocal(r, k))
    r1, k1 = symmetrised(r, k, system)
    ub1 = u @ bmatrix_reciprocal(r1, k1)
    qs = (np.linalg.inv(ub1) @ xs.T).T

    # Constraints on vec(D) (row by row), linearised at D = 1 by central differences.
    def quantities(dvec):
        rr, kk = reciprocal(ub1 @ dvec.reshape(3, 3))
        return np.array([c(rr, kk) for c in system_conditions(system)])

    eye = np.eye(3).flatten()
    step = 1e-6
    cmat = np.array([(quantities(eye + step * e) - quantities(eye - step * e)) / (2 * step)
                     for e in np.eye(9)]).T
    _, sv, vt = np.linalg.svd(cmat)
    nullspace = vt[len(sv):].T  # 9 x free
    # Model q = D h: residual rows for each vec(D) element.
    design = np.zeros((3 * len(refs), 9))
    target = np.zeros(3 * len(refs))
    for n, h in enumerate(hs):
        for m in range(3):
            design[3 * n + m, 3 * m:3 * m + 3] = h
            target[3 * n + m] = qs[n, m]
    # D = 1 + nullspace t
    a = design @ nullspace
    t, *_ = np.linalg.lstsq(a, target - design @ eye, rcond=None)
    dvec = eye + nullspace @ t
    resid = target - design @ dvec
    nfree = nullspace.shape[1]
    s2 = resid @ resid / (3 * len(refs) - nfree)
    cov = s2 * nullspace @ np.linalg.inv(a.T @ a) @ nullspace.T
    cell = direct_cell(ub1 @ dvec.reshape(3, 3))
    jac = np.array([(direct_cell(ub1 @ (dvec + step * e).reshape(3, 3)) -
                     direct_cell(ub1 @ (dvec - step * e).reshape(3, 3))) / (2 * step)
                    for e in np.eye(9)]).T
    ccov = jac @ cov @ jac.T
    esd = np.sqrt(np.maximum(np.diag(ccov), 0.0))
    fixed = [True, system != 1, system != 2]
    angles = np.degrees(np.arccos(cell[3:6]))
    esd_angles = [0.0 if fixed[i] else esd[3 + i] / math.sqrt(1 - cell[3 + i] ** 2) / RAD
                  for i in range(3)]
    return (list(cell[:3]) + list(angles) + [cell[6]],
            list(esd[:3]) + esd_angles + [esd[6]])


def write_clsq(name, cellname, system, sense, seed, count, noise):
    rng = np.random.default_rng(seed)
    cell = CELLS[cellname]
    ub = rotation(rng) @ bmatrix(cell)
    exact = reflections(cell, ub, count, rng, sense, 10.0)
    refs = [(h, tuple(stored(v + rng.normal(0, noise)) for v in a)) for h, a in exact]
    result, esd = constrained_refinement(refs, sense, system)
    with open(os.path.join(OUT, 'clsq', name + '.txt'), 'w') as f:
        f.write(f'# {cellname} cell refined as system {system}, senses {sense}, angle errors '
                f'{noise} deg; tools/gen_refine_fixtures.py\n')
        f.write(f'WAVE {WAVE:.9f}\n')
        f.write('SENSE ' + ' '.join(str(s) for s in sense) + '\n')
        f.write(f'SYSTEM {system}\n')
        f.write('TRUE ' + fmt(cell, 10, 4) + '\n')
        for h, angles in refs:
            f.write('REF ' + ' '.join(f'{v:3d}' for v in h) + ' ' + fmt(angles, 13, 7) + '\n')
        f.write('CELL ' + fmt(result) + '\n')
        f.write('ESD ' + fmt(esd) + '\n')


# --- 2theta refinement ------------------------------------------------------------------------

# Columns of 1/d^2 over (g11, g22, g33, g12, g13, g23) that each system leaves free.
TLSQ_BASIS = {
    0: np.eye(6),
    1: np.eye(6)[[0, 1, 2, 4]],
    2: np.eye(6)[[0, 1, 2, 3]],
    3: np.eye(6)[[0, 1, 2]],
    4: np.array([[1, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0]], float),
    5: np.array([[1, 1, 0, 0.5, 0, 0], [0, 0, 1, 0, 0, 0]], float),
    6: np.array([[1, 1, 1, 0, 0, 0]], float),
}


def cell_of_metric(g6):
    gs = np.array([[g6[0], g6[3], g6[4]], [g6[3], g6[1], g6[5]], [g6[4], g6[5], g6[2]]])
    g = np.linalg.inv(gs)
    a, b, c = np.sqrt(np.diag(g))
    return np.array([a, b, c, math.degrees(math.acos(g[1, 2] / (b * c))),
                     math.degrees(math.acos(g[0, 2] / (a * c))),
                     math.degrees(math.acos(g[0, 1] / (a * b))), math.sqrt(np.linalg.det(g))])


def tth_refinement(refs, system):
    basis = TLSQ_BASIS[system]
    rows = np.array([[h * h, k * k, l * l, 2 * h * k, 2 * h * l, 2 * k * l]
                     for (h, k, l), _ in refs], float) @ basis.T
    q = np.array([(2 * math.sin(t * RAD / 2) / WAVE) ** 2 for _, t in refs])
    t, *_ = np.linalg.lstsq(rows, q, rcond=None)
    resid = q - rows @ t
    npar = basis.shape[0]
    cell = cell_of_metric(basis.T @ t)
    if len(refs) <= npar:
        return cell, None
    s2 = resid @ resid / (len(refs) - npar)
    cov = s2 * np.linalg.inv(rows.T @ rows)
    step = 1e-9
    jac = np.array([(cell_of_metric(basis.T @ (t + step * e)) -
                     cell_of_metric(basis.T @ (t - step * e))) / (2 * step)
                    for e in np.eye(npar)]).T
    return cell, np.sqrt(np.maximum(np.diag(jac @ cov @ jac.T), 0.0))


def write_tlsq(name, cellname, system, seed, count, noise):
    rng = np.random.default_rng(seed)
    cell = CELLS[cellname]
    ub = bmatrix(cell)
    exact = reflections(cell, ub, count, rng, (1, 1, 1, 1), 0.0, 10.0, 60.0)
    refs = [(h, stored(a[0] + rng.normal(0, noise))) for h, a in exact]
    result, esd = tth_refinement(refs, system)
    with open(os.path.join(OUT, 'tlsq', name + '.txt'), 'w') as f:
        f.write(f'# {cellname} cell refined as system {system}, 2theta errors {noise} deg; '
                f'tools/gen_refine_fixtures.py\n')
        f.write(f'WAVE {WAVE:.9f}\n')
        f.write(f'SYSTEM {system}\n')
        f.write('TRUE ' + fmt(cell, 10, 4) + '\n')
        for h, tth in refs:
            f.write('REF ' + ' '.join(f'{v:3d}' for v in h) + ' ' + f'{tth:13.7f}' + '\n')
        f.write('CELL ' + fmt(result) + '\n')
        if esd is not None:
            f.write('ESD ' + fmt(esd) + '\n')


# --- MAT files for the golden transcripts ----------------------------------------------------

MAT_TAIL = """

WAVEL     1{wave:10.6f}  0.000000  0.000000
SCANS1   50.00    3.00    4.00  200.00  1.0000  0.5000  2.0000  2.0000
SCANS2   19   21    0    1    0.4000    0.6000    0.2000    0.5000
DEVICE 0 0 1 1    0.00 -180.00  180.00 -180.00  180.00    0.00    0.00


REFLECTION LIST START
NREFLN{count:5d}
{entries}REFLECTION LIST END


         DATA COLLECTION PARAMETERS

SGROUP    0p 1
DSCAN1  1.2000  0.3500
DSCAN2   2.0  36.0 0.0200   1.0   0.0  20.0   3.0   0.0 10.00   0.0  3.00   0.0
HKLORD   0   1   0   1   0   1   1   2   3
ALLSTD    0  100
"""


def write_mat(transcript, ub, refs):
    """A MAT file holding the matrix ub and the list refs of (h, angles, use)."""
    folder = os.path.join(HERE, '..', 'tests', 'transcripts', transcript + '.files')
    os.makedirs(folder, exist_ok=True)
    g = np.linalg.inv(ub.T @ ub)
    a, b, c = np.sqrt(np.diag(g))
    cell = (a, b, c, math.degrees(math.acos(g[1, 2] / (b * c))),
            math.degrees(math.acos(g[0, 2] / (a * c))), math.degrees(math.acos(g[0, 1] / (a * b))),
            math.sqrt(np.linalg.det(g)))
    lines = ['      THIS MAT FILE CREATED BY DRAVIX ON  Thu Dec 17 21:30:44 2026',
             '      FILE NAME: XTAL', 'TITLE', '', '',
             'CELL  ' + ''.join(f'{v:10.4f}' for v in cell)]
    lines += ['UB    ' + ''.join(f'{v:10.6f}' for v in row) for row in ub]
    entries = ''
    for n, (h, angles, use) in enumerate(refs, start=1):
        entries += ('LISTREF' + f'{n:3d}' + ''.join(f'{v:6.2f}' for v in h) +
                    ''.join(f'{v:10.4f}' for v in angles) + f'{0:7d}{0:2d}{use:2d}\n')
    text = '\n'.join(lines) + MAT_TAIL.format(wave=WAVE, count=len(refs), entries=entries)
    with open(os.path.join(folder, 'XTAL.mat'), 'w') as f:
        f.write(text)


def transcript_mats():
    mono = CELLS['monoclinic_b']
    rng = np.random.default_rng(11)
    ub = rotation(rng) @ bmatrix(mono)
    exact = reflections(mono, ub, 10, rng, (1, 1, 1, 1), 12.0)
    # The matrix before INDC: the cell in its B setting, unrelated to the crystal's orientation.
    write_mat('indc_search', bmatrix(mono), [(h, a, 1) for h, a in exact])
    noisy = [(h, tuple(v + rng.normal(0, 0.1) for v in a), 1) for h, a in exact]
    write_mat('indc_tolerance', bmatrix(mono), noisy)
    # Two entries at 2theta 0 (in directions 90 degrees apart) behind three real ones.
    zeros = [((0, 0, 0), (0.0, 0.0, 0.0, 0.0), 1), ((0, 0, 0), (0.0, 0.0, 90.0, 0.0), 1)]
    write_mat('indc_edges', bmatrix(mono), [(h, a, 1) for h, a in exact[:3]] + zeros)
    tri = CELLS['triclinic']
    sense = (1, -1, -1, -1)
    rng = np.random.default_rng(22)
    ub = rotation(rng) @ bmatrix(tri)
    exact = reflections(tri, ub, 10, rng, sense, 12.0)
    write_mat('indc_sense', bmatrix(tri), [(h, a, 1) for h, a in exact])
    ortho = CELLS['orthorhombic']
    rng = np.random.default_rng(103)
    ub = rotation(rng) @ bmatrix(ortho)
    exact = reflections(ortho, ub, 16, rng, (1, 1, 1, 1), 10.0)
    noisy = [(h, tuple(v + rng.normal(0, 0.01) for v in a), 1) for h, a in exact]
    write_mat('clsq_dialogue', ub, noisy)
    # Reflections of one zone: their indices span only a plane.
    zone = [(2, 0, 0), (0, 2, 0), (1, 1, 0), (2, 1, 0), (1, 3, 0)]
    write_mat('clsq_zone', ub,
              [(h, setting(ub @ np.array(h, float), 0.0, (1, 1, 1, 1)), 1) for h in zone])
    hexa = CELLS['hexagonal']
    rng = np.random.default_rng(205)
    ub = rotation(rng) @ bmatrix(hexa)
    exact = reflections(hexa, ub, 8, rng, (1, 1, 1, 1), 0.0, 10.0, 60.0)
    noisy = [(h, (a[0] + rng.normal(0, 0.005), 0.0, 0.0, 0.0), 1) for h, a in exact]
    write_mat('tlsq_dialogue', ub, noisy)
    # Indices 1.6 0 0 (used as 2 0 0), an entry with indices 0 0 0 and one at 2theta 0.
    cubic = bmatrix(CELLS['cubic'])

    def at(h):
        return setting(cubic @ np.array(h, float), 0.0, (1, 1, 1, 1))

    write_mat('tlsq_edges', cubic,
              [((1.6, 0, 0), at((2, 0, 0)), 1), ((0, 2, 0), at((0, 2, 0)), 1),
               ((0, 0, 0), (12.0, 0.0, 0.0, 0.0), 1), ((1, 1, 1), (0.0, 0.0, 0.0, 0.0), 1),
               ((2, 2, 0), at((2, 2, 0)), 1)])


def main():
    two_fold_b = [[-1, 0, 0], [0, 1, 0], [0, 0, -1]]
    for sense, tag in (((1, 1, 1, 1), 'plus'), ((1, -1, -1, -1), 'minus')):
        write_indc(f'monoclinic_{tag}', 'monoclinic_b', sense, 11 if tag == 'plus' else 12,
                   [np.eye(3, dtype=int), two_fold_b])
        write_indc(f'triclinic_{tag}', 'triclinic', sense, 21 if tag == 'plus' else 22,
                   [np.eye(3, dtype=int)])
    for system, cellname in enumerate(CELLS, start=0):
        if system == 0:
            continue
        write_clsq(cellname, cellname, system, (1, 1, 1, 1), 100 + system, 16, 0.01)
    write_clsq('monoclinic_b_minus', 'monoclinic_b', 1, (1, -1, 1, -1), 120, 12, 0.01)
    for system, cellname in enumerate(CELLS, start=0):
        write_tlsq(cellname, cellname, system, 200 + system, 24, 0.005)
    write_tlsq('triclinic_60', 'triclinic', 0, 260, 60, 0.005)
    transcript_mats()


if __name__ == '__main__':
    main()
