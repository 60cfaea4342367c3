#!/usr/bin/env python3
"""Designs of the bundled examples and of generated networks, by the loop balancing and by
--precise: passes, metal, time and true lowest pressure (netcalc --verify of the exported
copy) of each, and whether the --precise design meets 0.98 x its minimum in the true steady
state, checked twice: by --verify and by the independent loop-flow solve of
tests/tools/precise_check.py on its sizes.

Usage: bench/precise_designs.py NETCALC GENERATE_NETWORK [NAME ...]
  NAME: quarter, tree, medium (the examples; tree is a check) or a generator name (grid100, grid400,
  grid1798, grid20x20, six1798-SEED, town1000); default: all of those with six1798-1..3.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'tools'))

import precise_check  # noqa: E402  (re-executes Debian's python3 when SciPy is hidden)
import reference_netcalc as ref  # noqa: E402

EXAMPLES = ('quarter', 'tree', 'medium')
DEFAULT = ('quarter', 'medium', 'grid100', 'grid400', 'grid1798', 'grid20x20', 'six1798-1', 'six1798-2',
                      'six1798-3', 'town1000')


def run(netcalc, options, data, work):
    """Status, seconds, console text, report metal (t) and export path of one run."""
    done, seconds, report, export = precise_check.run_in_folder(netcalc, options, data, work,
                                                                timeout=3600)
    console = done.stderr.decode('utf-8', 'replace').replace('\r', '\n')
    metal = precise_check.metal(open(report, 'rb').read())
    passes = re.findall(r'Уточнение диаметров (\d+)', console)
    return (done.returncode, seconds, console, metal, int(passes[-1]) if passes else 0,
            export if os.path.exists(export) else None)


def verify(netcalc, export, work):
    """(lowest, target, warning) from netcalc --verify of an exported copy."""
    here = tempfile.mkdtemp(dir=work)
    shutil.copy(export, os.path.join(here, 'x.dat'))
    done = subprocess.run([netcalc, '-q', '--verify', 'x.dat'], cwd=here, capture_output=True,
                          start_new_session=True, timeout=3600)
    text = done.stderr.decode('utf-8', 'replace')
    m = re.search(r'Наименьшее давление (\S+) в точке \d+, требуется (\S+)', text)
    return float(m.group(1)), float(m.group(2)), 'ВНИМАНИЕ' in text


def independent(export):
    """(lowest, target) of the exported sizes in the independent steady state."""
    net = ref.read(export)
    _, pressure, _ = precise_check.solve_loops(net, [net.given[i] for i in range(2, net.last + 1)])
    squared = net.kind == 1 or net.variant == 3
    unit = 1e-4 if squared else 1.0  # kgf/cm2 as --verify shows them
    return (unit * precise_check.user(min(pressure.values()), squared),
            unit * precise_check.user(ref.f32(0.98 * net.pmin), squared))


def main():
    netcalc, generator = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or DEFAULT
    work = tempfile.mkdtemp(prefix='precise-designs-')
    print('%-11s %6s %6s %9s %9s %6s %6s %9s %9s %9s %9s %s' % (
        'network', 'passes', '', 'metal t', '', 'time s', '', 'lowest', '', '', 'target',
        'precise'))
    print('%-11s %6s %6s %9s %9s %6s %6s %9s %9s %9s %9s %s' % (
        '', 'exact', 'prec.', 'exact', 'precise', 'exact', 'prec.', 'exact', 'precise',
        'scipy', '', 'meets'))
    failed = False
    for name in names:
        if name in EXAMPLES:
            data = os.path.join(ROOT, 'examples', name + '.dat')
        else:
            data = os.path.join(work, name + '.dat')
            subprocess.run([generator, name, 'design', data], check=True)
        if ref.read(data).pmin == 0:
            print('%-11s a check: nothing to design' % name)
            continue
        exact = run(netcalc, [], data, work)
        precise = run(netcalc, ['--precise'], data, work)
        if precise[0] != 0 or precise[5] is None:
            print('%-11s --precise: status %d, no export' % (name, precise[0]))
            failed = True
            continue
        exact_lowest = verify(netcalc, exact[5], work)[0]
        lowest, target, warned = verify(netcalc, precise[5], work)
        scipy_lowest, scipy_target = independent(precise[5])
        meets = (lowest >= target and not warned and
                 scipy_lowest >= scipy_target - 1e-9 * abs(scipy_target))
        failed |= not meets
        print('%-11s %6d %6d %9.2f %9.2f %6.2f %6.2f %9.4f %9.4f %9.4f %9.4f %s%s' % (
            name, exact[4], precise[4], exact[3], precise[3], exact[1], precise[1],
            exact_lowest, lowest, scipy_lowest, target, 'yes' if meets else 'NO',
            ' (warned while designing)' if 'ВНИМАНИЕ' in precise[2] else ''))
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
