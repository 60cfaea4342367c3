#!/usr/bin/env python3
"""Checks netcalc's precise steady-state solver against an independent solve.

The independent solve is a loop-flow formulation, written here from the loss law and the
loads alone: a spanning tree of its own (breadth-first from supply point 1), one unknown per
fundamental loop and one per secondary supply point (a flow from it back to supply point 1
along the tree), Newton iteration on the loop equations (the losses around a loop sum to 0,
along a supply path they sum to the difference of the two outlet pressures) with SciPy's
sparse solver and a step-halving line search. The precise solver (precise_solution, C++)
instead iterates on all flows and node pressures together. Both must agree within 1e-4 of
each flow (relative; absolutely within 1e-6 of the total flow for flows near zero) and
1e-3 kgf/m2 on every pressure (medium/high pressure: kgf/cm2 x 10^4).

Networks: the bundled examples, the random test networks of cross_check.py, and street grids
with 1 to 4 supply points at low and medium pressure, each as a check and as a design. Also:
on trees the precise solver gives the exact method's flows and pressures to the report's
rounding; a design calculated with --precise meets 0.98 x its minimum pressure in the
steady state found here; --verify names sections whose flow the exact method reverses;
--large designs meet it too, within a few percent of the metal of --precise designs, and
one that cannot meet it says so.

With the benchmarks' network generator, also --precise designs of benchmark networks of 1798
sections (BENCH_DESIGNS) and a --large design of a town of 10^4 sections meet their minimum
in the independent steady state.

Usage: precise_check.py PRECISE_SOLUTION NETCALC [GENERATE_NETWORK]
(exit 77 when SciPy is missing)
"""
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

try:
    import numpy as np
    import scipy.sparse as sp
    import scipy.sparse.linalg as spla
except ImportError:
    # Debian's SciPy belongs to Debian's interpreter, which another python3 on the PATH
    # may hide.
    if os.path.realpath(sys.executable) != os.path.realpath('/usr/bin/python3') and \
            os.path.exists('/usr/bin/python3'):
        os.execv('/usr/bin/python3', ['/usr/bin/python3'] + sys.argv)
    print('precise_check: SciPy is missing (python3-scipy), check skipped')
    sys.exit(77)

import cross_check  # noqa: E402  (its random test networks)
import reference_netcalc as ref  # noqa: E402  (its reader of data files)

FLOW_TOL = 1e-4       # relative, per section
PRESSURE_TOL = 1e-3   # kgf/m2
# Flows are compared absolutely within this share of the total flow, the node imbalance that
# the solver's stop rule allows (flows near zero are set by pressure differences at rounding
# level: 1e-4 relative holds for every flow above 1 % of the total).
NO_FLOW_SHARE = 1e-6
# Benchmark networks (bench/generate_network) designed with --precise.
BENCH_DESIGNS = ('grid1798', 'six1798-1', 'six1798-3')


def law(net, d, length, q):
    """F and F' of the loss law in double precision (sign of q)."""
    if q == 0.0:
        return 0.0, 0.0
    aq = abs(q)
    v = net.visc * d / aq
    x = net.rough / d + v
    part = length * aq * math.sqrt(math.sqrt(x)) / d ** 5
    return part * q, part * (2.0 - v / (4.0 * x))


