#!/usr/bin/env python3
"""netcalc's studies after the calculation (--outages, --reserve) as the program writes them.

For the bundled quarter (a design, low pressure), the medium-pressure ring, the tree example
(every section a bridge) and a --large town of 10^3 sections, with the result files asked
for:
- the runs with -j 1 and -j 16 give the same bytes: console text, CSV tables, HTML page and
  the JSON results (all but the phase times);
- the JSON validates against the schema; its outages are ranked worst first and hold every
  section of the set once; PREFIX.outages.csv and the nodes' reserve column say what the
  JSON says;
- the report and the export copy are those of the run without the options;
- --outages=@FILE takes the sections of the file, and refuses a line that is none.
Then, where Chromium starts, the page of the quarter is loaded with a probe that clicks the
first outage row and reads the picture back: the section taken out is dashed, the sections
of the nodes cut off are grey, and the reserve colouring changes the colours.

Usage: check_studies.py NETCALC GENERATE_NETWORK
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCHEMA = os.path.join(ROOT, 'calc', 'results', 'netcalc_results.schema.json')

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what)


def run(netcalc, work, args, name):
    done = subprocess.run([netcalc, '-q'] + args + [name + '.dat'], cwd=work,
                          capture_output=True, timeout=600)
    return done.returncode, done.stdout + done.stderr


def files_of(work, name):
    found = {}
    for f in sorted(os.listdir(work)):
        if f.startswith(name) and not f.endswith('.dat'):
            found[f] = open(os.path.join(work, f), 'rb').read()
    return found


def without_times(text):
    doc = json.loads(text)
    doc['figures'].pop('phase_seconds')
    return doc


def f32(text):
    """A written float as the 32-bit float it stands for: the CSV and the JSON may write a
    float that lies halfway between two shortest forms differently (147.078125 as 147.07812
    and 147.07813)."""
    return struct.unpack('f', struct.pack('f', float(text)))[0]


def rank_key(o):
    failing = len(o['cut_off']['nodes']) + o.get('below_target', 0)
    return (o['settled'], -failing, o['lowest']['pressure'] if o['settled'] else 0, o['section'])


def check_network(netcalc, base_dir, name, large, schema):
    extra = ['--large'] if large else []
    asked = ['--outages=all', '--reserve', '--json', '--csv=' + name, '--html=' + name + '.html']
    outs = {}
    for jobs in ('1', '16'):
        work = os.path.join(base_dir, name + '-j' + jobs)
        os.makedirs(os.path.join(work, 'out.dat'))
        shutil.copy(os.path.join(base_dir, name + '.dat'), work)
        status, console = run(netcalc, work, extra + asked + ['-j', jobs], name)
        check(status in (0,), '%s -j %s: status %d: %s' % (name, jobs, status, console[-300:]))
        outs[jobs] = (console, files_of(work, name), work)
    (c1, f1, w1), (c16, f16, _) = outs['1'], outs['16']
    check(c1 == c16, '%s: the console differs with -j 1 and -j 16' % name)
    check(sorted(f1) == sorted(f16), '%s: the files differ: %s %s' % (name, sorted(f1), sorted(f16)))
    for f in f1:
        if f.endswith('.json'):
            check(without_times(f1[f]) == without_times(f16.get(f, b'{}')),
                  '%s: %s differs with -j 1 and -j 16' % (name, f))
        elif f.endswith('.html'):
            # The footer names the minute of the calculation.
            strip = lambda b: re.sub(rb'\d{4}-\d\d-\d\d \d\d:\d\d UTC', b'', b)
            check(strip(f1[f]) == strip(f16.get(f, b'')), '%s: %s differs' % (name, f))
        else:
            check(f1[f] == f16.get(f), '%s: %s differs with -j 1 and -j 16' % (name, f))

    doc = json.loads(f1[name + '.json'])
    if schema is not None:
        import jsonschema
        try:
            jsonschema.validate(doc, schema)
        except jsonschema.ValidationError as e:
            check(False, '%s: the JSON does not validate: %s' % (name, e.message))
    outages = doc['outages']
    check(sorted(o['section'] for o in outages) == list(range(1, len(doc['sections']) + 1)),
          '%s: not every section once among the outages' % name)
    check([rank_key(o) for o in outages] == sorted(rank_key(o) for o in outages),
          '%s: the outages are not ranked worst first' % name)
    numbers = {n['node'] for n in doc['nodes']}
    for o in outages:
        check(set(o['cut_off']['nodes']) <= numbers, '%s: a cut-off node that is none' % name)
    csv = f1[name + '.outages.csv'].decode().split('\r\n')
    check(csv[-1] == '' and len(csv) == len(outages) + 2, '%s: outage CSV rows' % name)
    for line, o in zip(csv[1:], outages):
        fields = line.split(',')
        check(int(fields[1]) == o['section'] and len(fields) == 9,
              '%s: CSV row %s against %s' % (name, line, o))
        if o['settled']:
            check(int(fields[3]) == o['lowest']['node'] and
                  f32(fields[4]) == f32(o['lowest']['pressure']) and
                  int(fields[5]) == len(o['cut_off']['nodes']) and
                  f32(fields[6]) == f32(o['cut_off']['load_m3h']) and
                  int(fields[7]) == o['below_target'], '%s: CSV row %s' % (name, line))
    sources = {s['node'] for s in doc['sources']}
    nodes_csv = f1[name + '.nodes.csv'].decode().split('\r\n')[1:-1]
    for line, n in zip(nodes_csv, doc['nodes']):
        reserve = line.split(',')[2]
        if n['node'] in sources:
            check(reserve == '' and 'reserve_m3h' not in n, '%s: a supply point with a reserve' % name)
        else:
            check(f32(reserve) == f32(n['reserve_m3h']) and n['reserve_m3h'] >= 0,
                  '%s: node %d reserve %s' % (name, n['node'], reserve))

    # The report and the export copy are the run's without the options.
    plain = os.path.join(base_dir, name + '-plain')
    os.makedirs(os.path.join(plain, 'out.dat'))
    shutil.copy(os.path.join(base_dir, name + '.dat'), plain)
    run(netcalc, plain, extra, name)
    for f in [name + '.out', os.path.join('out.dat', name + '.dat')]:
        a, b = os.path.join(w1, f), os.path.join(plain, f)
        check(os.path.exists(a) == os.path.exists(b) and
              (not os.path.exists(a) or open(a, 'rb').read() == open(b, 'rb').read()),
              '%s: %s differs from the run without the options' % (name, f))
    print('%s: %d outages, %d reserves, the same with -j 1 and -j 16' % (
        name, len(outages), sum('reserve_m3h' in n for n in doc['nodes'])))
    return w1


def check_list(netcalc, base_dir):
    work = os.path.join(base_dir, 'list')
    os.makedirs(os.path.join(work, 'out.dat'))
    shutil.copy(os.path.join(ROOT, 'examples', 'quarter.dat'), work)
    open(os.path.join(work, 'some.txt'), 'w').write('4\n\n2\r\n4\n')
    status, _ = run(netcalc, work, ['--outages=@some.txt', '--json=q.json'], 'quarter')
    doc = json.load(open(os.path.join(work, 'q.json')))
    check(status == 0 and sorted(o['section'] for o in doc['outages']) == [2, 4],
          '@FILE: the outages of the list')
    # The set names the file on the page, escaped like every name there.
    open(os.path.join(work, 'a<b>&c.txt'), 'w').write('3\n')
    status, _ = run(netcalc, work, ['--outages=@a<b>&c.txt', '--html=q.html'], 'quarter')
    page = open(os.path.join(work, 'q.html'), encoding='utf-8').read()
    check(status == 0 and '@a&lt;b&gt;&amp;c.txt' in page and '<b>' not in page,
          '@FILE: the set is not escaped on the page')
    open(os.path.join(work, 'bad.txt'), 'w').write('4\n13\n')
    status, console = run(netcalc, work, ['--outages=@bad.txt'], 'quarter')
    check(status == 1 and "Ошибка в списке участков 'bad.txt', строка 2\n".encode() in console,
          '@FILE: a line beyond the sections: %d %r' % (status, console[-200:]))
    status, console = run(netcalc, work, ['--outages=@none.txt'], 'quarter')
    check(status == 1 and "Не могу открыть файл 'none.txt'\n".encode() in console,
          '@FILE: a list that is not there')


PROBE = """<script>
(function () {
  var out = {};
  var stroke = function (k) { var p = document.getElementById('s' + k); return p ? p.getAttribute('stroke') : ''; };
  var all = function () { var s = []; for (var k = 1; document.getElementById('s' + k); ++k) s.push(stroke(k)); return s; };
  out.base = all();
  var row = document.querySelector('#outage-table tr.outage');
  row.click();
  out.section = studyData.outSections[0];
  out.after = all();
  var p = document.getElementById('s' + out.section);
  out.dashed = p ? p.style.strokeDasharray : '';
  var reserve = document.querySelector('input[name=colouring][value=reserve]');
  reserve.checked = true; reserve.dispatchEvent(new Event('change'));
  out.reserve = all();
  var pre = document.createElement('pre');
  pre.id = 'probe'; pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>
"""


def check_page(work, name):
    browser = shutil.which('chromium') or shutil.which('chromium-browser')
    if not browser:
        print('the page: no chromium here, not probed')
        return
    page = open(os.path.join(work, name + '.html'), encoding='utf-8').read()
    probed = os.path.join(work, name + '-probe.html')
    open(probed, 'w', encoding='utf-8').write(page.replace('</body>', PROBE + '</body>'))
    args = [browser, '--headless', '--disable-gpu', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--user-data-dir=' + os.path.join(work, 'profile'), '--dump-dom', 'file://' + probed]
    if os.geteuid() == 0:
        args.insert(1, '--no-sandbox')
    try:
        done = subprocess.run(args, capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        print('the page: chromium does not start here (%s), not probed' % e)
        return
    found = re.search(r'<pre id="probe">(.*?)</pre>', done.stdout.decode('utf-8', 'replace'))
    if not found:
        print('the page: chromium gave no page back, not probed')
        return
    got = json.loads(found.group(1).replace('&quot;', '"').replace('&amp;', '&'))
    doc = json.load(open(os.path.join(work, name + '.json')))
    worst = doc['outages'][0]
    check(got['section'] == worst['section'], 'the page: the first row is not the worst outage')
    check(got['dashed'] != '', 'the page: the section taken out is not dashed')
    cut = set(worst['cut_off']['nodes'])
    for k, s in enumerate(doc['sections']):
        grey = got['after'][k] == '#999999'
        check(grey == (s['start'] in cut or s['end'] in cut),
              'the page: section %d grey %s after the click' % (k + 1, grey))
    check(got['after'] != got['base'], 'the page: the click changes no colour')
    check(got['reserve'] != got['base'], 'the page: the reserve colouring changes no colour')
    print('the page: a click on outage %d dashes it and greys %d nodes\' sections' % (
        worst['section'], len(cut)))


def main():
    netcalc, generator = sys.argv[1], sys.argv[2]
    schema = None
    try:
        import jsonschema  # noqa: F401
        schema = json.load(open(SCHEMA))
    except ImportError:
        print('no jsonschema: the JSON is not validated')
    base_dir = tempfile.mkdtemp(prefix='netcalc-studies-')
    try:
        for example in ('quarter', 'medium', 'tree'):
            shutil.copy(os.path.join(ROOT, 'examples', example + '.dat'), base_dir)
        subprocess.run([generator, 'town1000', 'design', os.path.join(base_dir, 'town.dat')],
                       check=True)
        quarter = check_network(netcalc, base_dir, 'quarter', False, schema)
        check_network(netcalc, base_dir, 'medium', False, schema)
        check_network(netcalc, base_dir, 'tree', False, schema)
        check_network(netcalc, base_dir, 'town', True, schema)
        check_list(netcalc, base_dir)
        check_page(quarter, 'quarter')
    finally:
        shutil.rmtree(base_dir, ignore_errors=True)
    if failures:
        print('%d failures' % len(failures))
        return 1
    print('all checks hold')
    return 0


if __name__ == '__main__':
    sys.exit(main())
