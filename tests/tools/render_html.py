#!/usr/bin/env python3
"""Renders netcalc's HTML page in headless Chromium: the screenshot is not blank, and the
page works as its script says.

Runs `netcalc --html=quarter.html quarter` on examples/quarter.dat in a fresh directory,
takes a PNG screenshot with Debian's chromium (headless, a fresh profile, no network
services; --no-sandbox only when running as root) and decodes it here: the picture must
hold a fair share of pixels that are not the white page, in many colours, among them the
red end of the pressure scale (the lowest node's sections) and the blue end (the supply).

Then, for four kinds of result (quarter designed, quarter with a minimum of 280 that its
design cannot reach, the bench's grid1798 design that ends below its target, the tree
example checked, and a checked chain whose pressures fall below zero), the page is loaded
in Chromium with a probe script added to a copy of it, which clicks the section table's
flow heading twice and reads the page back (--dump-dom); held against the JSON results of
the same run: both tables are there with their rows, the flows come back sorted up and then
down, the banner says what the verdict says, and the pressure profile ends at the lowest
node. The page of quarter with a minimum of 280 is printed to PDF: A4 sheets, more than one.

Usage: render_html.py NETCALC [PNG [GRID_PNG]]
PNG: where to keep the quarter's screenshot (docs/quarter.png is made so), GRID_PNG the
grid1798's (docs/grid1798.png).
Exit status 0 when the checks hold, 77 (skipped) when Chromium cannot start here.
"""
import json
import os
import re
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


# Added to a copy of the page: clicks the flow heading of the section table twice and
# writes what the page then shows into an element that --dump-dom carries out.
PROBE = """<script>
(function () {
  var out = {}, table = document.getElementById('section-table');
  var flows = function () {
    return Array.prototype.map.call(table.tBodies[0].rows, function (row) {
      return parseFloat(row.cells[4].getAttribute('data-v'));
    });
  };
  var head = table.tHead.rows[0].cells[4];
  head.click(); out.up = flows();
  head.click(); out.down = flows();
  out.sectionRows = table.tBodies[0].rows.length;
  out.nodeRows = document.getElementById('node-table').tBodies[0].rows.length;
  var banner = document.getElementById('verdict');
  out.banner = banner ? banner.className : '';
  var points = document.querySelectorAll('#profile .profile-point');
  out.profileLast = points.length ? parseInt(points[points.length - 1].getAttribute('data-node')) : 0;
  out.profileTarget = !!document.getElementById('profile-target');
  var pre = document.createElement('pre');
  pre.id = 'probe'; pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>
"""


