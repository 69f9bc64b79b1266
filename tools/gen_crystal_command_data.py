#!/usr/bin/python3
"""Writes the peer table and the MAT files of the crystal commands' tests with numpy.

tests/fixtures/crystal_commands/monoclinic.txt
    A monoclinic crystal (a 6, b 8, c 10 A, beta 105 deg) in a fixed orientation U = Rz(20)
    Ry(35) Rx(-50) times its Busing-Levy B matrix, wavelength 0.7093 A, and for a set of
    reflections the setting angles (2theta, omega, chi, phi) in bisecting and in fixed-phi
    geometry, for circle senses +1 and for senses -1 of omega, chi and phi. Read by the unit
    tests of CALC, INDX and COM: COM on two of these reflections must give back UB, and CALC and
    INDX must go from indices to these angles and back.

tests/transcripts/<name>.files/DRAVIX_TEMP.mat
    MAT files read at the start of the golden sessions of COM, CALC, INDX, TRAN and ANGL: the
    same crystal (or a cubic one, or a plain list for the angle table), with its reflection list.
tests/transcripts/<name>.difprof
    The instrument configuration with the senses of omega, chi and phi set to -1.

Conventions are the instrument's (Busing & Levy 1967, omega measured from the bisecting
position): scattering vector x = UB h in the phi-axis frame without 2 pi, 2theta = 2 asin(|x|
lambda / 2); bisecting: omega 0, chi = atan2(x3, sqrt(x1^2 + x2^2)), phi = atan2(x2, x1); fixed
phi: omega = asin(x2 / |x|), chi = atan2(x3, x1), phi 0; an angle derived with sense -1 is
negated.

Run with Debian's interpreter and its python3-numpy package:
    /usr/bin/python3 tools/gen_crystal_command_data.py
"""
import os

import numpy as np

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TRANSCRIPTS = os.path.join(ROOT, "tests", "transcripts")
WAVE = 0.7093


def b_matrix(a, b, c, alpha, beta, gamma):
    """Busing-Levy B: a* along the first axis, b* in the plane of the first two."""
    al, be, ga = np.radians([alpha, beta, gamma])
    g = np.array([[a * a, a * b * np.cos(ga), a * c * np.cos(be)],
                  [a * b * np.cos(ga), b * b, b * c * np.cos(al)],
                  [a * c * np.cos(be), b * c * np.cos(al), c * c]])
    gs = np.linalg.inv(g)
    ast, bst, cst = np.sqrt(np.diag(gs))
    ca, cb, cg = gs[1, 2] / (bst * cst), gs[0, 2] / (ast * cst), gs[0, 1] / (ast * bst)
    sg = np.sqrt(1 - cg * cg)
    t = (ca - cb * cg) / sg
    return np.array([[ast, bst * cg, cst * cb], [0, bst * sg, cst * t],
                     [0, 0, cst * np.sqrt(1 - cb * cb - t * t)]])


def rotation(axis, degrees):
    c, s = np.cos(np.radians(degrees)), np.sin(np.radians(degrees))
    m = np.identity(3)
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
    return m


def setting(ub, h, fixed_phi, sense):
    x = ub @ np.array(h, float)
    d = np.linalg.norm(x)
    tth = 2 * np.degrees(np.arcsin(d * WAVE / 2))
    if fixed_phi:
        return [tth, np.degrees(np.arcsin(x[1] / d)) * sense,
                np.degrees(np.arctan2(x[2], x[0])) * sense, 0.0]
    return [tth, 0.0, np.degrees(np.arctan2(x[2], np.hypot(x[0], x[1]))) * sense,
            np.degrees(np.arctan2(x[1], x[0])) * sense]


def field(v, w, d):
    s = "%*.*f" % (w, d, round(v, d) + 0.0)  # no "-0.000"
    return s if len(s) <= w else "*" * w


def matfile(name, ub, entries, remark, device=None):
    """A MAT file: the matrix, one wavelength, an optional device, the list (hkl, angles, use)."""
    lines = ["REMARK " + r for r in remark]
    lines.append("TITLE Crystal command session")
    for i in range(3):
        lines.append("UB    " + "".join(field(ub[i][j], 10, 6) for j in range(3)))
    lines.append("WAVEL     1" + field(WAVE, 10, 6) + field(0, 10, 6) + field(0, 10, 6))
    if device:
        lines.append(device)
    lines.append("REFLECTION LIST START")
    lines.append("NREFLN%5d" % len(entries))
    for i, (hkl, ang, use) in enumerate(entries, 1):
        lines.append("LISTREF%3d" % i + "".join(field(v, 6, 2) for v in hkl) +
                     "".join(field(v, 10, 4) for v in ang) + "%7d%2d%2d" % (0, 0, use))
    lines.append("REFLECTION LIST END")
    folder = os.path.join(TRANSCRIPTS, name + ".files")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "DRAVIX_TEMP.mat"), "w") as f:
        f.write("\n".join(lines) + "\n")


def difprof_with_senses(name):
    with open(os.path.join(ROOT, "resources", "DIFPROF.DAT")) as f:
        text = f.read()
    text = text.replace("CONFIG    1    1    1    1", "CONFIG    1   -1   -1   -1")
    with open(os.path.join(TRANSCRIPTS, name + ".difprof"), "w") as f:
        f.write(text)