def solve_loops(net, sizes):
    """Flows (by file section) and held pressures (by file node) of the steady state."""
    # Inner diameters in cm as the model stores them, rounded to 32 bits.
    inner = [0.0] + [ref.f32((net.outer[p] - 2.0 * net.wall[p]) * 0.1) for p in range(1, net.np + 1)]
    sections = [(net.start[i], net.end[i]) for i in range(2, net.last + 1)]
    m = len(sections)
    lengths = [net.length[i] for i in range(2, net.last + 1)]
    diam = [inner[sizes[k]] for k in range(m)]
    demand = {}
    for k, (a, b) in enumerate(sections):
        half = net.flow[k + 2] * 0.5
        demand[a] = demand.get(a, 0.0) + half
        demand[b] = demand.get(b, 0.0) + half
    for c in range(1, len(net.consumer_node)):
        demand[net.consumer_node[c]] += net.consumer_flow[c]
    sources = net.source_node[1:]
    for n in sources:
        demand[n] = 0.0
    total = sum(demand.values())
    adj = {}
    for k, (a, b) in enumerate(sections):
        adj.setdefault(a, []).append((k, b))
        adj.setdefault(b, []).append((k, a))
    # Spanning tree, breadth first from supply point 1.
    root = sources[0]
    parent = {root: (None, None)}
    order = [root]
    for n in order:
        for k, o in adj[n]:
            if o not in parent:
                parent[o] = (k, n)
                order.append(o)
    tree = {parent[n][0] for n in order[1:]}
    # Tree flows that serve every demand from supply point 1.
    q = np.zeros(m)
    below = dict(demand)
    for n in reversed(order[1:]):
        k, p = parent[n]
        q[k] = below[n] if sections[k] == (p, n) else -below[n]
        below[p] += below[n]

    def path_to_root(n):  # [(section, +1 if passed start->end walking towards the root)]
        path = []
        while n != root:
            k, p = parent[n]
            path.append((k, 1 if sections[k] == (n, p) else -1))
            n = p
        return path

    # Columns: a unit flow around each loop (along its chord), and from each secondary
    # supply point back to supply point 1 along the tree.
    rows, cols, vals, heads = [], [], [], []
    col = 0
    for k, (a, b) in enumerate(sections):
        if k in tree:
            continue
        entries = {k: 1}
        for s, sg in path_to_root(b):
            entries[s] = entries.get(s, 0) + sg
        for s, sg in path_to_root(a):
            entries[s] = entries.get(s, 0) - sg
        for s, sg in entries.items():
            if sg:
                rows.append(s), cols.append(col), vals.append(sg)
        heads.append(0.0)
        col += 1
    for j in range(2, len(net.source_node)):
        for s, sg in path_to_root(net.source_node[j]):
            rows.append(s), cols.append(col), vals.append(sg)
        heads.append(net.source_p[j] - net.source_p[1])
        col += 1
    heads = np.array(heads)
    C = sp.csc_matrix((vals, (rows, cols)), shape=(m, col))
    floor = [law(net, diam[k], lengths[k], 1e-9 * max(total, 1.0))[1] for k in range(m)]

    def losses(flow):
        out = np.empty(m)
        slope = np.empty(m)
        for k in range(m):
            out[k], slope[k] = law(net, diam[k], lengths[k], flow[k])
            slope[k] = max(slope[k], floor[k])
        return out, slope

    if col:
        for _ in range(200):
            f, g = losses(q)
            r = C.T @ f - heads
            J = (C.T @ sp.diags(g) @ C).tocsc()
            dx = spla.spsolve(J, -r)
            dx = np.atleast_1d(dx)
            t, norm = 1.0, float(r @ r)
            while True:
                trial = q + t * (C @ dx)
                rt = C.T @ losses(trial)[0] - heads
                if float(rt @ rt) <= norm or t < 1e-6:
                    break
                t *= 0.5
            step = np.max(np.abs(t * (C @ dx)))
            q = trial
            if step < 1e-12 * max(total, 1.0):
                break
    pressure = {root: net.source_p[1]}
    for n in order[1:]:
        k, p = parent[n]
        f = law(net, diam[k], lengths[k], q[k])[0]
        pressure[n] = pressure[p] - (f if sections[k] == (p, n) else -f)
    return q, pressure, total


