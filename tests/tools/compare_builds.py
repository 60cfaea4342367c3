#!/usr/bin/env python3
"""Compares two netcalc binaries byte for byte over many networks and option sets.

Every network runs in a folder of its own with each option set, under both binaries; what
each run leaves (the report, the export copy, JSON, CSV, SVG, HTML, console text and exit
status) is compared. The JSON's phase times and its program line differ between any two
builds and are left out. Not part of the test suite: run it by hand after a change that is
meant to leave results as they are.

Usage: compare_builds.py OLD NEW [--count N] [--seed S] [--jobs J] [--sets NAMES]
  OLD, NEW  the two netcalc binaries
  --count   cross-check networks to generate (default 1000)
  --sets    comma-separated option sets (default: plain,precise,verify,files; large is run
            on the bench towns and the bench networks whatever --sets says)
Networks: examples/, tests/data/, the bench networks (build/generate_network, when built),
and COUNT networks of the cross-check generator.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import cross_check  # noqa: E402

SETS = {
    'plain': [],
    'precise': ['--precise'],
    'verify': ['--verify', '--json'],
    'files': ['--json', '--csv=c', '--svg'],
    'large': ['--large'],
}
BENCH = ['grid100', 'grid400', 'grid1798', 'tree1798', 'six1798-3', 'grid20x20', 'town1000',
         'town10000']


def corpus(work, count, seed):
    """The data files to run, each with the option sets it takes."""
    files = []
    for folder in ('examples', 'tests/data'):
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith('.dat'):
                files.append((os.path.join(ROOT, folder, name), False))
    generator = os.path.join(ROOT, 'build', 'generate_network')
    if os.path.exists(generator):
        for name in BENCH:
            for kind in ('design', 'check'):
                path = os.path.join(work, 'bench-%s-%s.dat' % (name, kind))
                subprocess.run([generator, name, kind, path], check=True,
                               stdout=subprocess.DEVNULL)
                files.append((path, True))
    rng = random.Random(seed)
    made = 0
    while made < count:
        text = cross_check.data_file(rng)
        if text is None:
            continue
        made += 1
        path = os.path.join(work, 'x%04d.dat' % made)
        open(path, 'wb').write(text)
        files.append((path, False))
    return files


def run(binary, data, options, folder):
    """What one run leaves: {name: bytes}."""
    os.makedirs(folder)
    name = os.path.basename(data)
    shutil.copy(data, os.path.join(folder, name))
    side = data[:-4] + '.xy'
    if os.path.exists(side):
        shutil.copy(side, os.path.join(folder, os.path.basename(side)))
    done = subprocess.run(['setsid', '-w', binary, '-q'] + options + [name], cwd=folder,
                          capture_output=True, timeout=900, stdin=subprocess.DEVNULL)
    left = {'status': str(done.returncode).encode(), 'stdout': done.stdout,
            'stderr': done.stderr}
    for dirpath, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(dirpath, n)
            rel = os.path.relpath(path, folder)
            if rel == name:
                continue
            body = open(path, 'rb').read()
            if n.endswith('.json'):
                try:
                    doc = json.loads(body)
                    doc.get('figures', {}).pop('phase_seconds', None)
                    doc.pop('program', None)
                    body = json.dumps(doc, sort_keys=True).encode()
                except ValueError:
                    pass
            left[rel] = body
    shutil.rmtree(folder)
    return left


def compare(job):
    old, new, data, set_name, work, index = job
    options = SETS[set_name]
    a = run(old, data, options, os.path.join(work, 'a%d' % index))
    b = run(new, data, options, os.path.join(work, 'b%d' % index))
    differ = sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))
    return data, set_name, differ


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('old')
    parser.add_argument('new')
    parser.add_argument('--count', type=int, default=1000)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--sets', default='plain,precise,verify,files')
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix='netcalc-compare-')
    jobs = []
    for data, bench in corpus(work, args.count, args.seed):
        names = args.sets.split(',')
        if bench and 'large' not in names:
            names = names + ['large']
        for set_name in names:
            jobs.append((os.path.abspath(args.old), os.path.abspath(args.new), data, set_name,
                         work, len(jobs)))
    networks = len({j[2] for j in jobs})
    same = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for data, set_name, differ in pool.map(compare, jobs):
            if differ:
                print('%s [%s]: %s differ' % (os.path.basename(data), set_name,
                                               ', '.join(differ)))
            else:
                same += 1
    print('%d networks, %d runs: %d the same, %d differ' % (networks, len(jobs), same,
                                                          len(jobs) - same))
    shutil.rmtree(work, ignore_errors=True)
    return 0 if same == len(jobs) else 1


if __name__ == '__main__':
    sys.exit(main())
