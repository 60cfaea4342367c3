#!/usr/bin/env python3
"""The Windows netcalc.exe under Wine against the Linux netcalc, run for run.

Each case runs both programs in a scratch directory of their own with the same data files,
arguments and standard input: the Linux one in a session without a controlling terminal, the
Windows one under Wine without a console window, so that both write their console text to the
standard error stream. The exit status, the standard output, the standard error stream (the
console text and the messages) and every file the run leaves (reports, export copies,
printer files) must be the same bytes. The cases: the bundled examples, the test networks of
tests/data, faults with their messages and statuses, the interactive dialogue, the paged
printer output under keys, the options (the steady-state solver's among them), and random networks of every calculation code
(tests/tools/cross_check.py's generator). Messages that name a host path of the swap file
differ by design: those are checked against the Windows form directly. A normal end must
leave no private swap folder in the Windows temporary folder, nor does a fault of the data.

Usage: compare_netcalc.py LINUX_NETCALC WINDOWS_NETCALC_EXE WINE [RANDOM_COUNT [SEED
                          [FOLDER]]]
FOLDER: further data files (*.dat) to compare, each in a run of its own (the benchmark
networks); those in FOLDER/large are run with --large.
WINEPREFIX must name a prepared Wine prefix; WINEDEBUG=-all keeps Wine quiet.
"""
import concurrent.futures
import glob
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'tools'))
import cross_check  # noqa: E402  (the random network generator)

BANNER = 'Проектирование и расчет газопроводов, версия 1.3 - Зелар '
HEAD = ' a\r\n b\r\n c\r\n d\r\nн/д\r\n 1 \r\n 01.01.2024\r\n'


def dat(text):
    return text.encode('cp866')


# Faulty data files: name, content, the message that follows the progress line, and the
# status. The texts are those of the README's table of messages.
FAULTS = [
    ('code4', HEAD + ' 1  4  .73  .0000145  1.1  0  1  0  1  1 \r\n'
     ' 1  2  5  100  1  2 \r\n 1  300  100 \r\n 57  3 \r\n', 'Ошибка в параметрах\n', 1),
    ('toobig', HEAD + ' 1799  0  .73  .0000145  1.1  0  1  0  1  1 \r\n'
     ' 1  2  5  100  1  2 \r\n', 'Сеть слишком велика\n', 1),
    ('shortsection', HEAD + ' 2  0  .73  .0000145  1.1  0  1  0  1  1 \r\n'
     ' 1  2  5  100  1  2 \r\n 2  3 \r\n 1  300  100 \r\n 57  3 \r\n',
     'Ошибка в записи участка 2\n', 1),
    ('repeated', HEAD + ' 2  0  .73  .0000145  1.1  0  1  0  1  1 \r\n'
     ' 1  2  5  100  1  2 \r\n 2  1  5  100  1  2 \r\n 1  300  100 \r\n 57  3 \r\n',
     'Повторение участков: 2,1', 1),
    ('badpipe', HEAD + ' 1  0  .73  .0000145  1.1  0  1  0  1  1 \r\n'
     ' 1  2  5  100  1  2 \r\n 1  300  100 \r\n 5  3 \r\n', 'Ошибка в размере трубы 1\n', 1),
    ('split', HEAD + ' 2  0  .73  .0000145  1.1  0  1  0  1  1 \r\n'
     ' 1  2  5  100  1  2 \r\n 5  6  5  100  1  2 \r\n 1  300  100 \r\n 57  3 \r\n',
     'Несвязный граф: точка 5\n', 1),
]


def comparable(path, content):
    """A file's bytes as they must agree; in JSON results the measured phase times (which no
    two runs share) are left out."""
    if not path.endswith('.json'):
        return content

    def drop_times(value):
        if isinstance(value, dict):
            return {k: drop_times(v) for k, v in value.items() if k != 'phase_seconds'}
        if isinstance(value, list):
            return [drop_times(v) for v in value]
        return value
    try:
        return json.dumps(drop_times(json.loads(content)), sort_keys=True).encode()
    except ValueError:
        return content