def precise_solution(tool, path, precise=False):
    run = subprocess.run([tool, path] + (['--precise'] if precise else []),
                         capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        return None
    out = {'sections': [], 'nodes': {}}
    for line in run.stdout.splitlines():
        f = line.split()
        if f[0] == 'section':
            out['sections'].append((int(f[4]), float(f[5]), float(f[6])))
        elif f[0] == 'node':
            out['nodes'][int(f[1])] = (float(f[2]), float(f[3]))
        else:
            out[f[0]] = float(f[1])
    return out


def user(held, squared):
    """A held pressure in kgf/m2: squares of kgf/cm2 back to kgf/cm2, then x 10^4."""
    if not squared:
        return held
    return math.copysign(math.sqrt(abs(held)), held) * 1e4


class Checker:
    def __init__(self, tool, netcalc, work):
        self.tool, self.netcalc, self.work = tool, netcalc, work
        self.failures, self.checked, self.trees = [], 0, 0
        self.designs_met = 0

    def fail(self, path, what):
        self.failures.append('%s: %s' % (path, what))

    def check(self, path, precise_design=False):
        got = precise_solution(self.tool, path, precise_design)
        if got is None:
            return False  # a network that netcalc refuses
        net = ref.read(path)
        squared = got['squared'] == 1
        sizes = [s[0] for s in got['sections']]
        flows, pressure, total = solve_loops(net, sizes)
        floor = NO_FLOW_SHARE * max(total, 1.0)
        for k, (_, exact, mine) in enumerate(got['sections']):
            if abs(mine - flows[k]) > max(FLOW_TOL * abs(flows[k]), floor):
                self.fail(path, 'section %d flow %.9g, independent %.9g' % (k + 1, mine, flows[k]))
                break
        for number, (exact, mine) in got['nodes'].items():
            if abs(user(mine, squared) - user(pressure[number], squared)) > PRESSURE_TOL:
                self.fail(path, 'node %d pressure %.9g, independent %.9g' % (
                    number, mine, pressure[number]))
                break
        if net.last - 1 == len(got['nodes']) - 1 and len(net.source_node) == 2:
            # A tree fed by one supply point: the exact method's values to the report's
            # rounding (flows to 0.1 m3/h, pressures to 0.01 of the user's unit).
            self.trees += 1
            for k, (_, exact, mine) in enumerate(got['sections']):
                if abs(abs(exact) - abs(mine)) >= 0.05:
                    self.fail(path, 'tree: section %d exact %.9g precise %.9g' % (
                        k + 1, exact, mine))
            for number, (exact, mine) in got['nodes'].items():
                scale = 1e-4 if squared else 1.0
                if abs(user(exact, squared) - user(mine, squared)) * scale >= 0.005:
                    self.fail(path, 'tree: node %d exact %.9g precise %.9g' % (number, exact, mine))
        if precise_design and net.pmin > 0:
            # --verify of a --precise design says so too: no warning line.
            status, text = verify_console(self.netcalc, path, self.work, ['--precise'])
            if status != 0 or 'Наименьшее давление' not in text or 'ВНИМАНИЕ' in text:
                self.fail(path, '--precise --verify: status %d, %r' % (status, text[-300:]))
            target = ref.f32(0.98 * net.pmin)
            lowest = min(pressure.values())
            if lowest < target - 1e-9 * abs(target):
                self.fail(path, '--precise design: lowest %.9g below the target %.9g' % (
                    lowest, target))
            else:
                self.designs_met += 1
        self.checked += 1
        return True


def grid(rng, rows, cols, sources, medium, design, limit=1000):
    """A street grid with a few dead ends, every section loaded, sources spread out; the
    secondary sources' flow limits are `limit`."""
    number = lambda r, c: 10 + r * cols + c
    sections = []
    for r in range(rows):
        for c in range(cols):
            if c + 1 < cols:
                sections.append((number(r, c), number(r, c + 1)))
            if r + 1 < rows:
                sections.append((number(r, c), number(r + 1, c)))
    nxt = 10 + rows * cols
    for _ in range(rows):
        sections.append((number(rng.randrange(rows), rng.randrange(cols)), nxt))
        nxt += 1
    corners = [number(0, 0), number(rows - 1, cols - 1), number(0, cols - 1),
               number(rows - 1, 0)]
    p0, pmin = (4.0, 1.5) if medium else (300.0, 150.0)
    code = 3 if medium else 0
    lines = ['Сетка %dx%d' % (rows, cols), 'test', 'g', 'grid', 'с/д' if medium else 'н/д',
             ' 1', '30.12.2026']
    records, loads = [], 0
    for a, b in sections:
        load = rng.choice([0, rng.randint(5, 60)]) if medium else rng.randint(1, 25)
        loads += medium and load > 0
        size = 0 if design else rng.randint(3, 6)
        records.append('%d %d %d %d %d 0' % (a, b, load, rng.randint(60, 250), size))
    lines.append('%d %d .73 .0000145 1.1 %s %d %d 1 7' % (
        len(records), code, pmin if design else 0, sources, loads))
    lines += records
    for j in range(sources):
        lines.append('%d %s %s' % (corners[j], p0 if j == 0 else p0 * 0.97, limit))
    for d, t in cross_check.PIPES:
        lines.append('%s %s' % (d, t))
    return ('\r\n'.join(lines) + '\r\n').encode('cp866')


def verify_console(netcalc, path, work, options=()):
    """netcalc --verify's console lines (no terminal, so they go to stderr), run in a
    directory of its own with a copy of the data file."""
    import shutil
    here = tempfile.mkdtemp(dir=work)
    shutil.copy(path, here)
    run = subprocess.run([netcalc, '--verify'] + list(options) + [os.path.basename(path)],
                         capture_output=True, cwd=here, start_new_session=True, timeout=600)
    return run.returncode, run.stderr.decode('utf-8', 'replace')


def run_in_folder(netcalc, options, path, work, timeout=600):
    """One run of netcalc on a copy of the data file in a directory of its own, with the
    export folder out.dat: the finished process, its seconds, and the paths of its report
    and of its export (which may not exist)."""
    import shutil
    import time
    here = tempfile.mkdtemp(dir=work)
    os.mkdir(os.path.join(here, 'out.dat'))
    shutil.copy(path, here)
    name = os.path.basename(path)
    began = time.perf_counter()
    run = subprocess.run([netcalc] + list(options) + [name], capture_output=True, cwd=here,
                         start_new_session=True, timeout=timeout)
    return (run, time.perf_counter() - began, os.path.join(here, name[:-4] + '.out'),
            os.path.join(here, 'out.dat', name))


def run_netcalc(netcalc, options, path, work):
    """netcalc's status, report and export bytes for one data file."""
    run, _, report, export = run_in_folder(netcalc, options, path, work)
    read = lambda f: open(f, 'rb').read() if os.path.exists(f) else None
    return run.returncode, read(report), read(export)


def check_reports(checker, netcalc, path, work):
    """--verify changes no byte of the report or the export; --precise adds its closing
    line and keeps the layout."""
    plain = run_netcalc(netcalc, [], path, work)
    verified = run_netcalc(netcalc, ['--verify'], path, work)
    if plain != verified:
        checker.fail(path, '--verify changed the report or the export')
    precise = run_netcalc(netcalc, ['--precise'], path, work)
    line = '\r\nПотоки рассчитаны точно: установившийся режим методом Ньютона\r\n\x12'
    if precise[0] != 0 or not precise[1].endswith(line.encode('cp866')):
        checker.fail(path, '--precise: no closing line')
    elif precise[1].count(b'\r\n') != plain[1].count(b'\r\n') + 1:
        checker.fail(path, '--precise: the layout differs')


# Most metal a --large design may carry against the --precise design of the same network:
# both are the one precise engine's design (one_engine.py holds them equal).
LARGE_METAL_SHARE = 1.0


def metal(report):
    """The total weight of the report's metal table (its last column), t."""
    for line in report.decode('cp866').split('\r\n'):
        if 'В С Е Г О' in line:
            return float(line.split()[-1])
    return float('nan')


def big_grid(rng, rows, cols):
    """A check grid beyond the model's capacities, node numbers above 32767."""
    number = lambda r, c: 40000 + 7 * (r * cols + c)
    lines = ['Big grid', 'test', 'g', 'grid', 'n/d', ' 1', '30.12.2026']
    records = []
    for r in range(rows):
        for c in range(cols):
            for rr, cc in ((r, c + 1), (r + 1, c)):
                if rr < rows and cc < cols:
                    records.append('%d %d %d %d %d 2' % (number(r, c), number(rr, cc),
                                                        rng.randint(1, 9), rng.randint(60, 250),
                                                        rng.randint(5, 7)))
    lines.append('%d 0 .73 .0000145 1.1 0 2 0 1 7' % len(records))
    lines += records
    lines += ['%d 300 1000' % number(0, 0), '%d 295 1000' % number(rows - 1, cols - 1)]
    lines += ['%s %s' % p for p in cross_check.PIPES]
    return ('\r\n'.join(lines) + '\r\n').encode('cp866')


def check_large_design(checker, netcalc, design, work):
    """A --large design meets 0.98 x its minimum in the steady state of its exported sizes;
    returns its report (None when it has none)."""
    status, report, export = run_netcalc(netcalc, ['--large'], design, work)
    if status != 0 or export is None:
        checker.fail(design, '--large design: status %d, no export' % status)
        return None
    exported = os.path.join(work, 'exported-' + os.path.basename(design))
    open(exported, 'wb').write(export)
    net = ref.read(exported)
    _, pressure, _ = solve_loops(net, [net.given[i] for i in range(2, net.last + 1)])
    target = ref.f32(0.98 * net.pmin)
    if min(pressure.values()) < target - 1e-9 * abs(target):
        checker.fail(design, '--large design: lowest %.9g below the target %.9g' % (
            min(pressure.values()), target))
    return report


def check_large(checker, netcalc, work):
    """--large: a network of more than 1798 sections with node numbers above 32767 is read,
    solved and reported; the report's flows and pressures are the independent steady state's
    to the report's rounding. On a bundled check network --large reports the values of
    --precise."""
    path = os.path.join(work, 'big.dat')
    open(path, 'wb').write(big_grid(random.Random(3), 32, 33))
    status, report, _ = run_netcalc(netcalc, ['--large'], path, work)
    if status != 0 or report is None:
        checker.fail(path, '--large: status %d' % status)
        return
    net = ref.read(path)
    sizes = [net.given[i] for i in range(2, net.last + 1)]
    flows, pressure, _ = solve_loops(net, sizes)
    rows = [l.split() for l in report.decode('cp866').split('\r\n')]
    rows = [r for r in rows if len(r) == 9 and r[2] == '-']
    if len(rows) != net.last - 1:
        checker.fail(path, '--large: %d rows' % len(rows))
        return
    for k, r in enumerate(rows):
        a, b = int(r[1]), int(r[3])
        hi, lo = max(pressure[a], pressure[b]), min(pressure[a], pressure[b])
        if abs(float(r[5]) - abs(flows[k])) > 0.051 or abs(float(r[6]) - hi) > 0.0051 or \
                abs(float(r[7]) - lo) > 0.0051:
            checker.fail(path, '--large: row %s, independent %.3f %.3f %.3f' % (
                ' '.join(r), abs(flows[k]), hi, lo))
            return
    # --large designs meet 0.98 x their minimum in the steady state of their exported sizes,
    # and, designed by the same steps, carry little more metal than --precise designs.
    designs = [os.path.join(ROOT, 'examples', n) for n in ('quarter.dat', 'medium.dat')]
    designs += [os.path.join(work, 'grid%d%sd.dat' % (j, k)) for j in (1, 2, 3, 4) for k in 'lm']
    # A medium-pressure grid whose secondary supply points' limits bind (20 m3/h each):
    # the size-free flows must settle with the limits held.
    limited = os.path.join(work, 'limited.dat')
    open(limited, 'wb').write(grid(random.Random(2), 10, 10, 3, True, True, limit=20))
    designs.append(limited)
    for design in designs:
        report = check_large_design(checker, netcalc, design, work)
        if report is None:
            continue
        precise = run_netcalc(netcalc, ['--precise'], design, work)[1]
        if metal(report) > LARGE_METAL_SHARE * metal(precise):
            checker.fail(design, '--large design: %.2f t of metal against %.2f t (--precise)' % (
                metal(report), metal(precise)))
    # A design the assortment cannot bring to its minimum (the heavily loaded 20 x 20 grid):
    # its steady state stays below the target, and even a quiet run says so.
    path = os.path.join(work, 'grid20.dat')
    status, text = verify_console(netcalc, path, work, ['-q', '--large'])
    _, _, export = run_netcalc(netcalc, ['--large'], path, work)
    exported = os.path.join(work, 'exported-grid20.dat')
    open(exported, 'wb').write(export)
    net = ref.read(exported)
    _, pressure, _ = solve_loops(net, [net.given[i] for i in range(2, net.last + 1)])
    below = min(pressure.values()) < ref.f32(0.98 * net.pmin)
    if status != 0 or below != ('ВНИМАНИЕ: наименьшее давление ниже требуемого' in text):
        checker.fail(path, '--large -q: status %d, lowest %.3f, console %r' % (
            status, min(pressure.values()), text[-300:]))
    example = os.path.join(ROOT, 'examples', 'tree.dat')
    large = run_netcalc(netcalc, ['--large'], example, work)[1]
    precise = run_netcalc(netcalc, ['--precise'], example, work)[1]
    if large.split() != precise.split():
        checker.fail(example, '--large and --precise report different values')


def main():
    tool, netcalc = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    generator = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix='precise-check-')
    checker = Checker(tool, netcalc, work)
    examples = os.path.join(ROOT, 'examples')
    for name in sorted(os.listdir(examples)):
        if name.endswith('.dat'):
            path = os.path.join(examples, name)
            if not checker.check(path):
                checker.fail(path, 'refused')
            checker.check(path, precise_design=True)
            check_reports(checker, netcalc, path, work)
    rng = random.Random(14)
    made = 0
    while made < 40:
        text = cross_check.data_file(rng)
        if text is None:
            continue
        made += 1
        path = os.path.join(work, 'random%d.dat' % made)
        open(path, 'wb').write(text)
        checker.check(path)
    for sources in (1, 2, 3, 4):
        for medium in (False, True):
            for design in (False, True):
                path = os.path.join(work, 'grid%d%s%s.dat' % (
                    sources, 'm' if medium else 'l', 'd' if design else 'c'))
                open(path, 'wb').write(grid(rng, 7, 8, sources, medium, design))
                if not checker.check(path):
                    checker.fail(path, 'refused')
                if design:
                    checker.check(path, precise_design=True)
    # --verify of a three-source 20 x 20 design: the exact method's result beside the true one.
    path = os.path.join(work, 'grid20.dat')
    open(path, 'wb').write(grid(random.Random(20), 20, 20, 3, False, True))
    status, text = verify_console(netcalc, path, work)
    if status != 0 or 'Наименьшее давление' not in text or 'Обратн' not in text:
        checker.fail(path, '--verify: status %d, console %r' % (status, text[-400:]))
    check_large(checker, netcalc, work)
    if generator:
        # --precise designs of benchmark networks of 1798 sections, among them those where
        # the walk from the lowest node ends below the target before the target is met.
        for name in BENCH_DESIGNS:
            path = os.path.join(work, name + '.dat')
            subprocess.run([generator, name, 'design', path], check=True)
            checker.check(path, precise_design=True)
        # A --large design of a town of 10^4 sections, beyond the size where a pass enlarges
        # many sections at once.
        path = os.path.join(work, 'town10000.dat')
        subprocess.run([generator, 'town10000', 'design', path], check=True)
        check_large_design(checker, netcalc, path, work)
    for f in checker.failures:
        print(f)
    print('precise_check: %d networks (%d trees, %d precise designs meeting their minimum), '
          '%d failures' % (checker.checked, checker.trees, checker.designs_met,
                           len(checker.failures)))
    if checker.failures:
        print('files in %s' % work)
    else:
        import shutil
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if checker.failures else 0)


if __name__ == '__main__':
    main()
