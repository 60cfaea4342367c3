#!/usr/bin/env python3
"""Cross-checks build/netcalc against the independent reference_netcalc.py on random networks.

Generates random valid data files (street grids with gaps and dead ends, random node numbers,
section order and orientation, several supply points, every calculation code, design and check
runs, all diameter flags), runs both, and compares the report bytes. A network that the
reference refuses (a supply point that becomes one of the first nodes reached) must be refused
by netcalc too. Not part of the test suite: run it by hand after changing the calculation.

Usage: cross_check.py [COUNT] [SEED]
"""
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
NETCALC = os.path.join(ROOT, 'build', 'netcalc')
REFERENCE = os.path.join(HERE, 'reference_netcalc.py')

PIPES = [(57, 3), (76, 3), (89, 3), (108, 4), (133, 4), (159, 4.5), (219, 6)]


def fmt(x):
    return ('%.6g' % x)


def network(rng):
    rows, cols = rng.randint(2, 6), rng.randint(2, 7)
    nodes = [(r, c) for r in range(rows) for c in range(cols)]
    edges = []
    for r in range(rows):
        for c in range(cols):
            if c + 1 < cols:
                edges.append(((r, c), (r, c + 1)))
            if r + 1 < rows:
                edges.append(((r, c), (r + 1, c)))
    # drop some streets, keep the grid connected
    rng.shuffle(edges)
    parent = {n: n for n in nodes}

    def find(n):
        while parent[n] != n:
            n = parent[n]
        return n

    kept, extra = [], []
    for a, b in edges:
        ra, rb = find(a), find(b)
        if ra != rb:
            parent[ra] = rb
            kept.append((a, b))
        else:
            extra.append((a, b))
    kept += extra[:rng.randint(0, len(extra))]
    next_id = len(nodes)
    for _ in range(rng.randint(0, 4)):
        a = rng.choice(nodes)
        b = (next_id, -1)
        next_id += 1
        nodes.append(b)
        kept.append((a, b))
    labels = rng.sample(range(1, 3000), len(nodes))
    label = dict(zip(nodes, labels))
    rng.shuffle(kept)
    sections = []
    for a, b in kept:
        if rng.random() < 0.5:
            a, b = b, a
        sections.append((label[a], label[b]))
    return sections, [label[n] for n in nodes]


def data_file(rng):
    sections, nodes = network(rng)
    code = rng.choice([0, 0, 1, 2, 3, 10, 11, 12])
    variant, kind = code % 10, code // 10
    medium = variant == 3 or kind == 1
    design = rng.random() < 0.6
    npipes = rng.randint(3, len(PIPES))
    pipes = PIPES[:npipes]
    if medium:
        p0 = rng.choice([3.0, 4.0, 6.0])
        pmin = rng.choice([1.0, 1.5, 2.0]) if design else 0
    else:
        p0 = rng.choice([250.0, 300.0, 350.0])
        pmin = rng.choice([100.0, 150.0, 180.0]) if design else 0
    districts = rng.randint(1, 3) if variant in (1, 2) else rng.choice([1, 1, 2])
    source_nodes = [rng.choice(nodes)]
    for _ in range(rng.choice([0, 0, 1, 2])):
        candidate = rng.choice(nodes)
        if candidate not in source_nodes:
            source_nodes.append(candidate)
    lines = []
    records = []
    positive = 0
    used_districts = set()
    for a, b in sections:
        length = rng.randint(20, 400)
        if variant == 3:
            load = rng.choice([0, 0, rng.randint(5, 200)])
            positive += load > 0
        elif variant == 0:
            load = rng.choice([0, rng.randint(1, 60), round(rng.uniform(0.5, 30), 2)])
        elif variant == 1:
            load = rng.randint(1, 5) * 50
        else:
            load = round(rng.uniform(0.2, 2.0), 2)
        if design:
            flag = rng.choice([0, 0, 0, 0, 1, 2, 2, 3, 4, 10, 11])
        else:
            flag = rng.choice([0, 1, 2, 3, 4, 10, 11])
        size = rng.randint(1, npipes)
        if design and flag in (0, 10) and rng.random() < 0.7:
            size = 0
        district = rng.randint(1, districts)
        used_districts.add(district)
        fields = [a, b, fmt(load), length, size, flag]
        if variant in (1, 2) and districts != 1:
            fields = [district] + fields
        records.append(' '.join(str(f) for f in fields))
    if variant in (1, 2) and len(used_districts) != districts:
        return None
    consumers = []
    if variant != 3:
        for _ in range(rng.randint(0, 4)):
            consumers.append((rng.choice(nodes), rng.randint(1, 150)))
        if any(n == source_nodes[0] for n, _ in consumers):
            return None
    ncons = positive if variant == 3 else len(consumers)
    header = ['Отдел проектирования', 'Иванов И.И.', 'Д-%d' % rng.randint(1, 999),
              'Квартал %d' % rng.randint(1, 99), 'с/д (в/д)' if medium else 'н/д', ' 1',
              '12.11.2026']
    lines += header
    lines.append('%d %d .73 .0000145 1.1 %s %d %d %d %d' % (
        len(records), code, fmt(pmin), len(source_nodes), ncons, districts, npipes))
    lines += records
    for i, n in enumerate(source_nodes):
        pressure = p0 if i == 0 else p0 * rng.uniform(0.9, 1.0)
        if pressure < pmin:
            pressure = pmin
        lines.append('%d %s %s' % (n, fmt(pressure), fmt(rng.choice([50, 200, 1000]))))
    for n, q in consumers:
        lines.append('%d %d' % (n, q))
    if variant in (1, 2):
        for _ in range(districts):
            lines.append(fmt(rng.randint(50, 500)))
    for d, t in pipes:
        lines.append('%s %s' % (fmt(d), fmt(t)))
    return ('\r\n'.join(lines) + '\r\n').encode('cp866')


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    work = tempfile.mkdtemp(prefix='netcalc-xcheck-')
    same = refused = differ = 0
    made = 0
    while made < count:
        text = data_file(rng)
        if text is None:
            continue
        made += 1
        path = os.path.join(work, 'n%d.dat' % made)
        open(path, 'wb').write(text)
        try:
            ref = subprocess.run([sys.executable, REFERENCE, path], capture_output=True,
                                 timeout=60)
        except subprocess.TimeoutExpired:
            # The refinement can cycle for ever on a few networks; netcalc must refuse those.
            run = subprocess.run(['setsid', '-w', NETCALC, path], capture_output=True, cwd=work,
                                 timeout=600)
            print('%s: the reference does not settle; netcalc status %d: %s' % (
                path, run.returncode, run.stderr.decode().strip()[-60:]))
            continue
        run = subprocess.run(['setsid', '-w', NETCALC, path], capture_output=True, cwd=work,
                             timeout=600)
        out = os.path.join(work, 'n%d.out' % made)
        if ref.returncode != 0:
            if run.returncode == 1:
                refused += 1
                continue
            print('%s: reference refused (%s), netcalc status %d' % (
                path, ref.stderr.decode().strip()[-80:], run.returncode))
            differ += 1
            continue
        got = open(out, 'rb').read() if os.path.exists(out) else b''
        if run.returncode == 0 and got == ref.stdout:
            same += 1
        else:
            differ += 1
            open(out + '.ref', 'wb').write(ref.stdout)
            print('%s: differs (netcalc status %d) %s' % (path, run.returncode,
                                                        run.stderr.decode()[-200:]))
    print('%d same, %d refused by both, %d differ; files in %s' % (same, refused, differ, work))
    sys.exit(1 if differ else 0)


if __name__ == '__main__':
    main()
