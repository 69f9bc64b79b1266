#!/usr/bin/env python3
"""Checks that the folders of src/ form layers, that every program-wide record has its reset,
and that the simulator keeps to itself. Five things are checked:

- every #include of a source or header in src/ (the two programs' sources in src/app too),
  written with quotes or angle brackets, that names a file under src/: a folder uses only itself
  and the folders that the table below lets it use;
- every namespace a file opens: a folder's files open only the folder's own namespace (and
  anonymous ones), so that no forward declaration reaches into another layer;
- every record, a variable that is not const at namespace scope (an inline one in a header, a
  static or anonymous-namespace one in a source) or a static one inside a function: it is reset
  by a routine reached from its folder's reset entry, or it is a listed exception (EXCEPTIONS);
- every #include of sim/: none reaches into src/, by its path or by a name starting with src/ or
  with a folder of src/;
- with --libraries DIR: the symbols each folder's library (libdravix_FOLDER.a in DIR) leaves
  undefined, read with nm: a library may only call into the namespaces of the folders it uses.

    python3 tools/check_layers.py                    sources: prints every offence as
                                                     file:line -> what and exits 1 when there
                                                     is one, 0 when there is none
    python3 tools/check_layers.py --libraries DIR [--nm NM]
                                                     the same, and the libraries' symbols
    python3 tools/check_layers.py --counts           the number of includes from each folder to
                                                     each other folder (lines "from -> to: n"),
                                                     offending ones marked; exits 0
    --root DIR                                       checks the tree under DIR (its src/ and sim/)
                                                     instead of this repository

A file's folder is the first folder under src/ (kit/tty and kit/qt belong to kit). A quoted
include is looked for beside the including file first, then under src/; one in angle brackets
under src/ only. A quoted include found in neither place (a system header written with quotes)
is reported as unresolved; an angle-bracket include that is not under src/ is a system header.
Python 3 standard library only.
"""
import argparse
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
SIM = os.path.join(ROOT, 'sim')


def use_root(root):
    """Checks the tree under `root` instead of this repository."""
    global ROOT, SRC, SIM
    ROOT = os.path.normpath(os.path.abspath(root))
    SRC = os.path.join(ROOT, 'src')
    SIM = os.path.join(ROOT, 'sim')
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


def sim_sources():
    for top, dirs, files in os.walk(SIM):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SUFFIXES):
                yield os.path.join(top, name)


def sim_offences():
    """Includes of the simulator that reach into src/: by a path that leads there, or by a name
    that starts with src/ or with one of src/'s folders."""
    for path in sim_sources():
        with open(path, encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(2)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), target))
                first = target.replace('\\', '/').split('/')[0]
                if (beside.startswith(SRC + os.sep) or first == 'src' or
                        ('/' in target and first in LAYERS)):
                    yield '%s:%d -> %s (the simulator uses no code of the program)' % (
                        os.path.relpath(path, ROOT), number, target)


# Program-wide records: every variable that is not const at namespace scope in src/ (inline ones
# in headers, file-scope ones in anonymous namespaces or static), and every static variable inside
# a function, is a record. Each folder has one reset entry, reset_FOLDER_records() in
# FOLDER/records_reset.cpp; a record is reset when a routine reached from that entry (the entry
# itself, and the reset_... routines of the folder it calls, and so on) assigns it (NAME = ...)
# or calls on it (NAME.clear(), NAME[...] = ...). The rest are the exceptions below, each with
# its reason, keyed by file and name.
EXCEPTIONS = {
    ('runtime/clock.cpp', 'clock'):
        'the clock hook: installed once at start-up (by tests, a fixed clock), empty = system time',
    ('serial/serial_port.cpp', 'ports'):
        'open port handles: a port is closed by its own close call, never by forgetting it',
    ('serial/serial_port.cpp', 'termination'):
        'bytes a signal handler writes to the port; set before the handlers are installed',
    ('kit/kit.cpp', 'current'):
        'the backend: chosen once by the program\'s main (a test installs its own)',
    ('kit/kit.cpp', 'terminal'):
        'the fallback backend, made only when no main chose one (a test that installs none)',
    ('crystal/lsq.cpp', 'WORK'):
        'working storage of LSQ, rebuilt by every refinement, meaning nothing between commands',
    ('crystal/constrained_refinement.cpp', 'CLSQ_BLOCK'):
        'working storage of CLSQ, rebuilt by every refinement, meaning nothing between commands',
}

# Folders with no records of their own and no reset entry.
NO_ENTRY = ('app',)

DECLARED_CONST = re.compile(r'\b(const|constexpr)\b')
RESET_CALL = re.compile(r'\b(reset_\w+)\s*\(')
STATIC_LOCAL = re.compile(r'(?:^|[;{}])\s*(?:static|thread_local)\b\s+(?:thread_local\s+)?'
                          r'([^;{}]*(?:\{[^;{}]*\})?[^;{}]*);')
LITERAL_OR_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'
                                r'(?<!\w)\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#(?:\\\n|[^\n])*',
                                re.S | re.M)


def blank(match):
    text = match.group(0)
    if text[0] in '"\'':
        return text[0] + ' ' * (len(text) - 2) + text[-1]
    return re.sub(r'[^\n]', ' ', text)


def blanked(text):
    """The text with comments, string and character literals and preprocessor lines blanked,
    line breaks kept, so that offsets still give line numbers."""
    return LITERAL_OR_COMMENT.sub(blank, text)


