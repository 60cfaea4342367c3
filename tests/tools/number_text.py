#!/usr/bin/env python3
"""Independent computation of netin's number text, for the expected values of
tests/entry/number_text_test.cc.

Each value is first rounded to the nearest 32-bit real (struct), then its exact decimal value
is rounded to 7 significant digits with an eighth digit of 5 or more rounding up (Decimal,
ROUND_HALF_UP), and written in fixed or exponent form by the rule of the number text.
Run: python3 tests/tools/number_text.py 123.45 1234567.5 ...
"""
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP


def as_float32(text):
    return struct.unpack('<f', struct.pack('<f', float(text)))[0]


def number_text(text):
    value = as_float32(text)
    sign = '-' if value < 0 else ' '
    if value == 0:
        return sign + '0'
    exact = Decimal(abs(value))
    exponent = exact.adjusted()  # position of the first digit
    rounded = exact.scaleb(-exponent).quantize(Decimal('1.000000'), rounding=ROUND_HALF_UP)
    if rounded >= 10:
        rounded /= 10
        exponent += 1
    digits = str(rounded).replace('.', '').rstrip('0') or '0'
    n, point = len(digits), exponent + 1
    if point <= 7 and n - point <= 7:
        if point <= 0:
            return sign + '.' + '0' * -point + digits
        if point >= n:
            return sign + digits + '0' * (point - n)
        return sign + digits[:point] + '.' + digits[point:]
    body = digits[0] + ('.' + digits[1:] if n > 1 else '')
    e = point - 1
    return sign + body + 'E' + ('-' if e < 0 else '+') + '%02d' % abs(e)


if __name__ == '__main__':
    for arg in sys.argv[1:]:
        print('%-14s "%s"' % (arg, number_text(arg)))