def console_text(text):
    """The standard error stream as it must agree: the progress lines that a slow phase
    writes over one another and blanks again (how many, and their counts, depend on the
    machine's speed) are left out."""
    return re.sub(rb'(?:\r[^\r\n]+)+\r +\r', b'', text)


class Runner:
    def __init__(self, linux, windows, wine, scratch):
        self.linux, self.windows, self.wine, self.scratch = linux, windows, wine, scratch
        self.failures = []
        self.cases = 0
        self.linux_swap_left = []  # per Linux run, the swap folders it left
        self.users = os.path.join(os.environ['WINEPREFIX'], 'drive_c', 'users')

    def swap_folders(self):
        """The private swap folders in the Windows user folders (the temporary folder lies in
        one of them, where depends on the version of Wine)."""
        found = []
        for directory, names, _ in os.walk(self.users):
            found += [os.path.join(directory, n) for n in names if n.startswith('netcalc-')]
            if os.path.relpath(directory, self.users).count(os.sep) >= 3:
                names[:] = []
        return found

    def run_one(self, side, name, files, args, stdin):
        work = os.path.join(self.scratch, name, side)
        os.makedirs(os.path.join(work, 'out.dat'))
        temp = os.path.join(self.scratch, name, side + '-tmp')
        os.makedirs(temp)
        for file_name, content in files.items():
            with open(os.path.join(work, file_name), 'wb') as f:
                f.write(content)
        env = dict(os.environ, TMPDIR=temp)
        if side == 'linux':
            command = ['setsid', '-w', self.linux] + args
        else:
            command = [self.wine, self.windows] + args
        run = subprocess.run(command, cwd=work, input=stdin, capture_output=True, env=env,
                             timeout=300)
        if side == 'linux':
            self.linux_swap_left.append(len(os.listdir(temp)))
        left = {}
        for directory, _, names in os.walk(work):
            for file_name in names:
                path = os.path.join(directory, file_name)
                with open(path, 'rb') as f:
                    left[os.path.relpath(path, work)] = f.read()
        return run.returncode, run.stdout, run.stderr, left

    def fail(self, name, text):
        self.failures.append('%s: %s' % (name, text))

    def compare(self, name, files, args, stdin=b'', expect=None):
        """Runs both; returns the Windows outcome. expect: (last stderr text, status)."""
        self.cases += 1
        linux = self.run_one('linux', name, files, args, stdin)
        windows = self.run_one('windows', name, files, args, stdin)
        labels = ('exit status', 'standard output', 'standard error')
        outcomes = zip(labels, linux[:2] + (console_text(linux[2]),),
                       windows[:2] + (console_text(windows[2]),))
        for label, a, b in outcomes:
            if a != b:
                self.fail(name, '%s differs: Linux %r, Windows %r' % (label, a[-300:] if
                          isinstance(a, bytes) else a, b[-300:] if isinstance(b, bytes) else b))
        for path in sorted(set(linux[3]) | set(windows[3])):
            if path in files and linux[3].get(path) == files[path] == windows[3].get(path):
                continue
            if comparable(path, linux[3].get(path, b'')) != comparable(path, windows[3].get(path, b'')) \
                    or (path in linux[3]) != (path in windows[3]):
                self.fail(name, 'file %s differs (Linux %s bytes, Windows %s bytes)' % (
                    path, len(linux[3].get(path, b'')) if path in linux[3] else 'no',
                    len(windows[3].get(path, b'')) if path in windows[3] else 'no'))
        if expect is not None:
            message, status = expect
            if windows[0] != status or message.encode() not in windows[2]:
                self.fail(name, 'expected status %d and %r, got %d and %r' % (
                    status, message, windows[0], windows[2][-200:].decode(errors='replace')))
            if status == 0 and not any(path.endswith('.out') and windows[3][path]
                                       for path in windows[3]):
                self.fail(name, 'no report written')
        return windows


