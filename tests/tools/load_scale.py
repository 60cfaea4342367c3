#!/usr/bin/env python3
"""Expected loadScale of the long-chain case in tests/calc/loop_formation_test.cc.

The section lengths are summed in a 32-bit float, rounded after every term; the rest is
computed in double and the result rounded to a 32-bit float. Python floats are doubles;
struct rounds a double to the nearest float (ties to even).
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def load_scale(total_load, lengths):
    length_sum = 0.0
    for length in lengths:
        length_sum = f32(length_sum + length)
    return f32(math.sqrt(5.0 * total_load / length_sum)), length_sum


if __name__ == '__main__':
    lengths = [32767] * 1000
    scale, length_sum = load_scale(1000.0, lengths)
    exact_scale = f32(math.sqrt(5.0 * 1000.0 / sum(lengths)))
    print('float sum %.1f (exact %d)' % (length_sum, sum(lengths)))
    print('loadScale %.9g = %s' % (scale, struct.pack('<f', scale).hex()))
    print('with an exact sum it would be %.9g' % exact_scale)
