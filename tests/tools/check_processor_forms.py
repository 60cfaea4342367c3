#!/usr/bin/env python3
"""Holds the object files of the processor forms (*_avx.cc, *_avx2.cc, *_avx512.cc) to their
rule: they define no weak code, i.e. no inline or template function of which the linker
could keep their copy, compiled for AVX, AVX2 or AVX-512, for the plain code as well. Such a
copy would make the program fault on a processor without those instructions, where it should take the plain
forms. Weak data (type information) holds no instructions and is allowed.

Usage: check_processor_forms.py NM OBJECT...   (the objects of netcalc_core, as arguments or
as one ';'-separated list; the others are skipped)
"""
import re
import subprocess
import sys

FORM_OBJECT = re.compile(r'_avx(2|512)?\.cc\.o(bj)?$')


def weak_code(nm, path):
    """The defined weak code symbols of an object file, demangled."""
    listing = subprocess.run([nm, '--defined-only', '-C', path], capture_output=True, text=True,
                             check=True).stdout
    found = []
    for line in listing.splitlines():
        parts = line.split(maxsplit=2)
        if len(parts) == 3 and parts[1] == 'W':
            found.append(parts[2])
    return found


def main():
    # CTest passes the objects as one argument, a list separated by ';'.
    paths = [p for arg in sys.argv[2:] for p in arg.split(';') if p]
    nm, objects = sys.argv[1], [p for p in paths if FORM_OBJECT.search(p)]
    if not objects:
        print('no processor form objects among the arguments')
        return 1
    failed = False
    for path in objects:
        for symbol in weak_code(nm, path):
            print('%s: weak code %s' % (path, symbol))
            failed = True
    if not failed:
        print('%d processor form objects, no weak code' % len(objects))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