def matching_brace(text, i):
    """The offset just past the brace that closes the one at `i`."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == '{':
            depth += 1
        elif text[j] == '}':
            depth -= 1
            if depth == 0:
                return j + 1
    return len(text)


def without_template_arguments(text):
    out, depth = [], 0
    for c in text:
        if c == '<':
            depth += 1
        elif c == '>' and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return ''.join(out)


def is_function_head(head):
    """Whether a '{' after `head` opens a function's body (not an initializer or a type)."""
    flat = without_template_arguments(re.sub(r'\{\}', '', head))
    if re.search(r'\boperator\b', flat):
        return True
    if re.search(r'(?<![=!<>])=(?!=)', flat):
        return False
    if re.match(r'\s*(class|struct|union|enum)\b', flat) and '(' not in flat:
        return False
    return bool(re.search(r'\)[\s\w&:]*(->[^{]*)?$', flat) or re.search(r'\)\s*:', flat))


def declared_name(statement):
    """The name a namespace-scope statement declares as a variable that is not const, or None."""
    flat = without_template_arguments(statement).strip()
    first = re.match(r'\w+', flat)
    if first is None or first.group(0) in ('typedef', 'using', 'static_assert', 'friend',
                                            'extern', 'namespace', 'template', 'return'):
        return None
    if re.match(r'(class|struct|union|enum)\b', flat):
        flat = flat[flat.rfind('}') + 1:] if '}' in flat else ''
    head = re.split(r'(?<![=!<>])=(?!=)', flat)[0]
    head = re.sub(r'\{\}\s*$', '', head)
    if DECLARED_CONST.search(head):
        return None
    if '(' in head and not re.search(r'\(\s*[*&]', head):
        return None
    head = re.sub(r'\[[^\]]*\]', '', head)
    head = re.sub(r'\([^)]*\)\s*$', '', head)
    names = re.findall(r'[A-Za-z_]\w*', head)
    if len(names) < 2:
        return None
    return names[-1]


def scan_declarations(text):
    """Yields ('record', offset, name) for every record and ('function', name, body) for every
    function defined at namespace scope of the blanked `text`."""
    i, start, n = 0, 0, len(text)
    depth = 0
    while i < n:
        c = text[i]
        if c == ';':
            name = declared_name(text[start:i])
            if name:
                yield 'record', start + len(text[start:i]) - len(text[start:i].lstrip()), name
            i += 1
            start = i
        elif c == '{':
            head = text[start:i]
            if re.match(r'\s*((inline\s+)?namespace\b[^=]*|extern\s*"\s*"\s*)$', head):
                depth += 1
                i += 1
                start = i
                continue
            end = matching_brace(text, i)
            if is_function_head(head):
                name = re.findall(r'([A-Za-z_~]\w*)\s*\(',
                                  without_template_arguments(re.sub(r'\{\}', '', head)))
                body = text[i:end]
                yield 'function', name[0] if name else '', body
                for match in STATIC_LOCAL.finditer(body):
                    local = declared_name('static ' + match.group(1))
                    if local:
                        yield 'record', i + match.start(1), local
                start = end
            else:
                text = text[:i] + '{}' + ' ' * (end - i - 2) + text[end:]
            i = end
        elif c == '}':
            depth -= 1
            i += 1
            start = i
        else:
            i += 1


def records_and_resets(folder):
    """The records of a folder as (file, line, name), and its routines reset_... by name."""
    records, resets = [], {}
    for path in sources():
        if folder_of(path) != folder:
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            text = blanked(f.read())
        for kind, a, b in scan_declarations(text):
            if kind == 'record':
                records.append((path, text.count('\n', 0, a) + 1, b))
            elif a.startswith('reset_'):
                resets[a] = resets.get(a, '') + b
    return records, resets


def reached_bodies(entry, resets):
    seen, todo, bodies = set(), [entry], []
    while todo:
        name = todo.pop()
        if name in seen or name not in resets:
            continue
        seen.add(name)
        bodies.append(resets[name])
        todo += RESET_CALL.findall(resets[name])
    return '\n'.join(bodies)


def resets_record(bodies, name):
    return re.search(r'\b%s\s*(=(?!=)|\.|\[|->)' % re.escape(name), bodies) is not None


def record_offences():
    folders = sorted({folder_of(p) for p in sources()} & set(LAYERS), key=list(LAYERS).index)
    for folder in folders:
        records, resets = records_and_resets(folder)
        entry = 'reset_%s_records' % folder
        if folder not in NO_ENTRY and entry not in resets:
            yield 'src/%s: no reset entry %s::%s()' % (folder, folder, entry)
        bodies = reached_bodies(entry, resets)
        for path, line, name in records:
            relative = os.path.relpath(path, SRC).replace(os.sep, '/')
            if (relative, name) in EXCEPTIONS or resets_record(bodies, name):
                continue
            yield '%s:%d -> record %s is not reset from %s::%s()' % (
                os.path.relpath(path, ROOT), line, name, folder, entry)


def check(directory=None, nm='nm'):
    offences = []
    unknown = sorted({folder_of(p) for p in sources()} - set(LAYERS))
    offences += ['src/%s: a folder the layer table does not name' % f for f in unknown]
    offences += list(include_offences())
    offences += list(namespace_offences())
    offences += list(record_offences())
    offences += list(sim_offences())
    if directory is not None:
        offences += list(library_offences(directory, nm))
    for offence in offences:
        print(offence)
    if offences:
        print('%d offences against the layers and the records\' resets' % len(offences),
              file=sys.stderr)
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
    parser = argparse.ArgumentParser(usage=__doc__, add_help=False)
    parser.add_argument('--root')
    parser.add_argument('--counts', action='store_true')
    parser.add_argument('--libraries')
    parser.add_argument('--nm', default='nm')
    try:
        args = parser.parse_args(argv)
    except SystemExit:
        return 2
    if args.root:
        use_root(args.root)
    if not os.path.isdir(SRC):
        print('%s: no such folder' % SRC, file=sys.stderr)
        return 2
    if args.counts:
        return counts()
    return check(args.libraries, args.nm)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