def chromium_args(browser, profile):
    args = [browser, '--headless', '--disable-gpu', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--user-data-dir=' + profile]
    if os.geteuid() == 0:
        args.insert(1, '--no-sandbox')
    return args


def probe_page(browser, work, name, failures):
    """The probe's findings on NAME.html against NAME.json."""
    doc = json.load(open(os.path.join(work, name + '.json'), encoding='utf-8'))
    page = open(os.path.join(work, name + '.html'), encoding='utf-8').read()
    probed = os.path.join(work, name + '-probe.html')
    open(probed, 'w', encoding='utf-8').write(page.replace('</body>', PROBE + '</body>'))
    run = subprocess.run(chromium_args(browser, os.path.join(work, 'profile-' + name)) +
                         ['--dump-dom', 'file://' + probed], capture_output=True, timeout=120)
    found = re.search(r'<pre id="probe">(.*?)</pre>', run.stdout.decode('utf-8', 'replace'))
    if not found:
        failures.append('%s: the probe did not run: %s' % (name, run.stderr.decode()[-300:]))
        return
    got = json.loads(found.group(1).replace('&quot;', '"').replace('&amp;', '&'))

    def check(condition, what):
        if not condition:
            failures.append('%s: %s' % (name, what))

    sections, nodes = doc['sections'], doc['nodes']
    check(got['sectionRows'] == min(len(sections), 2000), 'section rows %d' % got['sectionRows'])
    check(got['nodeRows'] == min(len(nodes), 2000), 'node rows %d' % got['nodeRows'])
    check(got['up'] == sorted(got['up']) and got['down'] == sorted(got['up'], reverse=True),
          'the flows do not sort on a click')
    if len(sections) <= 2000:
        # The page's flows are the JSON's, shown to 0.01 but sorted by their full value.
        check(sorted(got['up']) == sorted(s['flow_m3h'] for s in sections) or
              all(abs(a - b) <= 1e-6 * max(1, abs(b)) for a, b in
                  zip(got['up'], sorted(s['flow_m3h'] for s in sections))),
              'the sorted flows are not the sections\' flows')
    verdict = doc['verdict']
    warns = not verdict['meets_target'] or verdict['negative_pressure_nodes'] > 0
    check(got['banner'] == 'verdict ' + ('warn' if warns else 'ok'),
          'banner %r for a verdict %r' % (got['banner'], verdict))
    check(got['profileLast'] == doc['lowest']['node'],
          'the profile ends at node %d, the lowest is %d' % (got['profileLast'],
                                                            doc['lowest']['node']))
    check(got['profileTarget'] == (doc['network']['calculation'] == 'design'),
          'the target line of the profile')
    print('%s: %d section rows sorted both ways, banner %s, profile ends at node %d' % (
        name, got['sectionRows'], got['banner'], got['profileLast']))


def check_print(browser, work, name, failures):
    """Printed, the page takes A4 sheets (595 x 842 pt), and more than one: the tables follow
    the picture."""
    pdf = os.path.join(work, name + '.pdf')
    subprocess.run(chromium_args(browser, os.path.join(work, 'profile-print')) +
                   ['--no-pdf-header-footer', '--print-to-pdf=' + pdf,
                    'file://' + os.path.join(work, name + '.html')], capture_output=True,
                   timeout=120)
    if not os.path.exists(pdf):
        failures.append('%s: not printed' % name)
        return
    data = open(pdf, 'rb').read()
    boxes = set(re.findall(rb'/MediaBox\s*\[([^\]]*)\]', data))
    pages = len(re.findall(rb'/Type\s*/Page[^s]', data))
    a4 = all(abs(float(w) - 595.3) < 2 and abs(float(h) - 841.9) < 2
             for w, h in (b.split()[2:4] for b in boxes))
    if not boxes or not a4 or pages < 2:
        failures.append('%s: printed on %s, %d pages' % (name, boxes, pages))
    else:
        print('%s: printed on %d A4 pages' % (name, pages))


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


def prepare_kinds(netcalc, work):
    """quarter.dat is there; adds q280.dat, grid.dat, tree.dat and chain.dat."""
    quarter = open(os.path.join(work, 'quarter.dat'), 'rb').read()
    assert b'  150  ' in quarter
    open(os.path.join(work, 'q280.dat'), 'wb').write(quarter.replace(b'  150  ', b'  280  ', 1))
    shutil.copy(os.path.join(ROOT, 'examples', 'tree.dat'), work)
    generator = os.path.join(os.path.dirname(netcalc), 'generate_network')
    subprocess.run([generator, 'grid1798', 'design', os.path.join(work, 'grid.dat')], check=True,
                   capture_output=True)
    chain = ' a\r\n b\r\n c\r\n d\r\n e\r\n 1\r\n 01.01.2024\r\n 100 0 .73 .0000145 1.1 0 1 0 1 1\r\n'
    chain += ''.join(' %d %d 1 100 1 2\r\n' % (k, k + 1) for k in range(1, 101))
    chain += ' 1 300 1000\r\n 57 3\r\n'
    open(os.path.join(work, 'chain.dat'), 'w', newline='').write(chain)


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
        failures = [] if ok else ['the quarter\'s screenshot is blank or incomplete']
        prepare_kinds(netcalc, work)
        for name in ('quarter', 'q280', 'grid', 'tree', 'chain'):
            subprocess.run([netcalc, '-q', '--json', '--html=%s.html' % name, name], cwd=work,
                           capture_output=True)
            probe_page(browser, work, name, failures)
        check_print(browser, work, 'q280', failures)
        keep_grid = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
        if keep_grid:
            grid_png = os.path.join(work, 'grid.png')
            screenshot(browser, os.path.join(work, 'grid.html'), grid_png,
                       os.path.join(work, 'profile-grid-shot'))
            shutil.copy(grid_png, keep_grid)
        for failure in failures:
            print('FAIL: ' + failure)
        sys.exit(0 if not failures else 1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
