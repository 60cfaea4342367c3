#!/usr/bin/env python3
"""Holds the source tree to the include rule of netcalc's layers (docs/development.md):

- writers (calc/report, calc/results) include neither a reader (calc/input) nor an engine
  (calc/precise, calc/solve, calc/analysis);
- engines include no reader and no writer;
- only the driver (calc/driver) includes a reader, and only calc/main.cc includes the driver:
  the driver alone knows all;
- the folders below them all (calc/network, calc/model, calc/host) include none of those;
- netcalc (calc/) and netin (entry/) include nothing of each other or of netimport
  (import/), which builds on netin's data file writer: netcalc meets the others through the
  data file alone.

Every folder of calc/ must have its role below, and every include of the project's own
headers must name its path from the root ("calc/model/fatal.h"), so that no include goes round
the rule.

Usage: check_includes.py SOURCE_DIR   checks the tree; each break on a line of its own
       check_includes.py --self-test  checks the checker on small trees of its own
"""
import os
import re
import sys
import tempfile

ROLES = {
    'driver': 'driver',
    'report': 'writer',
    'results': 'writer',
    'precise': 'engine',
    'solve': 'engine',
    'analysis': 'engine',
    'input': 'reader',
    'network': 'base',
    'model': 'base',
    'host': 'base',
}

# The roles that each role may include besides the base folders and its own.
MAY_INCLUDE = {
    'driver': {'writer', 'engine', 'reader'},
    'writer': set(),
    'engine': set(),
    'reader': set(),
    'base': set(),
}

NAMES = {'writer': 'a writer', 'engine': 'an engine', 'reader': 'a reader',
         'base': 'a folder below the others'}

# Breaks being mended, one (file, folder included) on a line of its own: remove the line when
# the file no longer includes that folder (the check says so).
KNOWN_BREAKS = [
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
SOURCE = re.compile(r'\.(cc|h)$')
PROGRAMS = ('calc', 'entry', 'import')


def folder_of(path):
    """'calc/report' for calc/report/report.cc, 'calc' for calc/main.cc, 'entry' for entry/..."""
    parts = path.split('/')
    if parts[0] == 'calc':
        return '/'.join(parts[:2]) if len(parts) > 2 else 'calc'
    return parts[0]


def role_of(folder):
    """The role of a folder of calc/ ('main' for calc/ itself), or None when it has none."""
    if folder == 'calc':
        return 'main'
    return ROLES.get(folder.split('/', 1)[1]) if folder.startswith('calc/') else None


def allowed(source, target):
    """Why source (a folder) may not include target (a folder), or None when it may."""
    program, target_program = source.split('/')[0], target.split('/')[0]
    if program != target_program:
        if program == 'import' and target_program == 'entry':
            return None  # netin's data file writer and its text forms
        return 'the programs share no code'
    if program != 'calc' or source == target:
        return None
    role, target_role = role_of(source), role_of(target)
    if target_role is None:
        return None  # the folder itself is complained of
    if target_role == 'driver':
        return None if role in ('main', 'driver') else 'only calc/main.cc includes the driver'
    if role == 'main' or target_role == 'base' or target_role == role:
        return None
    if target_role in MAY_INCLUDE[role]:
        return None
    return '%s includes no %s' % (NAMES[role], target_role)


def breaks(root, known=None):
    """Every break of the rule in the tree at root, as lines of text, sorted; known: the
    breaks being mended (KNOWN_BREAKS unless given)."""
    known = KNOWN_BREAKS if known is None else known
    found, known_seen = [], set()
    for program in PROGRAMS:
        for directory, _, names in os.walk(os.path.join(root, program)):
            for name in names:
                if not SOURCE.search(name):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')
                source = folder_of(path)
                if program == 'calc' and source != 'calc' and role_of(source) is None:
                    found.append('%s: the folder %s has no role in check_includes.py' %
                                 (path, source))
                    continue
                with open(os.path.join(directory, name), encoding='utf-8') as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    header = match.group(1)
                    line = text.count('\n', 0, match.start()) + 1
                    if not header.startswith(tuple(p + '/' for p in PROGRAMS)):
                        if program == 'calc':
                            found.append('%s:%d: "%s": name the header by its path from the '
                                         'root' % (path, line, header))
                        continue
                    target = folder_of(header)
                    why = allowed(source, target)
                    if why is None:
                        continue
                    if (path, target) in known:
                        known_seen.add((path, target))
                        continue
                    found.append('%s:%d: "%s": %s' % (path, line, header, why))
    for path, target in known:
        if (path, target) not in known_seen:
            found.append('%s no longer includes %s: remove it from KNOWN_BREAKS' % (path, target))
    return sorted(found)


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)


