#!/usr/bin/env python3
"""Renders netcalc's HTML page of the quarter example in headless Chromium and checks the
screenshot is not blank.

Runs `netcalc --html=quarter.html quarter` on examples/quarter.dat in a fresh directory,
takes a PNG screenshot with Debian's chromium (headless, a fresh profile, no network
services; --no-sandbox only when running as root) and decodes it here: the picture must
hold a fair share of pixels that are not the white page, in many colours, among them the
red end of the pressure scale (the lowest node's sections) and the blue end (the supply).

Usage: render_html.py NETCALC [PNG]
PNG: where to keep the screenshot (docs/quarter.png is made so).
Exit status 0 when the check holds, 77 (skipped) when Chromium cannot start here.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SKIPPED = 77
WINDOW = (1100, 1480)


def chromium():
    for name in ('chromium', 'chromium-browser', 'google-chrome'):
        path = shutil.which(name)
        if path:
            return path
    return None


def screenshot(browser, page, png, profile):
    args = [browser, '--headless', '--disable-gpu', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--hide-scrollbars', '--user-data-dir=' + profile,
            '--window-size=%d,%d' % WINDOW, '--screenshot=' + png, 'file://' + page]
    if os.geteuid() == 0:
        args.insert(1, '--no-sandbox')
    return subprocess.run(args, capture_output=True, timeout=120)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def decode_png(data):
    """RGB(A) 8-bit PNG -> (width, height, rows of (r, g, b) tuples)."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    assert depth == 8 and colour in (2, 6), 'PNG depth %d colour type %d' % (depth, colour)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xff
            elif kind == 2:
                line[i] = (line[i] + up) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xff
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, corner)) & 0xff
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    netcalc = os.path.abspath(sys.argv[1])
    keep = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    browser = chromium()
    if browser is None:
        print('skipped: no chromium on this machine')
        sys.exit(SKIPPED)
    work = tempfile.mkdtemp(prefix='netcalc-render-')
    try:
        shutil.copy(os.path.join(ROOT, 'examples', 'quarter.dat'), work)
        subprocess.run([netcalc, '--html=quarter.html', 'quarter'], cwd=work, check=True,
                       capture_output=True)
        png = os.path.join(work, 'quarter.png')
        try:
            run = screenshot(browser, os.path.join(work, 'quarter.html'), png,
                             os.path.join(work, 'profile'))
        except (OSError, subprocess.TimeoutExpired) as e:
            print('skipped: chromium does not start here (%s)' % e)
            sys.exit(SKIPPED)
        if run.returncode != 0 or not os.path.exists(png):
            print('skipped: chromium does not start here (status %d): %s' % (
                run.returncode, run.stderr.decode(errors='replace').strip()[-300:]))
            sys.exit(SKIPPED)
        width, height, rows = decode_png(open(png, 'rb').read())
        pixels = [p for row in rows for p in row]
        inked = sum(1 for r, g, b in pixels if min(r, g, b) < 235)
        colours = len(set(pixels))
        red = sum(1 for r, g, b in pixels if r > 180 and g < 90 and b < 90)
        blue = sum(1 for r, g, b in pixels if b > 150 and r < 120)
        print('%dx%d screenshot: %.1f%% inked, %d colours, %d red and %d blue pixels' % (
            width, height, 100.0 * inked / len(pixels), colours, red, blue))
        ok = (width, height) == WINDOW and inked > 0.03 * len(pixels) and colours > 50 and \
            red > 100 and blue > 100
        if keep and ok:
            shutil.copy(png, keep)
        print('not blank' if ok else 'BLANK or incomplete')
        sys.exit(0 if ok else 1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
