#!/usr/bin/env python3
"""Whole-process figures of netcalc --large against a base binary, in alternation on one core:
the check of the town of 10^6 sections, the designs of the towns of 10^4 and of 10^5
sections (the latter with a tenth of its path loads), each the median of RUNS runs of wall
and processor time and the peak resident size; then whether the new binary's 10^5 design
meets 0.98 x its minimum in an independent steady state of its exported sizes (node
pressures by Newton's method in SciPy, written from the loss law, not from the C++ code).

Usage: solver_figures.py NEW BASE GENERATE_NETWORK [RUNS] [CORE]
Not a test: nothing is asserted on the times.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as spla

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests', 'tools'))
import reference_netcalc as ref  # noqa: E402


def scale_loads(path, factor, out):
    """The data file with every section's path load times factor."""
    lines = open(path, 'rb').read().decode('cp866').split('\r\n')
    count = int(lines[7].split()[0])
    for k in range(8, 8 + count):
        f = lines[k].split()
        f[2] = '%g' % (float(f[2]) * factor)
        lines[k] = ' ' + ' '.join(f) + ' '
    open(out, 'wb').write('\r\n'.join(lines).encode('cp866'))


def timed(binary, path, core, work):
    """Wall seconds, processor seconds and peak resident MB of one quiet --large run."""
    done = subprocess.run(['/usr/bin/time', '-f', '%e %U %S %M', 'taskset', '-c', str(core),
                           binary, '-q', '--large', os.path.basename(path)],
                          cwd=work, capture_output=True)
    wall, user, system, peak = done.stderr.decode().strip().split('\n')[-1].split()
    return float(wall), float(user) + float(system), int(peak) / 1024.0


def figures(binaries, path, runs, core, work):
    got = {b: [] for b in binaries}
    for _ in range(runs):
        for b in binaries:  # alternated, so that load from others falls on both alike
            got[b].append(timed(b, path, core, work))
    return {b: tuple(statistics.median(x[i] for x in got[b]) for i in range(3)) for b in binaries}


def lowest_pressure(path):
    """The lowest held pressure of the steady state of the file's given sizes and its target,
    by Newton steps on the free nodes' pressures with the flows eliminated."""
    net = ref.read(path)
    m = net.last - 1
    start = np.array([net.start[i] for i in range(2, net.last + 1)])
    end = np.array([net.end[i] for i in range(2, net.last + 1)])
    length = np.array([float(net.length[i]) for i in range(2, net.last + 1)])
    inner = [0.0] + [ref.f32((net.outer[p] - 2.0 * net.wall[p]) * 0.1)
                     for p in range(1, net.np + 1)]
    d = np.array([inner[net.given[i]] for i in range(2, net.last + 1)])
    names = sorted(set(start) | set(end))
    index = {n: k for k, n in enumerate(names)}
    a = np.array([index[n] for n in start])
    b = np.array([index[n] for n in end])
    demand = np.zeros(len(names))
    loads = np.array([net.flow[i] for i in range(2, net.last + 1)])
    np.add.at(demand, a, 0.5 * loads)
    np.add.at(demand, b, 0.5 * loads)
    for c in range(1, len(net.consumer_node)):
        demand[index[net.consumer_node[c]]] += net.consumer_flow[c]
    fixed = {index[n]: net.source_p[j] for j, n in enumerate(net.source_node) if j >= 1}
    free = np.array([k for k in range(len(names)) if k not in fixed])
    row = -np.ones(len(names), dtype=int)
    row[free] = np.arange(len(free))
    total = max(float(demand[free].sum()), 1.0)
    p = np.full(len(names), max(fixed.values()))
    for k, v in fixed.items():
        p[k] = v
    q = np.full(m, 0.05 * total / np.sqrt(m))

    def law(flow):
        aq = np.maximum(np.abs(flow), 1e-300)
        v = net.visc * d / aq
        x = net.rough / d + v
        part = length * aq * np.sqrt(np.sqrt(x)) / d ** 5
        return part * flow, part * (2.0 - v / (4.0 * x))

    floor = law(np.full(m, 1e-6 * total))[1]
    for _ in range(200):
        f, g = law(q)
        g = np.maximum(g, floor)
        w = 1.0 / g
        carried = q - f * w  # Q_new = carried + w (Pa - Pb)
        rhs = -demand.copy()
        np.add.at(rhs, a, -carried)
        np.add.at(rhs, b, carried)
        ia, ib = row[a], row[b]
        rows, cols, vals = [], [], []
        for x, y in ((ia, ib), (ib, ia)):
            ok = x >= 0
            rows.append(x[ok]), cols.append(x[ok]), vals.append(w[ok])
            both = ok & (y >= 0)
            rows.append(x[both]), cols.append(y[both]), vals.append(-w[both])
        # a held neighbour's pressure goes to the right-hand side
        held_b = (ia >= 0) & (ib < 0)
        held_a = (ib >= 0) & (ia < 0)
        np.add.at(rhs, a[held_b], w[held_b] * p[b[held_b]])
        np.add.at(rhs, b[held_a], w[held_a] * p[a[held_a]])
        L = sp.csc_matrix((np.concatenate(vals), (np.concatenate(rows), np.concatenate(cols))),
                          shape=(len(free), len(free)))
        new = p.copy()
        new[free] = spla.spsolve(L, rhs[free])
        newq = carried + w * (new[a] - new[b])
        step = np.max(np.abs(newq - q))
        q, p = newq, new
        if step < 1e-9 * total:
            break
    target = ref.f32(0.98 * net.pmin)
    return float(p.min()), target


def main():
    new, base, generator = (os.path.abspath(x) for x in sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    core = int(sys.argv[5]) if len(sys.argv) > 5 else 2
    work = tempfile.mkdtemp(prefix='solver-figures-')
    cases = []
    path = os.path.join(work, 'c1000000.dat')
    subprocess.run([generator, 'town1000000', 'check', path], check=True)
    cases.append(('check of 10^6 sections', path))
    path = os.path.join(work, 'd10000.dat')
    subprocess.run([generator, 'town10000', 'design', path], check=True)
    cases.append(('design of 10^4 sections', path))
    full = os.path.join(work, 'full100000.dat')
    subprocess.run([generator, 'town100000', 'design', full], check=True)
    path = os.path.join(work, 'd100000.dat')
    scale_loads(full, 0.1, path)
    cases.append(('design of 10^5 sections, a tenth of the loads', path))
    for what, path in cases:
        got = figures([base, new], path, runs, core, work)
        for b, label in ((base, 'base'), (new, 'new')):
            wall, cpu, peak = got[b]
            print('%-48s %-4s %7.2f s wall %7.2f s processor %7.1f MB' % (what, label, wall, cpu,
                                                                         peak))
        sys.stdout.flush()
    os.makedirs(os.path.join(work, 'out.dat'), exist_ok=True)
    subprocess.run([new, '-q', '--large', 'd100000.dat'], cwd=work, capture_output=True)
    low, target = lowest_pressure(os.path.join(work, 'out.dat', 'd100000.dat'))
    print('10^5 design (new): lowest pressure %.3f in the independent steady state, target %.3f:'
          ' %s' % (low, target, 'met' if low >= target - 1e-9 * abs(target) else 'NOT met'))


if __name__ == '__main__':
    main()