def self_test():
    """Each case: one file added to a tree that keeps the rule (with one known break of its
    own), and the break expected (a part of its line), or None."""
    known = [('calc/report/export_file.cc', 'calc/input')]
    keeping = {
        'calc/main.cc': '#include "calc/driver/run_driver.h"\n#include "calc/host/console.h"\n',
        'calc/driver/run_driver.cc': '#include "calc/input/reader.h"\n'
                                     '#include "calc/precise/steady_state.h"\n'
                                     '#include "calc/report/report.h"\n',
        'calc/report/report.cc': '#include "calc/results/results.h"\n'
                                 '#include "calc/model/fatal.h"\n',
        'calc/report/export_file.cc': '#include "calc/input/reader.h"\n',
        'calc/precise/steady_state.cc': '#include "calc/solve/loss_law.h"\n'
                                        '#include "calc/network/pipe_network.h"\n',
        'calc/input/reader.cc': '#include "calc/network/pipe_network.h"\n',
        'import/run.cc': '#include "entry/writer/data_file_writer.h"\n',
        'calc/results/notes.txt': '#include "calc/input/reader.h"\n',
    }
    cases = [
        ('calc/results/results.h', '#include "calc/precise/steady_state_check.h"\n',
         'a writer includes no engine'),
        ('calc/results/results.cc', '#include "calc/solve/design_rules.h"\n',
         'a writer includes no engine'),
        ('calc/results/large_results.h', '#include  "calc/input/reader.h"\n',
         'a writer includes no reader'),
        ('calc/report/report.cc', '  # include "calc/analysis/graph_analysis.h"\n',
         'a writer includes no engine'),
        ('calc/precise/large_calculation.h', '#include "calc/input/reader.h"\n',
         'an engine includes no reader'),
        ('calc/solve/refinement.cc', '#include "calc/results/results.h"\n',
         'an engine includes no writer'),
        ('calc/input/reader.cc', '#include "calc/solve/loss_law.h"\n',
         'a reader includes no engine'),
        ('calc/model/fatal.cc', '#include "calc/input/reader.h"\n', 'a folder below the others includes no reader'),
        ('calc/results/json_output.cc', '#include "calc/driver/options.h"\n',
         'only calc/main.cc includes the driver'),
        ('calc/results/json_output.cc', '#include "../input/reader.h"\n',
         'name the header by its path from the root'),
        ('calc/outages/outages.cc', '#include "calc/model/fatal.h"\n',
         'the folder calc/outages has no role'),
        ('entry/screens/screen.cc', '#include "calc/model/fatal.h"\n',
         'the programs share no code'),
        ('calc/report/export_file.cc', '#include "calc/host/files.h"\n',
         'export_file.cc no longer includes calc/input'),
        ('calc/driver/real_phases.cc', '#include "calc/analysis/graph_analysis.h"\n', None),
        ('calc/precise/model_steady_state.h', '#include "calc/model/steady_state_check.h"\n',
         None),
        ('calc/results/large_results.h', '#include "calc/network/network_file.h"\n', None),
        ('import/layers.cc', '#include "import/snapping.h"\n#include <gdal.h>\n', None),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, 'keeping')
        write_tree(base, keeping)
        if breaks(base, known):
            print('self-test: the tree that keeps the rule breaks it: %s' % breaks(base, known))
            failures += 1
        for k, (path, text, expected) in enumerate(cases):
            root = os.path.join(work, 'case%d' % k)
            files = dict(keeping)
            files[path] = text
            write_tree(root, files)
            found = breaks(root, known)
            if expected is None:
                ok = not found
            else:
                ok = len(found) == 1 and expected in found[0] and found[0].startswith(path)
            if not ok:
                print('self-test: %s with %r: expected %r, found %r' %
                      (path, text.strip(), expected, found))
                failures += 1
    print('self-test: %d cases, %d failed' % (len(cases), failures))
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = breaks(sys.argv[1])
    for line in found:
        print(line)
    print('include rule: %s' % ('%d breaks' % len(found) if found else 'kept'))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
