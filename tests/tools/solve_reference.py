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


def c_float(x):
    return repr(f32(x)) + 'f'


def main():
    rf, vf = factors(0.73, 14.3e-6, 1.1, 7.0)
    d = inner(57.0, 3.0)
    print('roughnessFactor', c_float(rf), 'viscosityFactor', c_float(vf), 'D', c_float(d))
    for q in (10.0, -10.0):
        loss, slope = law(rf, vf, d, 100, q)
        print('Q', q, 'F', c_float(loss), 'F\'', c_float(slope))

    # The 2 x 3 grid of balancing_test.cc: sizes 57 x 3 (1) and 76 x 3 (2).
    sizes = {1: inner(57.0, 3.0), 2: inner(76.0, 3.0)}
    chosen = {2: 2, 3: 1, 4: 2, 5: 1, 6: 1, 7: 1, 8: 1}
    length = {2: 120, 3: 200, 4: 150, 5: 180, 6: 90, 7: 110, 8: 130}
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


if __name__ == '__main__':
    main()
