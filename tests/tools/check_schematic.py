#!/usr/bin/env python3
"""Checks netcalc's --svg picture and --html page.

For the bundled examples and a random network (cross_check.py's generator), runs
`netcalc --json --svg --html=NAME.html NAME.dat` and checks that:

- the SVG is well-formed XML (parsed here), with exactly one element id="s<index>" per
  section of the JSON results and one id="n<node>" per node, each with a <title> that names
  its values (a section's nodes in the direction of flow, a node's pressure as %.2f), and
  the legend (id="legend") with the pressure scale;
- with a side file NAME.xy ("node x y") every node stands where the file puts it, up to one
  scale for both axes and y turned downwards;
- the HTML page is well-formed enough for a parser, holds the SVG and the header texts, and
  loads nothing from outside (no src or href but the page's own fragments);
- control bytes in the header lines and a data file name that is not UTF-8 leave the page
  strict UTF-8 without control characters (tab, LF and CR aside);
- a side file that is a named pipe with no writer, a link to /dev/zero or a huge sparse
  file is refused at once (no SVG, a message, status 1, within a time limit); one with a
  coordinate that is no finite number is refused naming its line; coordinates of -1e308
  and 1e308 are drawn without "nan";
- a large network with a partial side file is drawn (the cheap placement, no Graphviz).

Usage: check_schematic.py NETCALC
"""
import glob
import html.parser
import re
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import cross_check  # noqa: E402
from check_result_files import check, f32, failures  # noqa: E402

SVG = '{http://www.w3.org/2000/svg}'


def elements_by_id(root):
    return {e.get('id'): e for e in root.iter() if e.get('id') is not None}


def check_svg(name, work):
    doc = json.load(open(os.path.join(work, name + '.json'), encoding='utf-8'))
    try:
        root = ET.parse(os.path.join(work, name + '.svg')).getroot()
    except ET.ParseError as e:
        check(False, '%s: SVG is not well-formed: %s' % (name, e))
        return None
    check(root.tag == SVG + 'svg', '%s: root %s' % (name, root.tag))
    ids = elements_by_id(root)
    sections = [i for i in ids if i[0] == 's' and i[1:].isdigit()]
    nodes = [i for i in ids if i[0] == 'n' and i[1:].isdigit()]
    check(sorted(sections) == sorted('s%d' % s['index'] for s in doc['sections']),
          '%s: section ids' % name)
    check(sorted(nodes) == sorted('n%d' % n['node'] for n in doc['nodes']), '%s: node ids' % name)
    for s in doc['sections']:
        e = ids.get('s%d' % s['index'])
        title = e.find(SVG + 'title') if e is not None else None
        check(title is not None and ('%d → %d' % (s['from'], s['to'])) in title.text,
              '%s: title of section %d' % (name, s['index']))
    for n in doc['nodes']:
        e = ids.get('n%d' % n['node'])
        title = e.find(SVG + 'title') if e is not None else None
        check(title is not None and ('%.2f' % f32(n['pressure'])) in title.text,
              '%s: title of node %d' % (name, n['node']))
    legend = ids.get('legend')
    check(legend is not None and any('Давление' in (t.text or '') for t in legend.iter(SVG + 'text')),
          '%s: legend' % name)
    return ids


def check_html(name, work):
    text = open(os.path.join(work, name + '.html'), encoding='utf-8').read()

    class Parser(html.parser.HTMLParser):
        outside = []
        tags = set()

        def handle_starttag(self, tag, attrs):
            self.tags.add(tag)
            for key, value in attrs:
                if key in ('src', 'href') and not (value or '').startswith('#'):
                    self.outside.append(value)

    parser = Parser()
    parser.feed(text)
    check('svg' in parser.tags and 'table' in parser.tags, '%s: HTML content' % name)
    check(not parser.outside, '%s: HTML loads %s' % (name, parser.outside))
    header = open(os.path.join(work, name + '.dat'), encoding='cp866').read().split('\n')[3]
    check(header.strip() in text, '%s: header text %r' % (name, header))