MONO_UB = rotation(2, 20) @ rotation(1, 35) @ rotation(0, -50) @ b_matrix(6, 8, 10, 90, 105, 90)
MONO_B = b_matrix(6, 8, 10, 90, 105, 90)
REFLECTIONS = [(2, 0, 0), (0, 3, 1), (1, 1, 1), (1, 2, 0), (-1, 1, 2), (4, 0, 0), (-2, 0, 0),
               (2, 2, 2), (0, 2, -3), (3, 1, -1), (1, -2, 2), (2, 1, 3), (-1, 3, 1), (0, 1, 4),
               (1, 0, 5)]


def peer_table():
    folder = os.path.join(ROOT, "tests", "fixtures", "crystal_commands")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "monoclinic.txt"), "w") as f:
        f.write("# Written by tools/gen_crystal_command_data.py with numpy.\n")
        f.write("# wavelength, then UB by rows, then per reflection: h k l and four settings\n")
        f.write("# (2theta omega chi phi): bisecting senses +1, bisecting senses -1, fixed phi\n")
        f.write("# senses +1, fixed phi senses -1 (the senses of omega, chi and phi).\n")
        f.write("%.4f\n" % WAVE)
        for row in MONO_UB:
            f.write(" ".join("%.9f" % v for v in row) + "\n")
        for h in REFLECTIONS:
            values = list(h)
            for fixed_phi in (False, True):
                for sense in (1, -1):
                    values += setting(MONO_UB, h, fixed_phi, sense)
            f.write(" ".join("%g" % v if i < 3 else "%.6f" % v for i, v in enumerate(values)))
            f.write("\n")


def bisecting(ub, h):
    return setting(ub, h, False, 1)


def session_files():
    remark = ["monoclinic a 6 b 8 c 10 beta 105; angles from tools/gen_crystal_command_data.py"]
    # COM: the matrix is B of the cell (the crystal axes along the frame), the angles those of
    # the crystal in its true orientation; entries 4 and 5 carry no usable indices.
    com_list = [((2, 0, 0), bisecting(MONO_UB, (2, 0, 0)), 1),
                ((0, 3, 1), bisecting(MONO_UB, (0, 3, 1)), 1),
                ((1, 1, 1), bisecting(MONO_UB, (1, 1, 1)), 1),
                ((0, 0, 0), bisecting(MONO_UB, (1, 2, 0)), 1),
                ((0.3, 0.2, 0.4), bisecting(MONO_UB, (-1, 1, 2)), 1),
                ((4, 0, 0), bisecting(MONO_UB, (4, 0, 0)), 1),
                ((-2, 0, 0), bisecting(MONO_UB, (-2, 0, 0)), 1),
                ((2, 2, 2), bisecting(MONO_UB, (2, 2, 2)), 1),
                ((0, 2, -3), [0.0, 0.0, 0.0, 0.0], 1)]
    matfile("com_list", MONO_B, com_list, remark)
    # A cubic crystal whose pair (1 0 -3), (0 1 -2) sums to zero in the old cell test.
    cubic = rotation(2, -15) @ rotation(0, 25) @ (0.1 * np.identity(3))
    cubic_list = [(h, bisecting(cubic, h), 1) for h in [(1, 0, -3), (0, 1, -2), (1, 1, 1)]]
    matfile("com_cell_sum_zero", 0.1 * np.identity(3), cubic_list,
            ["cubic a 10, turned by Rz(-15) Rx(25); angles from the generator"])
    mono_list = [(h, bisecting(MONO_UB, h), 1) for h in REFLECTIONS[:5]]
    for name in ("calc_bisecting", "tran_rows", "tran_left_handed", "tran_double_c"):
        matfile(name, MONO_UB, mono_list, remark)
    fixed = "DEVICE 1 1 0 0   60.00 -180.00  180.00 -180.00  180.00    0.00    0.00"
    matfile("calc_fixed_phi", MONO_UB, [], remark, fixed)
    matfile("calc_fixed_phi_senses", MONO_UB, [], remark, fixed)
    matfile("calc_bisecting_senses", MONO_UB, [], remark)
    difprof_with_senses("calc_bisecting_senses")
    difprof_with_senses("calc_fixed_phi_senses")
    angle_table_files(remark)


def angle_table_files(remark):
    used_134 = [(h, bisecting(MONO_UB, h), use)
                for h, use in zip(REFLECTIONS[:4], (1, 0, 1, 1))]
    matfile("angl_used_entries", MONO_UB, used_134, remark)
    thirteen = [(h, bisecting(MONO_UB, h), 1) for h in REFLECTIONS[:13]]
    matfile("angl_thirteen", MONO_UB, thirteen, remark)
    # Fifteen entries, the second omitted: fourteen in use give a second block.
    fourteen = [(h, bisecting(MONO_UB, h), 0 if i == 1 else 1)
                for i, h in enumerate(REFLECTIONS)]
    matfile("angl_fourteen", MONO_UB, fourteen, remark)
    # The same setting twice, h and -h, and an entry at 2theta 0.
    edges = [((2, 0, 0), bisecting(MONO_UB, (2, 0, 0)), 1),
             ((2, 0, 0), bisecting(MONO_UB, (2, 0, 0)), 1),
             ((-2, 0, 0), bisecting(MONO_UB, (-2, 0, 0)), 1),
             ((0, 0, 0), [0.0, 0.0, 0.0, 0.0], 1),
             ((0, 3, 1), bisecting(MONO_UB, (0, 3, 1)), 1)]
    matfile("angl_edges", MONO_UB, edges, remark)


if __name__ == "__main__":
    peer_table()
    session_files()
