#!/usr/bin/python3
"""Writes the shell enumerations of tests/fixtures/shells/ from gemmi: every reflection h, k, l
(0, 0, 0 left out) whose 2theta lies in a shell [minimum, maximum) of a cell, within chosen
quadrants, with gemmi's systematic-absence flag of a space group.

The enumeration is a plain search of a box larger than any reflection of the shell can reach
(the box edge for axis i is d*max times the direct cell edge, plus two): independent of the
program's index ranges, so a reflection those ranges miss shows up as missing.

Run with Debian's interpreter and its python3-gemmi package:
    /usr/bin/python3 tools/gen_shell_fixture.py
"""
import math
import os

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'fixtures', 'shells')

# name, cell (a, b, c, alpha, beta, gamma), space group, wavelength, shell (minimum, maximum
# 2theta), quadrant boxes (h-, h+, k-, k+, l-, l+ as the program stores them)
CASES = [
    ('monoclinic_c2c', (9.8, 12.3, 7.4, 90.0, 118.5, 90.0), 'C 1 2/c 1', 0.71073,
     (20.0, 45.0), (-1, 1, 0, 1, -1, 1)),
    ('triclinic', (6.2, 8.1, 9.7, 78.0, 101.0, 113.0), 'P -1', 0.71073,
     (0.0, 35.0), (-1, 1, -1, 1, -1, 1)),
    ('orthorhombic_pnma', (11.2, 6.9, 5.3, 90.0, 90.0, 90.0), 'P n m a', 1.54178,
     (30.0, 80.0), (0, 1, 0, 1, -1, 1)),
    ('hexagonal_p63mmc', (5.1, 5.1, 8.3, 90.0, 90.0, 120.0), 'P 63/m m c', 0.71073,
     (10.0, 60.0), (-1, 1, 0, 1, 0, 1)),
]


def in_boxes(v, neg, pos):
    return (v < 0 and neg != 0) or (v > 0 and pos != 0) or v == 0


def write_case(name, cell_par, symbol, wave, shell, quad):
    cell = gemmi.UnitCell(*cell_par)
    ops = gemmi.find_spacegroup_by_name(symbol).operations()
    dmax = 2.0 * math.sin(math.radians(shell[1] / 2.0)) / wave
    direct = (cell.a, cell.b, cell.c)
    span = [int(dmax * e) + 2 for e in direct]
    rows = []
    for h in range(-span[0], span[0] + 1):
        for k in range(-span[1], span[1] + 1):
            for l in range(-span[2], span[2] + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                if not all(in_boxes(v, quad[2 * i], quad[2 * i + 1])
                           for i, v in enumerate((h, k, l))):
                    continue
                s = wave / (2.0 * cell.calculate_d([h, k, l]))
                if s > 1.0:
                    continue
                tth = 2.0 * math.degrees(math.asin(s))
                if shell[0] <= tth < shell[1]:
                    absent = 1 if ops.is_systematically_absent([h, k, l]) else 0
                    rows.append((h, k, l, tth, absent))
    with open(os.path.join(OUT, name + '.txt'), 'w') as out:
        out.write('# The reflections of one shell of 2theta, from gemmi %s.\n' % gemmi.__version__)
        out.write('# Written by tools/gen_shell_fixture.py; do not edit.\n')
        out.write('# cell: a b c alpha beta gamma; group; wave; shell: min max; quad: six boxes;\n')
        out.write('# then one line per reflection: h k l 2theta absent (1 = systematically absent)\n')
        out.write('cell %s\n' % ' '.join('%.4f' % v for v in cell_par))
        out.write('group %s\n' % symbol.lower())
        out.write('wave %.5f\n' % wave)
        out.write('shell %.4f %.4f\n' % shell)
        out.write('quad %s\n' % ' '.join(str(q) for q in quad))
        for h, k, l, tth, absent in rows:
            out.write('%d %d %d %.6f %d\n' % (h, k, l, tth, absent))


def main():
    os.makedirs(OUT, exist_ok=True)
    for case in CASES:
        write_case(*case)


if __name__ == '__main__':
    main()
