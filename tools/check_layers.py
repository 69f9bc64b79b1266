#!/usr/bin/env python3
"""Checks that the folders of src/ form layers: every #include "..." of a source or header in
src/ (the two programs' sources in src/app too) must name a file of its own folder or of a
folder that the table below lets its folder include.

    python3 tools/check_layers.py           each include against the layers: prints every
                                            offending include as file:line -> target and exits 1
                                            when there is one, 0 when there is none
    python3 tools/check_layers.py --counts  the number of includes from each folder to each
                                            other folder (lines "from -> to: n"), offending
                                            ones marked; exits 0

A file's folder is the first folder under src/ (kit/tty and kit/qt belong to kit). An include
is looked for beside the including file first, then under src/; a target found in neither
place (a system header written with quotes) is reported as unresolved.
Python 3 standard library only.
"""
import os
import re
import sys

# The layers, from the bottom up: each folder and the folders it may include (its own is
# always allowed).
LAYERS = {
    'runtime': (),
    'serial': ('runtime',),
    'kit': ('runtime',),
    'core': ('runtime', 'kit'),
    'crystal': ('runtime', 'core'),
    'control': ('runtime', 'serial', 'core'),
    'measure': ('runtime', 'kit', 'core', 'crystal', 'control'),
    'shell': ('runtime', 'serial', 'kit', 'core', 'crystal', 'control', 'measure'),
    'app': ('runtime', 'kit', 'core', 'shell'),
}

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
SRC = os.path.join(ROOT, 'src')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def folder_of(path):
    """The first folder under src/ of a path in src/."""
    return os.path.relpath(path, SRC).split(os.sep)[0]


def sources():
    for top, dirs, files in os.walk(SRC):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SUFFIXES):
                yield os.path.join(top, name)


def resolved(including, target):
    for base in (os.path.dirname(including), SRC):
        path = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(path):
            return path
    return None


def includes():
    """(file, line number, target text, target folder or None) of every quoted include."""
    for path in sources():
        with open(path, encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolved(path, match.group(1))
                inside = target is not None and target.startswith(SRC + os.sep)
                yield path, number, match.group(1), folder_of(target) if inside else None


def allowed(source, target):
    return source == target or target in LAYERS.get(source, ())


def check():
    bad = 0
    unknown = sorted({folder_of(p) for p in sources()} - set(LAYERS))
    for folder in unknown:
        print('src/%s: a folder the layer table does not name' % folder)
        bad += 1
    for path, number, text, target in includes():
        where = '%s:%d' % (os.path.relpath(path, ROOT), number)
        if target is None:
            print('%s -> %s (unresolved)' % (where, text))
            bad += 1
        elif not allowed(folder_of(path), target):
            print('%s -> %s' % (where, text))
            bad += 1
    if bad:
        print('%d includes against the layers' % bad, file=sys.stderr)
    return 1 if bad else 0


def counts():
    table = {}
    for path, _, _, target in includes():
        key = (folder_of(path), target or '(unresolved)')
        table[key] = table.get(key, 0) + 1
    order = list(LAYERS)

    def rank(name):
        return order.index(name) if name in order else len(order)

    for (source, target), n in sorted(table.items(),
                                      key=lambda item: (rank(item[0][0]), rank(item[0][1]))):
        mark = '' if allowed(source, target) else '   against the layers'
        print('%s -> %s: %d%s' % (source, target, n, mark))
    return 0


def main(argv):
    if argv == ['--counts']:
        return counts()
    if argv:
        print(__doc__, file=sys.stderr)
        return 2
    return check()


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