def examples():
    files = {}
    for path in sorted(glob.glob(os.path.join(ROOT, 'examples', '*.dat'))):
        with open(path, 'rb') as f:
            files[os.path.basename(path)] = f.read()
    return files


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    linux, windows = (os.path.abspath(p) for p in sys.argv[1:3])
    wine = sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 60
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 16
    further = sorted(glob.glob(os.path.join(sys.argv[6], '*.dat'))) if len(sys.argv) > 6 else []
    further_large = sorted(glob.glob(os.path.join(sys.argv[6], 'large', '*.dat'))) \
        if len(sys.argv) > 6 else []
    scratch = tempfile.mkdtemp(prefix='netcalc-windows-')
    runner = Runner(linux, windows, wine, scratch)
    for folder in runner.swap_folders():
        shutil.rmtree(folder, ignore_errors=True)

    jobs = []  # (name, files, args, stdin, expect)
    bundled = examples()
    names = [n[:-4] for n in bundled]
    jobs.append(('examples', bundled, names, b'', None))
    for name in names:
        jobs.append(('example-' + name, {name + '.dat': bundled[name + '.dat']}, [name], b'',
                     None))
    for path in sorted(glob.glob(os.path.join(ROOT, 'tests', 'data', '*.dat'))):
        with open(path, 'rb') as f:
            base = os.path.basename(path)
            jobs.append(('data-' + base[:-4], {base: f.read()}, [base[:-4]], b'', None))
    for name, text, message, status in FAULTS:
        jobs.append(('fault-' + name, {name + '.dat': dat(text)}, [name, 'never'], b'',
                     (message, status)))
    jobs.append(('fault-missing', {}, ['missing'], b'', ("Не могу открыть файл 'missing.dat'\n", 1)))
    jobs.append(('fault-nodir', {'tree.dat': bundled['tree.dat']}, ['tree', 'nodir/x'], b'', None))
    tree = {'tree.dat': bundled['tree.dat']}
    jobs.append(('interactive', tree, [], b'tree\nres\n\n', None))
    jobs.append(('interactive-crlf', tree, [], b'tree\r\nres\r\n\r\n', None))
    jobs.append(('interactive-eof', tree, [], b'tree\n', None))
    jobs.append(('printer', tree, ['--printer=lp.txt'], b'tree\n\n\r\n', None))
    quarter = {'quarter.dat': bundled['quarter.dat']}
    jobs.append(('printer-keys', quarter, ['--printer=lp.txt'],
                 'quarter\n\nН\nв\n\r\nn\x1b'.encode(), None))
    jobs.append(('option-bad', tree, ['--colour', 'tree'], b'', None))
    jobs.append(('option-version', {}, ['--version'], b'', None))
    jobs.append(('option-dashes', tree, ['--', 'c:', 'tree'], b'', None))
    jobs.append(('option-quiet', bundled, ['-q'] + names, b'', None))
    jobs.append(('results-json-csv', quarter, ['--json', '--csv=q', 'quarter'], b'', None))
    # Map layers in the side file's own coordinates (no system named) are the same on both;
    # without the side file both refuse them.
    quarter_xy = ''.join('%d %d %d\r\n' % (n, 100 * (n % 4), 100 * (n // 4))
                         for n in range(1, 11)).encode()
    jobs.append(('results-geojson', dict(quarter, **{'quarter.xy': quarter_xy}),
                 ['--geojson', 'quarter'], b'', ('', 0)))
    jobs.append(('results-geojson-no-xy', quarter, ['--geojson=q.geojson', 'quarter'], b'',
                 ("Нет файла 'quarter.xy' с положением узлов", 2)))
    jobs.append(('option-utf8', bundled, ['--utf8'] + names, b'', None))
    # The steady-state solver: its console lines, its closing report line, its JSON object,
    # and the large reader with its own report rows.
    jobs.append(('option-verify', bundled, ['--verify', '--json'] + names, b'', ('', 0)))
    jobs.append(('option-precise', bundled, ['--precise', '--verify'] + names, b'', ('', 0)))
    jobs.append(('option-large', bundled, ['--large', '--json'] + names, b'', ('', 0)))
    jobs.append(('option-printer-apart', tree, ['--printer', 'lp.txt'], b'tree\n\n\r\n', None))
    jobs.append(('output-is-data', tree, ['--printer=lp.txt'], b'tree\ntree.dat\n\n\r\n', None))
    jobs.append(('output-old-kept', dict(tree, **{'x.out': b'old report'}),
                 ['tree', 'missing', 'x'], b'', None))

    for path in further:
        with open(path, 'rb') as f:
            base = os.path.basename(path)
            jobs.append(('network-' + base[:-4], {base: f.read()}, [base[:-4]], b'', ('', 0)))
    for path in further_large:
        with open(path, 'rb') as f:
            base = os.path.basename(path)
            jobs.append(('large-' + base[:-4], {base: f.read()}, ['--large', base[:-4]], b'',
                         ('', 0)))

    rng = random.Random(seed)
    made = 0
    while made < count:
        text = cross_check.data_file(rng)
        if text is None:
            continue
        made += 1
        jobs.append(('random-%d' % made, {'n.dat': text}, ['n'], b'', None))

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        outcomes = dict(zip([j[0] for j in jobs],
                            pool.map(lambda j: runner.compare(j[0], j[1], j[2], j[3], j[4]),
                                     jobs)))

    # Swap folders: a run leaves its own where the Linux run leaves one (a fault after the
    # first save), none otherwise.
    left = runner.swap_folders()
    expected = sum(runner.linux_swap_left)
    if len(left) != expected:
        runner.fail('swap folders', '%d left behind in the Windows temporary folder, where the '
                    'Linux runs left %d' % (len(left), expected))
    for folder in left:
        if not os.path.basename(folder).startswith('netcalc-') or \
                len(os.path.basename(folder)) != len('netcalc-XXXXXX'):
            runner.fail('swap folders', 'unexpected name %s' % folder)
        shutil.rmtree(folder, ignore_errors=True)

    # The swap file on a drive that does not exist: the Windows form of the path tried.
    runner.cases += 1
    windows = runner.run_one('windows', 'fault-drive', tree, ['Q:', 'tree'], b'')
    expected = ("Не могу открыть временный файл 'Q:\\netcalc-XXXXXX\\netcalc.$$$'\n").encode()
    if windows[0] != 4 or not windows[2].endswith(expected):
        runner.fail('fault-drive', 'status %d, %r' % (windows[0], windows[2][-120:]))

    # A printer that cannot be opened (Wine has no PRN): the report stays beside the swap file,
    # named after the data file, the run goes on and ends with status 1 (as on Linux).
    runner.cases += 1
    windows = runner.run_one('windows', 'printer-missing', tree, [], b'tree\n\n\n')
    kept = [os.path.join(f, 'tree.dat.prn') for f in runner.swap_folders()]
    kept = [k for k in kept if os.path.exists(k)]
    ending = "\\tree.dat.prn'\n\n\rИмя файла с данными ? "
    if windows[0] != 1 or "Не могу открыть принтер 'PRN'\n".encode() not in windows[2] or \
            len(kept) != 1 or not windows[2].decode().endswith(ending):
        runner.fail('printer-missing', 'status %d, %r, kept %r' % (
            windows[0], windows[2][-300:].decode(errors='replace'), kept))
    for folder in runner.swap_folders():
        shutil.rmtree(folder, ignore_errors=True)

    # The help names the Windows printer device.
    runner.cases += 1
    windows = runner.run_one('windows', 'option-help', {}, ['--help'], b'')
    if windows[0] != 0 or 'PRN'.encode() not in windows[1] or b'\r\n' in windows[1]:
        runner.fail('option-help', 'status %d, %r' % (windows[0], windows[1][-200:]))

    for failure in runner.failures:
        print('FAIL ' + failure)
    print('%d cases (%d random networks, %d further data files), %d failures; files in %s' % (
        runner.cases, count, len(further) + len(further_large), len(runner.failures), scratch))
    if not runner.failures:
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(1 if runner.failures else 0)


if __name__ == '__main__':
    main()
