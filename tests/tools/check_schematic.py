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
  loads nothing from outside (no src or href but the page's own fragments).

Usage: check_schematic.py NETCALC
"""
import glob
import html.parser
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
    for failure in failures[:40]:
        print(failure)
    print('%d networks, %d failures; files in %s' % (len(names), len(failures), work))
    if not failures:
        shutil.rmtree(work)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
