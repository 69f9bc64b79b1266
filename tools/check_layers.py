#!/usr/bin/env python3
"""Checks that the folders of src/ form layers: a folder uses only itself and the folders that
the table below lets it use. Three things are checked:

- every #include of a source or header in src/ (the two programs' sources in src/app too),
  written with quotes or angle brackets, that names a file under src/;
- every namespace a file opens: a folder's files open only the folder's own namespace (and
  anonymous ones), so that no forward declaration reaches into another layer;
- with --libraries DIR: the symbols each folder's library (libdravix_FOLDER.a in DIR) leaves
  undefined, read with nm: a library may only call into the namespaces of the folders it uses.

    python3 tools/check_layers.py                    includes and namespaces: prints every
                                                     offence as file:line -> what and exits 1
                                                     when there is one, 0 when there is none
    python3 tools/check_layers.py --libraries DIR [--nm NM]
                                                     the same, and the libraries' symbols
    python3 tools/check_layers.py --counts           the number of includes from each folder to
                                                     each other folder (lines "from -> to: n"),
                                                     offending ones marked; exits 0

A file's folder is the first folder under src/ (kit/tty and kit/qt belong to kit). A quoted
include is looked for beside the including file first, then under src/; one in angle brackets
under src/ only. A quoted include found in neither place (a system header written with quotes)
is reported as unresolved; an angle-bracket include that is not under src/ is a system header.
Python 3 standard library only.
"""
import os
import re
import subprocess
import sys

# The layers, from the bottom up: each folder and the folders it may use (its own is always
# allowed).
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

# The libraries of the folders, by the name the build gives them; the window's backend is kit's.
LIBRARIES = {
    'dravix_runtime': 'runtime',
    'dravix_serial': 'serial',
    'dravix_kit': 'kit',
    'dravix_qt': 'kit',
    'dravix_core': 'core',
    'dravix_crystal': 'crystal',
    'dravix_control': 'control',
    'dravix_measure': 'measure',
    'dravix_shell': 'shell',
}

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
SRC = os.path.join(ROOT, 'src')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
NAMESPACE = re.compile(r'^\s*namespace\s+([A-Za-z_]\w*)')
SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')
# What nm -C puts before the name of a symbol that is not a function or an object.
SYMBOL_PREFIXES = ('vtable for ', 'typeinfo for ', 'typeinfo name for ', 'guard variable for ',
                   'construction vtable for ', 'VTT for ', 'non-virtual thunk to ')


def folder_of(path):
    """The first folder under src/ of a path in src/."""
    return os.path.relpath(path, SRC).split(os.sep)[0]


def sources():
    for top, dirs, files in os.walk(SRC):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SUFFIXES):
                yield os.path.join(top, name)


def resolved(including, target, quoted):
    bases = (os.path.dirname(including), SRC) if quoted else (SRC,)
    for base in bases:
        path = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(path):
            return path
    return None


def includes():
    """(file, line number, target text, target folder or None) of every include of a file under
    src/, and of every quoted include that resolves nowhere."""
    for path in sources():
        with open(path, encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted = match.group(1) == '"'
                target = resolved(path, match.group(2), quoted)
                inside = target is not None and target.startswith(SRC + os.sep)
                if inside or quoted:
                    yield path, number, match.group(2), folder_of(target) if inside else None


def allowed(source, target):
    return source == target or target in LAYERS.get(source, ())


def include_offences():
    for path, number, text, target in includes():
        where = '%s:%d' % (os.path.relpath(path, ROOT), number)
        if target is None:
            yield '%s -> %s (unresolved)' % (where, text)
        elif not allowed(folder_of(path), target):
            yield '%s -> %s' % (where, text)


def namespace_offences():
    for path in sources():
        folder = folder_of(path)
        with open(path, encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = NAMESPACE.match(line)
                if match and match.group(1) != folder and match.group(1) in LAYERS:
                    yield '%s:%d -> namespace %s' % (os.path.relpath(path, ROOT), number,
                                                     match.group(1))


def namespace_of(symbol):
    """The program namespace a demangled symbol belongs to, or None."""
    for prefix in SYMBOL_PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    match = re.match(r'([A-Za-z_]\w*)::', symbol)
    return match.group(1) if match and match.group(1) in LAYERS else None


def library_offences(directory, nm):
    for library, folder in sorted(LIBRARIES.items()):
        path = os.path.join(directory, 'lib%s.a' % library)
        if not os.path.isfile(path):
            continue
        listing = subprocess.run([nm, '-C', '--undefined-only', path], capture_output=True,
                                 text=True, check=True).stdout
        seen = set()
        for line in listing.splitlines():
            symbol = line.strip()
            if symbol.startswith('U '):
                symbol = symbol[2:]
            target = namespace_of(symbol)
            if target and not allowed(folder, target) and symbol not in seen:
                seen.add(symbol)
                yield 'lib%s.a -> %s' % (library, symbol)


def check(directory=None, nm='nm'):
    offences = []
    unknown = sorted({folder_of(p) for p in sources()} - set(LAYERS))
    offences += ['src/%s: a folder the layer table does not name' % f for f in unknown]
    offences += list(include_offences())
    offences += list(namespace_offences())
    if directory is not None:
        offences += list(library_offences(directory, nm))
    for offence in offences:
        print(offence)
    if offences:
        print('%d uses against the layers' % len(offences), file=sys.stderr)
    return 1 if offences else 0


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
    if not argv:
        return check()
    if argv[0] == '--libraries' and len(argv) in (2, 4) and (len(argv) == 2 or
                                                            argv[2] == '--nm'):
        return check(argv[1], argv[3] if len(argv) == 4 else 'nm')
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