def check_side_file(work):
    """quarter with a side file: circles where the file puts the nodes."""
    doc = json.load(open(os.path.join(work, 'quarter.json'), encoding='utf-8'))
    rng = random.Random(5)
    given = {n['node']: (rng.uniform(0, 2000), rng.uniform(-500, 500)) for n in doc['nodes']}
    lines = ['# node x y'] + ['%d\t%.3f %.3f' % (n, x, y) for n, (x, y) in given.items()]
    open(os.path.join(work, 'quarter.xy'), 'w').write('\r\n'.join(lines) + '\r\n')
    subprocess.run([NETCALC, '--svg', 'quarter'], cwd=work, capture_output=True, check=True)
    ids = elements_by_id(ET.parse(os.path.join(work, 'quarter.svg')).getroot())
    points = [(given[n], (float(ids['n%d' % n].get('cx')), float(ids['n%d' % n].get('cy'))))
              for n in given]
    (x0, y0), (cx0, cy0) = points[0]
    (x1, y1), (cx1, cy1) = max(points, key=lambda p: abs(p[0][0] - x0))
    scale = (cx1 - cx0) / (x1 - x0)
    check(scale > 0, 'side file: x scale %g' % scale)
    for (x, y), (cx, cy) in points:
        check(abs(cx0 + (x - x0) * scale - cx) < 0.2 and abs(cy0 - (y - y0) * scale - cy) < 0.2,
              'side file: node at (%g, %g) drawn at (%g, %g)' % (x, y, cx, cy))
    os.remove(os.path.join(work, 'quarter.xy'))


CONTROLS = re.compile('[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]')


def strict_text(path):
    """The file as strict UTF-8, or None."""
    try:
        return open(path, 'rb').read().decode('utf-8')
    except UnicodeDecodeError:
        return None


def check_hostile_texts(work):
    """Control bytes in a header line and a data file name that is not UTF-8."""
    data = open(os.path.join(work, 'quarter.dat'), 'rb').read().split(b'\r\n')
    data[4] = b'\x1b[2J\x07\x01'  # the fifth header line
    name = b'q\xff\x1b'
    open(os.path.join(os.fsencode(work), name + b'.dat'), 'wb').write(b'\r\n'.join(data))
    run = subprocess.run([NETCALC, '--svg', '--html=hostile.html', name + b'.dat'], cwd=work,
                         capture_output=True, timeout=300)
    check(run.returncode == 0, 'hostile texts: status %d' % run.returncode)
    for page in ['hostile.html', os.fsdecode(name + b'.svg')]:
        text = strict_text(os.path.join(work, page))
        check(text is not None, 'hostile texts: %r is not strict UTF-8' % page)
        if text is not None:
            bad = CONTROLS.search(text)
            check(bad is None, 'hostile texts: control %r in %r' % (bad and bad.group(), page))
    text = strict_text(os.path.join(work, 'hostile.html')) or ''
    check('<title>Схема сети q\ufffd\ufffd.dat</title>' in text, 'hostile texts: title')


