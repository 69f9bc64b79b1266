#!/usr/bin/python3
"""Writes the space-group absence tables of tests/fixtures/spacegroups/ from gemmi:

absences.txt  for every space-group number 1 to 230 the standard symbol as gemmi writes it
              (lower case, blanks between the fields; rhombohedral groups on hexagonal axes)
              and gemmi's systematically absent reflections in the box |h|, |k|, |l| <= 6;
settings.txt  the same for every other setting in gemmi's table (rhombohedral axes left out:
              their symbols read as hexagonal axes) and for the short and older forms of
              symbols that the program reads as well.

Run with Debian's interpreter and its python3-gemmi package:
    /usr/bin/python3 tools/gen_spacegroup_fixture.py
"""
import os

import gemmi

LIMIT = 6
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'fixtures', 'spacegroups')

# Short and older forms: the symbol as typed, and gemmi's name of the group it stands for.
ALIASES = [
    ('p 21/c', 'P 1 21/c 1'), ('p21/c', 'P 1 21/c 1'), ('P 21/C', 'P 1 21/c 1'),
    ('p 21/n', 'P 1 21/n 1'), ('p 21/a', 'P 1 21/a 1'), ('p 2', 'P 1 2 1'),
    ('p 21', 'P 1 21 1'), ('c 2', 'C 1 2 1'), ('p m', 'P 1 m 1'), ('p c', 'P 1 c 1'),
    ('c m', 'C 1 m 1'), ('c c', 'C 1 c 1'), ('p 2/m', 'P 1 2/m 1'), ('p 21/m', 'P 1 21/m 1'),
    ('c 2/m', 'C 1 2/m 1'), ('p 2/c', 'P 1 2/c 1'), ('c 2/c', 'C 1 2/c 1'),
    ('i 2/a', 'I 1 2/a 1'), ('p-1', 'P -1'), ('p1', 'P 1'),
    ('p m 3', 'P m -3'), ('p n 3', 'P n -3'), ('f m 3', 'F m -3'), ('f d 3', 'F d -3'),
    ('i m 3', 'I m -3'), ('p a 3', 'P a -3'), ('i a 3', 'I a -3'), ('p m 3 m', 'P m -3 m'),
    ('p n 3 n', 'P n -3 n'), ('p m 3 n', 'P m -3 n'), ('p n 3 m', 'P n -3 m'),
    ('f m 3 m', 'F m -3 m'), ('f m 3 c', 'F m -3 c'), ('f d 3 m', 'F d -3 m'),
    ('f d 3 c', 'F d -3 c'), ('i m 3 m', 'I m -3 m'), ('i a 3 d', 'I a -3 d'),
]


def reflections():
    span = range(-LIMIT, LIMIT + 1)
    return [(h, k, l) for h in span for k in span for l in span]


def absence_bits(ops):
    """The absent flags of the box in order, as hexadecimal digits, first reflection in the
    most significant bit of the first digit; the last digit is padded with zero bits."""
    bits = [1 if ops.is_systematically_absent(list(hkl)) else 0 for hkl in reflections()]
    bits += [0] * (-len(bits) % 4)
    return ''.join('%x' % int(''.join(map(str, bits[i:i + 4])), 2)
                   for i in range(0, len(bits), 4))


def header(out, what):
    out.write('# %s, from gemmi %s.\n' % (what, gemmi.__version__))
    out.write('# Written by tools/gen_spacegroup_fixture.py; do not edit.\n')
    out.write('# Each line: number|symbol|absent flags of the reflections h, k, l = -%d..%d, '
              'l fastest,\n' % (LIMIT, LIMIT))
    out.write('# then k, then h; one bit per reflection (1 = absent), four to a hexadecimal '
              'digit,\n# first reflection in the most significant bit.\n')
    out.write('limit|%d\n' % LIMIT)


def standard_table(out):
    header(out, 'Systematic absences of the 230 space groups in their standard settings')
    for number in range(1, 231):
        group = gemmi.find_spacegroup_by_number(number)
        # The first setting of a number: no qualifier, origin choice 1 or hexagonal axes.
        if group.ext not in ('\x00', '1', 'H'):
            raise SystemExit('unexpected setting %s for %d' % (group.xhm(), number))
        out.write('%d|%s|%s\n' % (number, group.hm.lower(), absence_bits(group.operations())))


def settings_table(out):
    header(out, 'Systematic absences of the other settings and of short symbols')
    standard = {gemmi.find_spacegroup_by_number(n).hm for n in range(1, 231)}
    seen = set()
    for group in gemmi.spacegroup_table():
        if group.ext == 'R' or group.hm in standard or group.hm in seen:
            continue
        seen.add(group.hm)
        out.write('%d|%s|%s\n' % (group.number, group.hm.lower(),
                                  absence_bits(group.operations())))
    for symbol, name in ALIASES:
        group = gemmi.find_spacegroup_by_name(name)
        out.write('%d|%s|%s\n' % (group.number, symbol, absence_bits(group.operations())))


def main():
    with open(os.path.join(OUT, 'absences.txt'), 'w') as out:
        standard_table(out)
    with open(os.path.join(OUT, 'settings.txt'), 'w') as out:
        settings_table(out)


if __name__ == '__main__':
    main()
