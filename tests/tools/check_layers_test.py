#!/usr/bin/env python3
"""The layer check on a copy of the repository's src/ and sim/: the copy passes as it is, and
each planted offence (an include that reaches up, a record with no reset, the simulator using
the program's code) makes it fail and names the planted line."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CHECK = os.path.join(ROOT, 'tools', 'check_layers.py')
TIMEOUT_S = 60

# Each case: what is planted, as (file relative to the copy, text appended to it or the whole
# new file), and what the check must report.
FAILING = [
    ('upward include', 'src/core/planted.cpp', '#include "shell/main_program.h"\n',
     'src/core/planted.cpp:1 -> shell/main_program.h'),
    ('record without a reset in a header', 'src/crystal/planted.h',
     '#pragma once\nnamespace crystal {\ninline int planted_count = 0;\n}\n',
     'record planted_count is not reset from crystal::reset_crystal_records()'),
    ('file-scope record without a reset', 'src/measure/planted.cpp',
     'namespace measure {\nstatic double planted_sum;\n}\n',
     'record planted_sum is not reset from measure::reset_measure_records()'),
    ('static record inside a routine', 'src/runtime/planted.cpp',
     'namespace runtime {\nint planted() {\n    static int calls = 0;\n    return ++calls;\n}\n}\n',
     'record calls is not reset from runtime::reset_runtime_records()'),
    ('simulator including src/', 'sim/planted.cpp', '#include "src/core/vectors.h"\n',
     'sim/planted.cpp:1 -> src/core/vectors.h'),
    ('simulator including a folder of src/', 'sim/planted.cpp', '#include "core/vectors.h"\n',
     'sim/planted.cpp:1 -> core/vectors.h'),
    ('simulator including src/ by a relative path', 'sim/planted.cpp',
     '#include "../src/core/vectors.h"\n', 'sim/planted.cpp:1 -> ../src/core/vectors.h'),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True,
                          timeout=TIMEOUT_S)


class CheckLayersTest(unittest.TestCase):

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix='dravix-layers-')
        for folder in ('src', 'sim'):
            shutil.copytree(os.path.join(ROOT, folder), os.path.join(self.tree, folder))

    def tearDown(self):
        shutil.rmtree(self.tree, ignore_errors=True)

    def plant(self, name, text):
        with open(os.path.join(self.tree, name), 'a', encoding='utf-8') as f:
            f.write(text)

    def test_clean_tree_passes(self):
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, '')

    def test_planted_offence_fails(self):
        for what, name, text, reported in FAILING:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                self.plant(name, text)
                result = run_check(self.tree)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(reported, result.stdout)

    def test_record_reset_from_its_entry_passes(self):
        self.plant('src/crystal/planted.h', '#pragma once\nnamespace crystal {\n'
                   'inline int planted_count = 0;\n'
                   'inline void reset_planted_count() {\n    planted_count = 0;\n}\n}\n')
        entry = os.path.join(self.tree, 'src', 'crystal', 'records_reset.cpp')
        with open(entry, encoding='utf-8') as f:
            text = f.read()
        with open(entry, 'w', encoding='utf-8') as f:
            f.write(text.replace('void reset_crystal_records() {\n',
                                 'void reset_crystal_records() {\n    reset_planted_count();\n'))
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_listed_exception_is_not_reported(self):
        # The clock hook is one: the planted record beside it is not.
        self.plant('src/runtime/clock.cpp', 'namespace runtime {\nint planted_ticks;\n}\n')
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 1)
        self.assertIn('record planted_ticks', result.stdout)
        self.assertNotIn('record clock ', result.stdout)


if __name__ == '__main__':
    unittest.main()