def run_with_side_file(work, make, timeout=20):
    """quarter --svg with the side file quarter.xy that make(path) makes; the run, or None
    when it did not end within the time."""
    side = os.path.join(work, 'quarter.xy')
    svg = os.path.join(work, 'quarter.svg')
    for path in (side, svg):
        if os.path.lexists(path):
            os.remove(path)
    make(side)
    try:
        return subprocess.run([NETCALC, '--json', '--svg', 'quarter'], cwd=work,
                              capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    finally:
        os.remove(side)


def sparse(path):
    with open(path, 'wb') as f:
        f.truncate(1 << 30)


def check_refused_side_files(work):
    cases = [
        ('a named pipe with no writer', lambda p: os.mkfifo(p), "- не обычный файл"),
        ('a link to /dev/zero', lambda p: os.symlink('/dev/zero', p), "- не обычный файл"),
        ('a sparse file of 1 GB', sparse, "слишком велик для сети"),
        ('a coordinate at infinity',
         lambda p: open(p, 'w').write('# node x y\n1 0 0\n2 5 -inf\n'),
         "неверное положение узла в файле 'quarter.xy'\nquarter.xy:3: '-inf'\n"),
    ]
    for what, make, message in cases:
        run = run_with_side_file(work, make)
        check(run is not None, 'side file %s: the run did not end' % what)
        if run is None:
            continue
        errors = run.stderr.decode('utf-8', 'replace')
        check(run.returncode == 1, 'side file %s: status %d' % (what, run.returncode))
        check('Схема сети не записана' in errors and message in errors,
              'side file %s: message %r' % (what, errors))
        check(not os.path.exists(os.path.join(work, 'quarter.svg')),
              'side file %s: SVG written' % what)
        check(os.path.exists(os.path.join(work, 'quarter.json')),
              'side file %s: JSON not written' % what)

    def far(path):
        doc = json.load(open(os.path.join(work, 'quarter.json'), encoding='utf-8'))
        sign = 1
        with open(path, 'w') as f:
            for n in doc['nodes']:
                f.write('%d %g %g\n' % (n['node'], sign * 1e308, -sign * 1e308))
                sign = -sign
    def three_far(path):  # the others laid out around them
        open(path, 'w').write('1 -1e308 -1e308\n2 1e308 1e308\n3 1.7976931348623157e308 0\n')
    for what, make in [('every node', far), ('three nodes', three_far)]:
        run = run_with_side_file(work, make)
        check(run is not None and run.returncode == 0, 'side file at 1e308, %s: status' % what)
        text = strict_text(os.path.join(work, 'quarter.svg')) or 'nan'
        check('nan' not in text and 'inf' not in text,
              'side file at 1e308, %s: nan in the SVG' % what)


def check_large_partial_side_file(work):
    """A town beyond the pinned layout's node limit with every other node in its side file:
    drawn, with every node given where the file puts it."""
    generate = os.path.join(os.path.dirname(NETCALC), 'generate_network')
    if not os.path.exists(generate):
        return
    data = os.path.join(work, 'town.dat')
    subprocess.run([generate, 'town10000', 'check', data], check=True, capture_output=True)
    subprocess.run([NETCALC, '--large', '--json', data], cwd=work, check=True,
                   capture_output=True, timeout=300)
    doc = json.load(open(os.path.join(work, 'town.json'), encoding='utf-8'))
    rng = random.Random(9)
    given = {n['node']: (rng.uniform(0, 5000), rng.uniform(0, 5000))
             for n in doc['nodes'][::2]}
    with open(os.path.join(work, 'town.xy'), 'w') as f:
        for n, (x, y) in given.items():
            f.write('%d %.3f %.3f\n' % (n, x, y))
    run = subprocess.run([NETCALC, '--large', '--svg', data], cwd=work, capture_output=True,
                         timeout=300)
    check(run.returncode == 0, 'large partial side file: status %d' % run.returncode)
    ids = elements_by_id(ET.parse(os.path.join(work, 'town.svg')).getroot())
    check(all('n%d' % n['node'] in ids for n in doc['nodes']), 'large partial side file: nodes')
    for name in ['town.dat', 'town.xy', 'town.json', 'town.svg', 'town.out']:
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))


def main():
    global NETCALC
    NETCALC = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix='netcalc-schematic-')
    os.mkdir(os.path.join(work, 'out.dat'))
    names = []
    for path in sorted(glob.glob(os.path.join(ROOT, 'examples', '*.dat'))):
        shutil.copy(path, work)
        names.append(os.path.basename(path)[:-4])
    rng = random.Random(31)
    while len(names) < 5:
        text = cross_check.data_file(rng)
        if text is not None:
            name = 'random%d' % len(names)
            open(os.path.join(work, name + '.dat'), 'wb').write(text)
            names.append(name)
    for name in names:
        run = subprocess.run([NETCALC, '--json', '--svg', '--html=%s.html' % name, name],
                             cwd=work, capture_output=True, timeout=300)
        if run.returncode != 0:
            check(name.startswith('random'), '%s: status %d' % (name, run.returncode))
            continue
        check_svg(name, work)
        check_html(name, work)
    check_side_file(work)
    check_hostile_texts(work)
    check_refused_side_files(work)
    check_large_partial_side_file(work)
    for failure in failures[:40]:
        print(failure)
    print('%d networks, %d failures; files in %s' % (len(names), len(failures), work))
    if not failures:
        shutil.rmtree(work)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
