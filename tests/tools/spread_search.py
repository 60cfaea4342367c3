#!/usr/bin/env python3
"""Independent model of the search that corrects one chain of the initial flow distribution.

Every rounding is done exactly on rationals (float = 24 bits, double = 53, long double = 64
significant bits, round to nearest even), so the result does not depend on the hardware that
runs this script. Square roots are Python's, which are correctly rounded doubles like C's.

Usage: spread_search.py  (prints the final flows of the cases the tests use)
"""
from fractions import Fraction
import math


def round_bits(x, bits):
    """x rounded to `bits` significant bits, nearest even (normal range only)."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = math.floor(math.log2(x.numerator) - math.log2(x.denominator))
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    scale = Fraction(2) ** (bits - 1 - e)
    m = x * scale
    lower = math.floor(m)
    rest = m - lower
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and lower % 2 == 1):
        lower += 1
    return sign * Fraction(lower) / scale


def f32(x):
    return round_bits(x, 24)


def f64(x):
    return round_bits(x, 53)


def f80(x):
    return round_bits(x, 64)


def spread_term(length, q):
    if q == 0:
        return Fraction(0)
    root = Fraction(math.sqrt(math.sqrt(math.sqrt(float(abs(q))))))
    term = f80(length * root)
    return term if q > 0 else -term


def spread_sum(chain, t):
    total = Fraction(0)
    for length, sign, flow in chain:
        trial = f32(f64(flow + sign * t))
        term = spread_term(length, trial)
        total = f32(f80(total + sign * term))
    return total


def correct(chain, limit, load_scale, variant3):
    t = Fraction(0)
    d = None
    while True:
        s = spread_sum(chain, t)
        if d is None:
            if variant3:
                d = s
            else:
                root = Fraction(math.sqrt(float(abs(s))))
                d = f32(root if s > 0 else (-root if s < 0 else 0))
        if d * s < 0:
            d = f32(Fraction(-1, 2) * d)
        t = f32(f64(t - d))
        if abs(d) <= load_scale:
            break
    over = f64(f64(chain[0][2] + t) + limit)
    if over < 0:
        t = f32(f64(t - over))
    return t, [(length, sign, f32(f64(flow + sign * t))) for length, sign, flow in chain]


def distribute(chain, limit, load_scale, variant3):
    """Sweeps over the one chain until a correction is at most load_scale."""
    sweeps = 0
    while True:
        sweeps += 1
        t, chain = correct(chain, limit, load_scale, variant3)
        if abs(t) <= load_scale:
            return sweeps, [flow for _, _, flow in chain]


def main():
    # Path from a secondary source at node 3: section 3 (2 -> 3, 100 m, 1e-18) then
    # section 2 (1 -> 2, 100 m, 30 m3/h); loadScale 0.01.
    tiny = f32(Fraction(1, 10**18))
    chain = [(100, 1, tiny), (100, 1, f32(Fraction(30)))]
    for variant3 in (False, True):
        sweeps, flows = distribute(chain, f32(Fraction(10**6)), f32(Fraction(1, 100)), variant3)
        print("variant3" if variant3 else "variant0", sweeps, "sweeps, flows of sections 3, 2:",
              [float(q).hex() + " = " + repr(float(q)) for q in flows])


if __name__ == "__main__":
    main()
