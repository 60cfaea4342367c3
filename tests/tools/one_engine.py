#!/usr/bin/env python3
"""--precise and --large are one design engine: on a network within the model's capacities
they give the same sizes, flows, pressures and metal (the JSON results, whose sections and
nodes are in file order for both), the same lowest pressure, and the same status. (Which of
two nodes at the same lowest pressure is named is the results' choice, each in its own
numbering. A consumer or supply point at a node that no section names is refused by the
model's graph analysis, which --large reads past: such files are counted apart.)

Networks: the benchmark networks of the generator (when given), the designs of tests/data
whose secondary supply points' limits bind (FIXTURES) and COUNT random designs of
cross_check.py (the ones it gives with a minimum pressure above 0).

Usage: one_engine.py NETCALC [GENERATE_NETWORK [COUNT [SEED]]]
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cross_check  # noqa: E402  (its random test networks)

# The graph analysis's refusal of a consumer or supply point at a node of no section.
NOT_FOUND = 'Не найден'
# Designs on which the size-free initial flows once did not settle under --large, while
# --precise started from the exact method's initial sizes.
FIXTURES = ('limit_binds_quarter.dat', 'limit_binds_grid.dat')
DATA = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'tests', 'data')
BENCH = ('grid100', 'grid400', 'grid20x20', 'grid1798', 'six1798-1', 'six1798-2', 'six1798-3',
         'tree1798')


def results(netcalc, option, text, work):
    """Status and the compared parts of the JSON results (None without them)."""
    folder = tempfile.mkdtemp(dir=work)
    path = os.path.join(folder, 'net.dat')
    open(path, 'wb').write(text)
    run = subprocess.run([netcalc, '--quiet', '--json', option, path], capture_output=True,
                         timeout=600)
    name = os.path.join(folder, 'net.json')
    if not os.path.exists(name):
        return run.returncode, run.stderr.decode('utf-8', 'replace')
    d = json.load(open(name))
    shutil.rmtree(folder)
    sections = [(s['index'], s['start'], s['end'], s['pipe']['number'], s['flow_m3h'],
                 s['pressure_from'], s['pressure_to']) for s in d['sections']]
    nodes = [(n['node'], n['pressure']) for n in d['nodes']]
    lowest = (d['lowest']['pressure'], d['lowest']['target'])
    return run.returncode, (sections, nodes, d['metal'], lowest)


def is_design(text):
    return float(text.replace(b'\r', b'').split(b'\n')[7].split()[5]) != 0


def main():
    netcalc = sys.argv[1]
    generate = sys.argv[2] if len(sys.argv) > 2 else None
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 28)
    work = tempfile.mkdtemp(prefix='one-engine-')
    networks = []
    if generate:
        for name in BENCH:
            path = os.path.join(work, name + '.dat')
            subprocess.run([generate, name, 'design', path], check=True)
            networks.append((name, open(path, 'rb').read()))
    for name in FIXTURES:
        networks.append((name, open(os.path.join(DATA, name), 'rb').read()))
    while len(networks) < count + len(FIXTURES) + (len(BENCH) if generate else 0):
        text = cross_check.data_file(rng)
        if text is not None and is_design(text):
            networks.append(('random %d' % len(networks), text))
    failures = same = designed = apart = 0
    for name, text in networks:
        precise = results(netcalc, '--precise', text, work)
        large = results(netcalc, '--large', text, work)
        if precise != large and isinstance(precise[1], str) and NOT_FOUND in precise[1]:
            apart += 1
            continue
        if precise != large:
            failures += 1
            print('%s: --precise and --large differ (status %d, %d)' % (name, precise[0],
                                                                        large[0]))
            open(os.path.join(work, 'differs-%d.dat' % failures), 'wb').write(text)
            continue
        same += 1
        designed += precise[0] == 0
    print('one_engine: %d networks, %d the same (%d designed), %d refused by the model alone, '
          '%d differ%s' % (
              len(networks), same, designed, apart, failures,
        '; files in ' + work if failures else ''))
    if not failures:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
