#!/usr/bin/env python3
"""Metal and time of netcalc designs, exact, --precise and --large, and whether each meets
0.98 x its minimum in the steady state of its exported sizes (the independent loop-flow
solve of tests/tools/precise_check.py).

Usage: large_design_figures.py NETCALC DATA_FILE...   (data files: bench/generate_network)
Prints one line per network and option: seconds (whole process), metal (t, the total of
the metal table's last column), refinement passes, and the lowest pressure of the exported
design against its target. Files of more than MAX_CHECKED sections are not solved here
(the Python solve takes minutes); their line says so.
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests', 'tools'))
import precise_check  # noqa: E402
import reference_netcalc as ref  # noqa: E402

MAX_CHECKED = 12000


def run(netcalc, options, path, work):
    done, seconds, report, export = precise_check.run_in_folder(netcalc, options, path, work,
                                                                timeout=None)
    metal = precise_check.metal(open(report, 'rb').read()) if os.path.exists(report) else None
    passes = done.stderr.decode('utf-8', 'replace').count('Уточнение диаметров')
    return done.returncode, seconds, metal, passes, export if os.path.exists(export) else None


def lowest(export):
    net = ref.read(export)
    if net.last - 1 > MAX_CHECKED:
        return None, ref.f32(0.98 * net.pmin)
    _, pressure, _ = precise_check.solve_loops(net, [net.given[i] for i in range(2, net.last + 1)])
    return min(pressure.values()), ref.f32(0.98 * net.pmin)


def main():
    netcalc = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix='large-figures-')
    for path in sys.argv[2:]:
        path = os.path.abspath(path)
        big = ref.read(path).last - 1 > 1798
        for options in ([], ['--precise'], ['--large']):
            if big and options != ['--large']:
                continue
            status, seconds, metal, passes, export = run(netcalc, options, path, work)
            met = ''
            if export is not None:
                low, target = lowest(export)
                met = 'not solved here' if low is None else '%s lowest %.2f target %.2f' % (
                    'meets' if low >= target - 1e-9 * abs(target) else 'BELOW', low, target)
            print('%-16s %-10s status %d %8.2f s  metal %9s t  passes %5d  %s' % (
                os.path.basename(path), ' '.join(options) or 'exact', status, seconds,
                '%.2f' % metal if metal is not None else '-', passes, met), flush=True)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
