#!/usr/bin/env python3
"""Independent reference for the loss law and the loop balancing tests.

Written from the written rules of the calculation, not from the C++ code: every 32-bit store
is rounded with struct (IEEE single, round to nearest even), every compound expression is
evaluated in Python floats (IEEE double) in the order written. Prints the values that
tests/calc/loss_law_test.cc and balancing_test.cc expect, as C float literals.

Run: python3 tests/tools/solve_reference.py
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def int_power(x, n):
    r = 1.0
    for _ in range(n):
        r = r * x
    return r


def factors(density, viscosity, local_loss, loss_constant):
    k = f32(density) * f32(local_loss) * f32(loss_constant)
    x = f32(int_power(k, 4))
    return f32(x * 0.01), f32(f32(1922.0) * x * f32(viscosity))


def inner(outer, wall):
    return f32((f32(outer) - 2.0 * f32(wall)) * 0.1)


def law(rf, vf, d, length, q):
    if q == 0.0:
        return 0.0, 0.0
    a = abs(q)
    v = vf * d / a
    x = rf / d + v
    root = math.sqrt(math.sqrt(x))
    d5 = int_power(d, 5)
    loss = f32(length * q * a * root / d5)
    slope = f32(length * a * root / d5 * (2.0 - v / (4.0 * x)))
    return loss, slope


def balance(net):
    """net: dict with rf, vf, d (per section), length, flow, loops (list of lists),
    paths (list of (sections, w)), load_scale. Returns the flows and the sweep count."""
    flow = dict(net['flow'])
    sweeps = 0
    while True:
        sweeps += 1
        largest = 0.0
        chains = [([(s, 1.0) for s in path], w) for path, w in net['paths']]
        for lst in reversed(net['loops']):
            visited = list(reversed(lst))
            chains.append(([(s, 1.0 if k % 2 == 0 else -1.0) for k, s in enumerate(visited)], 0.0))
        for chain, w in chains:
            r = f32(w)
            g = 0.0
            for s, sigma in chain:
                loss, slope = law(net['rf'], net['vf'], net['d'][s], net['length'][s], flow[s])
                r = f32(r + sigma * loss)
                g = f32(g + slope)
            dq = f32(r / g)
            for s, sigma in chain:
                flow[s] = f32(flow[s] - sigma * dq)
            if abs(dq) > largest:
                largest = abs(dq)
        if not largest > net['load_scale']:
            return flow, sweeps


def node_pressures(net, chosen_d, flow, p1, node_count, start):
    pressure = {1: p1}
    lowest, node = p1, 1
    for n in range(2, node_count + 1):
        loss, _ = law(net['rf'], net['vf'], chosen_d(n), net['length'][n], flow[n])
        pressure[n] = f32(pressure[start[n]] - loss)
        if pressure[n] < lowest:
            lowest, node = pressure[n], n
    return pressure, lowest, node


def refine(net, pass_limit=None):
    """The refinement phase over net (as for balance, plus start, end, flag, given, chosen,
    sizes, node_count, p1, min_pressure). Returns the pass count, chosen sizes, pressures
    and the log of enlargements and reductions; with pass_limit, stops after that many
    passes (the written rules themselves have no bound)."""
    chosen = dict(net['chosen'])
    sections = sorted(chosen)
    top = max(net['sizes'])
    start, end, flag, given = net['start'], net['end'], net['flag'], net['given']
    base = {s: flag[s] - 10 if flag[s] > 9 else flag[s] for s in sections}
    target = f32(0.98 * net['min_pressure'])
    flow = dict(net['flow'])
    passes, enlarged, log, mark = 0, False, [], {}

    def weight(s):
        if base[s] in (1, 3) or chosen[s] == top:
            return 0.0
        if base[s] == 2 and chosen[s] == given[s]:
            return f32(0.43)
        return 1.0

    while True:
        net['d'] = {s: net['sizes'][chosen[s]] for s in sections}
        net['flow'] = flow
        flow, _ = balance(net)
        if enlarged:
            reduced = False
            for s in sections:
                lower = given[s] if base[s] == 2 else 1
                if (chosen[s] == lower or chosen[s] == given[s] or base[s] in (1, 3)
                        or abs(flow[s]) > mark[s]):
                    continue
                if chosen[s] - 1 >= lower:
                    chosen[s] -= 1
                    reduced = True
                    log.append(('reduce', s, chosen[s]))
            if reduced:
                enlarged = False
                continue
        pressure, lowest, m = node_pressures(net, lambda n: net['sizes'][chosen[n]], flow,
                                             net['p1'], net['node_count'], start)
        if lowest >= target or net['min_pressure'] == 0:
            break
        passes += 1
        if pass_limit is not None and passes > pass_limit:
            break
        mark = {s: f32(0.8 * abs(flow[s])) for s in sections}
        best, b = 0.0, 0
        c, pc = m, lowest
        while True:
            nxt, g_star, q_star, nxt_node = 0, 0.0, 0.0, 0
            for s in sections:
                if end[s] == c:
                    o = start[s]
                elif start[s] == c:
                    o = end[s]
                else:
                    continue
                if pressure[o] < pc:
                    continue
                if abs(flow[s]) < q_star:
                    continue
                q_star = abs(flow[s])
                g = f32((pressure[o] - pc) * weight(s) / net['length'][s])
                if g > g_star:
                    g_star, nxt, nxt_node = g, s, o
            if g_star > best:
                best, b = g_star, nxt
            if nxt == 0:
                break
            c, pc = nxt_node, pressure[nxt_node]
        if best <= 0:
            break
        chosen[b] += 1
        enlarged = True
        log.append(('enlarge', b, chosen[b]))
    return passes, chosen, pressure, log, flow


def c_float(x):
    return repr(f32(x)) + 'f'


def main():
    rf, vf = factors(0.73, 14.3e-6, 1.1, 7.0)
    d = inner(57.0, 3.0)
    print('roughnessFactor', c_float(rf), 'viscosityFactor', c_float(vf), 'D', c_float(d))
    for q in (10.0, -10.0):
        loss, slope = law(rf, vf, d, 100, q)
        print('Q', q, 'F', c_float(loss), 'F\'', c_float(slope))
    # The flows of loss_law_test.cc's table, 250 m of the same pipe.
    for q in (1e-18, -3.5e-6, 0.25, -7.0, 10.0, 1234.5, -98765.0):
        loss, slope = law(rf, vf, d, 250, f32(q))
        print('250 m, Q', q, 'F', c_float(loss), 'F\'', c_float(slope))

    # The single section of refinement_test.cc: 1000 m at 10 m3/h in each size, from 300.
    for outer, wall in ((57.0, 3.0), (76.0, 3.0), (89.0, 3.0)):
        loss, _ = law(rf, vf, inner(outer, wall), 1000, 10.0)
        print('1000 m of', outer, 'x', wall, 'at Q 10: F', c_float(loss), 'node 2 at',
              c_float(300.0 - loss))

    # The 2 x 3 grid of balancing_test.cc: sizes 57 x 3 (1) and 76 x 3 (2).
    sizes = {1: inner(57.0, 3.0), 2: inner(76.0, 3.0)}
    chosen = {2: 1, 3: 2, 4: 2, 5: 2, 6: 2, 7: 1, 8: 1}
    length = {2: 90, 3: 180, 4: 260, 5: 260, 6: 260, 7: 50, 8: 120}
    flow = {2: 85.0, 3: 15.0, 4: 50.0, 5: 25.0, 6: 30.0, 7: f32(1e-18), 8: f32(1e-18)}
    total_length = f32(0.0)
    for s in range(2, 9):
        total_length = f32(total_length + length[s])
    load_scale = f32(math.sqrt(f32(5.0) * 100.0 / total_length))
    net = dict(rf=rf, vf=vf, d={s: sizes[chosen[s]] for s in chosen}, length=length, flow=flow,
               loops=[[7, 5, 3, 2], [8, 6, 5, 4]], paths=[], load_scale=load_scale)
    balanced, sweeps = balance(net)
    print('grid loadScale', c_float(load_scale), 'sweeps', sweeps)
    for s in range(2, 9):
        print('  flow', s, c_float(balanced[s]))

    # The chain of balancing_test.cc with supply point 2 at node 4, 280 kgf/m2.
    sizes = {s: inner(57.0, 3.0) for s in (2, 3, 4)}
    net = dict(rf=rf, vf=vf, d=sizes, length={2: 100, 3: 100, 4: 100},
               flow={2: 30.0, 3: 20.0, 4: 10.0}, loops=[], paths=[([4, 3, 2], f32(280.0 - 300.0))],
               load_scale=f32(math.sqrt(f32(5.0) * 30.0 / 300.0)))
    balanced, sweeps = balance(net)
    print('chain sweeps', sweeps, 'flows', ', '.join(c_float(balanced[s]) for s in (2, 3, 4)))

    # The ring of refinement_test.cc: tree 2 (1-2), 3 (1-3), 4 (2-4), chord 5 (3-4, an
    # existing pipe of size 1), loads 5 at nodes 2 and 3, 40 at node 4; four sizes.
    sizes = {1: inner(57.0, 3.0), 2: inner(76.0, 3.0), 3: inner(89.0, 3.0), 4: inner(108.0, 4.0)}
    length = {2: 200, 3: 800, 4: 800, 5: 50}
    total_length = f32(0.0)
    for s in range(2, 6):
        total_length = f32(total_length + length[s])
    net = dict(rf=rf, vf=vf, length=length, flow={2: 45.0, 3: 5.0, 4: 40.0, 5: f32(1e-18)},
               loops=[[5, 4, 3, 2]], paths=[],
               load_scale=f32(math.sqrt(f32(5.0) * 50.0 / total_length)),
               start={2: 1, 3: 1, 4: 2, 5: 3}, end={2: 2, 3: 3, 4: 4, 5: 4},
               flag={2: 0, 3: 0, 4: 0, 5: 2}, given={2: 2, 3: 2, 4: 1, 5: 1},
               chosen={2: 2, 3: 2, 4: 1, 5: 1}, sizes=sizes, node_count=4, p1=300.0,
               min_pressure=250.0)
    passes, chosen, pressure, log, flow = refine(net)
    print('ring passes', passes, 'steps', log)
    print('  sizes', [chosen[s] for s in range(2, 6)])
    print('  flows', ', '.join(c_float(flow[s]) for s in range(2, 6)))
    print('  pressures', ', '.join(c_float(pressure[n]) for n in range(1, 5)))

    # The cycling ring of refinement_test.cc: section 2 existing of size 1 held at size 2,
    # other lengths, sizes and loads, minimum 226. The written rules never stop; 90 passes
    # show the cycle and the pass of each section's 41st enlargement (one per pass).
    length = {2: 800, 3: 400, 4: 400, 5: 200}
    total_length = f32(0.0)
    for s in range(2, 6):
        total_length = f32(total_length + length[s])
    net = dict(rf=rf, vf=vf, length=length, flow={2: 68.0, 3: 15.0, 4: 51.0, 5: f32(1e-18)},
               loops=[[5, 4, 3, 2]], paths=[],
               load_scale=f32(math.sqrt(f32(5.0) * 83.0 / total_length)),
               start={2: 1, 3: 1, 4: 2, 5: 3}, end={2: 2, 3: 3, 4: 4, 5: 4},
               flag={2: 2, 3: 0, 4: 0, 5: 0}, given={2: 1, 3: 2, 4: 2, 5: 1},
               chosen={2: 2, 3: 3, 4: 2, 5: 1}, sizes=sizes, node_count=4, p1=300.0,
               min_pressure=226.0)
    passes, chosen, pressure, log, flow = refine(net, pass_limit=90)
    print('cycling ring, first steps', log[:8])
    enlargements, count = 0, {}
    for step in log:
        if step[0] == 'enlarge':
            enlargements += 1
            count[step[1]] = count.get(step[1], 0) + 1
            if count[step[1]] == 41:
                print('  41st enlargement of section', step[1], 'in pass', enlargements)


if __name__ == '__main__':
    main()
