#!/usr/bin/env python3
"""Writes a generated mesh network as a netcalc data file (CP866, CR LF): a rows x cols grid
of street crossings joined along the streets, with extra chords (sections between random
crossings a few blocks apart) and diagonals (across a block), fed by up to 59 supply points
with limited flows. A design at low pressure with path loads (variant 0), so that the
initial flow distribution runs. The termination tests and the figures of the iterations'
bounds use it.

    mesh_network.py --rows 20 --cols 20 --chords 20 --sources 1 --seed 3 out.dat
"""

import argparse
import random


def mesh(rows, cols, chords, diagonals, sources, limit, seed, min_pressure):
    rng = random.Random(seed)

    def node(r, c):
        return r * cols + c + 1

    pairs = []
    seen = set()

    def add(a, b):
        key = (min(a, b), max(a, b))
        if a == b or key in seen:
            return False
        seen.add(key)
        pairs.append((a, b))
        return True

    for r in range(rows):
        for c in range(cols):
            if c + 1 < cols:
                add(node(r, c), node(r, c + 1))
            if r + 1 < rows:
                add(node(r, c), node(r + 1, c))
    added = 0
    while added < diagonals:
        r, c = rng.randrange(rows - 1), rng.randrange(cols - 1)
        a, b = (node(r, c), node(r + 1, c + 1)) if rng.random() < 0.5 else \
            (node(r, c + 1), node(r + 1, c))
        added += add(a, b)
    added = 0
    while added < chords:
        r, c = rng.randrange(rows), rng.randrange(cols)
        r2 = min(rows - 1, max(0, r + rng.randint(-4, 4)))
        c2 = min(cols - 1, max(0, c + rng.randint(-4, 4)))
        if abs(r2 - r) + abs(c2 - c) < 2:
            continue
        added += add(node(r, c), node(r2, c2))

    sections = []
    for a, b in pairs:
        length = rng.randint(80, 300)
        load = rng.randint(5, 30)
        sections.append((a, b, load, length))

    # Source 1 at a corner; the others spread over the grid, away from it.
    count = rows * cols
    first = node(0, 0)
    near = {first, node(0, 1), node(1, 0), node(1, 1), node(0, 2), node(2, 0)}
    others = [n for n in range(1, count + 1) if n not in near]
    rng.shuffle(others)
    source_nodes = [first] + others[:sources - 1]
    src = [(first, 300.0, 100000.0)]
    for n in source_nodes[1:]:
        src.append((n, 300.0 - rng.randint(0, 20), float(limit)))
    return sections, src


def write(path, sections, sources, min_pressure, check):
    pipes = [(57, 3), (76, 3), (89, 3), (108, 4), (133, 4), (159, 4.5), (219, 6), (273, 7),
             (325, 8), (377, 9), (426, 9), (530, 10)]
    lines = [" Генератор сетей", " -", " -", " Сетка", "н/д", " 1 ", " -"]
    lines.append(" %d 0 .73 .0000145 1.1 %g %d 0 1 %d " %
                 (len(sections), min_pressure, len(sources), len(pipes)))
    size, flag = (6, 2) if check else (0, 0)
    lines += [" %d %d %g %d %d %d " % (s + (size, flag)) for s in sections]
    lines += [" %d %g %g " % s for s in sources]
    lines += [" %d %g " % p for p in pipes]
    data = "".join(line + "\r\n" for line in lines).encode("cp866")
    with open(path, "wb") as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=20)
    parser.add_argument("--cols", type=int, default=20)
    parser.add_argument("--chords", type=int, default=0)
    parser.add_argument("--diagonals", type=int, default=0)
    parser.add_argument("--sources", type=int, default=1)
    parser.add_argument("--limit", type=float, default=50.0, help="flow limit of sources 2..")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--min-pressure", type=float, default=150.0)
    parser.add_argument("--scale-lengths", type=float, default=1.0,
                        help="lengths times this (at most 32767 m)")
    parser.add_argument("--scale-loads", type=float, default=1.0, help="loads times this")
    parser.add_argument("--check", action="store_true",
                        help="a check (minimum pressure 0) of existing pipes of size 6")
    parser.add_argument("out")
    a = parser.parse_args()
    sections, sources = mesh(a.rows, a.cols, a.chords, a.diagonals, a.sources, a.limit, a.seed,
                             a.min_pressure)
    if len(sections) > 1798 or len(sources) > 59:
        parser.error("the network is larger than netcalc can hold")
    sections = [(s, e, load * a.scale_loads, min(32767, int(length * a.scale_lengths)))
                for s, e, load, length in sections]
    write(a.out, sections, sources, 0.0 if a.check else a.min_pressure, a.check)


if __name__ == "__main__":
    main()
