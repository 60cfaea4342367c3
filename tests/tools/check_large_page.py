#!/usr/bin/env python3
"""The HTML page of a town of 10^5 sections (bench/generate_network's town100000, checked
with --large) stays under 10 MB and is still a whole page: the banner of its verdict (its
pressures fall below zero), both tables bounded to 2000 rows with the note that says so, the
profile ending at the lowest node, nothing loaded from outside; the layout's progress line
is on the console.

Usage: check_large_page.py NETCALC GENERATE_NETWORK
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

LIMIT = 10 * 1000 * 1000


def main():
    netcalc, generator = (os.path.abspath(a) for a in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix='netcalc-large-page-')
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    try:
        subprocess.run([generator, 'town100000', 'check', os.path.join(work, 'town.dat')],
                       check=True, capture_output=True)
        run = subprocess.run([netcalc, '--large', '--json', '--html=town.html', 'town'], cwd=work,
                             capture_output=True, timeout=600)
        check(run.returncode == 0, 'netcalc ended with status %d' % run.returncode)
        console = run.stderr.decode('utf-8', 'replace')
        check('Схема сети: размещение' in console, 'no progress line of the layout')
        size = os.path.getsize(os.path.join(work, 'town.html'))
        print('town100000: page of %.1f MB' % (size / 1e6))
        check(size < LIMIT, 'the page is %d bytes, more than %d' % (size, LIMIT))
        page = open(os.path.join(work, 'town.html'), encoding='utf-8').read()
        doc = json.load(open(os.path.join(work, 'town.json'), encoding='utf-8'))
        warns = doc['verdict']['negative_pressure_nodes'] > 0
        check(warns, 'the town is expected to fall below zero')
        check('class="verdict warn"' in page, 'no warning banner')
        for table in ('section-table', 'node-table'):
            at = page.find('<table id="%s"' % table)
            rows = page[at:page.find('</table>', at)].count('<tr') - 1
            check(rows == 2000, '%s holds %d rows' % (table, rows))
        check('Показаны 2000 участков' in page and 'Показаны 2000 узлов' in page,
              'no note on the rows left out')
        nodes = re.findall(r'class="profile-point"[^>]*data-node="(\d+)"', page)
        check(nodes and int(nodes[-1]) == doc['lowest']['node'], 'the profile does not end at '
              'the lowest node')
        check(not re.search(r'\s(src|href)="(?!#)', page), 'the page loads something')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print('FAIL: ' + failure)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
