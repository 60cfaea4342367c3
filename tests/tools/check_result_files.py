#!/usr/bin/env python3
"""Checks netcalc's JSON and CSV results against its report, its export copy and the data file.

For the bundled examples and a fixed set of random networks (cross_check.py's generator, every
calculation code, design and check runs, several supply points), runs
`netcalc --json --csv=NAME NAME.dat` and checks, independently of netcalc's code:

- the JSON validates against calc/results/netcalc_results.schema.json;
- every section's flow and pressures, read back as 32-bit floats and formatted with the
  report's printf pattern, give exactly the report's row (node order by the higher pressure);
- the flows satisfy continuity at every node: what flows in less what flows out is the node's
  load, worked out here from the data file (path loads halved onto both ends, district loads
  spread by weight, consumers; nothing at a further supply point's node), and the supply
  points deliver the rest; the supply points together deliver the total flow;
- the CSV tables hold the same values as the JSON;
- after a design, the sizes equal those of the export copy's section records;
- the verdict agrees with the node pressures: the nodes below zero and below the target
  counted here, the lowest node the lowest of the list, the minimum met when it is reached.

The examples also with --verify (the steady state beside the result), --precise (all of the
above again) and --large, each against the schema; and the schema refuses a document whose
phases are not those of its kind of run (one taken away, or one of another kind added).

Usage: check_result_files.py NETCALC [RANDOM_NETWORKS]
Exit status 0 when every check holds.
"""
import csv
import glob
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import jsonschema

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import cross_check  # noqa: E402  (the random network generator)

SCHEMA = os.path.join(ROOT, 'calc', 'results', 'netcalc_results.schema.json')
ROW = '%4d        %5d - %-5d  %5d          %9.1f   %7.2f  %7.2f %7.0f'
failures = []


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def data_records(text):
    """The parameter record and the records after it, as the format lays them out."""
    lines = text.split('\n')
    tokens = ' '.join(lines[7:]).split()
    pos = 0

    def take(count):
        nonlocal pos
        got = tokens[pos:pos + count]
        pos += count
        return got

    n, code, _, _, _, pmin, nsrc, ncons, ndist, npipes = take(10)
    n, code, nsrc, ncons, ndist = int(n), int(code), int(nsrc), int(ncons), int(ndist)
    variant = code % 10
    districts = ndist if variant in (1, 2) else 1
    sections = []
    for _ in range(n):
        fields = take(7 if districts != 1 else 6)
        d = int(fields[0]) if districts != 1 else 1
        a, b, load, length, size, flag = fields[-6:]
        sections.append((d, int(a), int(b), f32(float(load)), int(length), int(size), int(flag)))
    sources = [int(take(3)[0]) for _ in range(nsrc)]
    consumers = []
    if variant != 3:
        for _ in range(ncons):
            node, flow = take(2)
            consumers.append((int(node), f32(float(flow))))
    district_loads = [f32(float(take(1)[0])) for _ in range(districts)] if variant in (1, 2) else []
    return variant, sections, sources, consumers, district_loads


def node_loads(text):
    variant, sections, sources, consumers, district_loads = data_records(text)
    loads = {}
    if variant == 3:
        for _, _, b, load, _, _, _ in sections:
            loads[b] = loads.get(b, 0.0) + load
    else:
        weights = {}
        for d, _, _, load, length, _, _ in sections:
            w = load * length if variant == 2 else load
            weights[d] = weights.get(d, 0.0) + w
        for d, a, b, load, length, _, _ in sections:
            if variant == 0:
                path = load
            else:
                w = load * length if variant == 2 else load
                path = district_loads[d - 1] * w / weights[d]
            loads[a] = loads.get(a, 0.0) + path / 2
            loads[b] = loads.get(b, 0.0) + path / 2
        for node, flow in consumers:
            loads[node] = loads.get(node, 0.0) + flow
    for node in sources[1:]:
        loads[node] = 0.0  # a further supply point's node carries no load
    return loads


def report_rows(report):
    lines = report.decode('cp866').split('\r\n')
    start = next(i for i, line in enumerate(lines) if 'в начале  в конце' in line) + 1
    return lines[start:]


def check_verdict(name, doc):
    v = doc['verdict']
    pressures = [f32(n['pressure']) for n in doc['nodes']]
    minimum = f32(doc['network']['min_pressure'])
    target = f32(doc['lowest']['target'])
    low = min(pressures)
    check(v['negative_pressure_nodes'] == sum(p < 0 for p in pressures),
          '%s: verdict: nodes below zero' % name)
    check(v['nodes_below_target'] == sum(p < target for p in pressures),
          '%s: verdict: nodes below the target' % name)
    check(f32(v['lowest']['pressure']) == low and v['lowest']['node'] == doc['lowest']['node'],
          '%s: verdict: lowest' % name)
    check(v['meets_minimum'] == (low >= minimum), '%s: verdict: minimum' % name)
    check(v['meets_target'] == (low >= target), '%s: verdict: target' % name)
    check(f32(v['minimum']) == minimum and f32(v['target']) == target,
          '%s: verdict: minimum and target' % name)


def check_network(name, work, schema):
    doc = json.load(open(os.path.join(work, name + '.json'), encoding='utf-8'))
    try:
        jsonschema.validate(doc, schema)
    except jsonschema.ValidationError as e:
        check(False, '%s: schema: %s' % (name, e.message))
        return
    check_verdict(name, doc)
    sections = doc['sections']
    rows = report_rows(open(os.path.join(work, name + '.out'), 'rb').read())
    net = {}
    for k, s in enumerate(sections, 1):
        # The report's row starts at the end with the higher pressure, the file's start
        # node first when both are equal.
        p_start = s['pressure_from'] if s['from'] == s['start'] else s['pressure_to']
        p_end = s['pressure_to'] if s['from'] == s['start'] else s['pressure_from']
        p_start, p_end = f32(p_start), f32(p_end)
        first, second, high, low = s['start'], s['end'], p_start, p_end
        if not p_start >= p_end:
            first, second, high, low = s['end'], s['start'], p_end, p_start
        expected = ROW % (k, first, second, s['length_m'], f32(s['flow_m3h']), high, low,
                          f32(s['pipe']['outer_mm']))
        check(rows[k - 1] == expected, '%s: section %d: report %r, JSON %r' % (
            name, k, rows[k - 1], expected))
        check({s['from'], s['to']} == {s['start'], s['end']}, '%s: section %d ends' % (name, k))
        net[s['to']] = net.get(s['to'], 0.0) + s['flow_m3h']
        net[s['from']] = net.get(s['from'], 0.0) - s['flow_m3h']

    total = doc['total_flow_m3h']
    tolerance = 1e-5 * max(1.0, total) + 1e-4
    loads = node_loads(open(os.path.join(work, name + '.dat'), encoding='cp866').read())
    supplied = {}
    for source in doc['sources']:
        supplied[source['node']] = supplied.get(source['node'], 0.0) + source['flow_m3h']
    check(abs(sum(supplied.values()) - total) <= tolerance, '%s: supply %g, total %g' % (
        name, sum(supplied.values()), total))
    check(abs(sum(loads.values()) - total) <= tolerance, '%s: loads %g, total %g' % (
        name, sum(loads.values()), total))
    for node in set(net) | set(loads):
        balance = net.get(node, 0.0) + supplied.get(node, 0.0) - loads.get(node, 0.0)
        check(abs(balance) <= tolerance, '%s: node %d: in - out + supplied - load = %g' % (
            name, node, balance))
    check(sorted(n['node'] for n in doc['nodes']) == sorted(net), '%s: node list' % name)

    with open(os.path.join(work, name + '.sections.csv'), newline='', encoding='utf-8') as f:
        table = list(csv.DictReader(f))
    check(len(table) == len(sections), '%s: CSV sections' % name)
    for row, s in zip(table, sections):
        unit = doc['network']['pressure_unit'].replace('/', '_')
        flat = dict(s, pipe_number=s['pipe']['number'], outer_mm=s['pipe']['outer_mm'],
                    wall_mm=s['pipe']['wall_mm'])
        flat['pressure_from_' + unit] = s['pressure_from']
        flat['pressure_to_' + unit] = s['pressure_to']
        for column, text in row.items():
            check(f32(float(text)) == f32(flat[column]), '%s: CSV section %s %s: %s vs %r' % (
                name, s['index'], column, text, flat[column]))
    with open(os.path.join(work, name + '.nodes.csv'), newline='', encoding='utf-8') as f:
        unit = doc['network']['pressure_unit'].replace('/', '_')
        nodes = [(int(r['node']), f32(float(r['pressure_' + unit]))) for r in csv.DictReader(f)]
    check(nodes == [(n['node'], f32(n['pressure'])) for n in doc['nodes']], '%s: CSV nodes' % name)

    if doc['network']['calculation'] == 'design':
        export = open(os.path.join(work, 'out.dat', name + '.dat'), encoding='cp866').read()
        records = data_records(export)[1]
        check([r[5] for r in records] == [s['pipe']['number'] for s in sections],
              '%s: export sizes' % name)


def run_json(netcalc, work, name, options, schema):
    """The JSON results of a run with `options`, checked against the schema; None when the
    run fails."""
    path = '%s%s.json' % (name, ''.join(options))
    run = subprocess.run([netcalc, '-q'] + options + ['--json=' + path, name], cwd=work,
                         capture_output=True, timeout=300)
    if not check(run.returncode == 0, '%s %s: status %d' % (name, options, run.returncode)):
        return None
    doc = json.load(open(os.path.join(work, path), encoding='utf-8'))
    for error in jsonschema.Draft7Validator(schema).iter_errors(doc):
        check(False, '%s %s: %s' % (name, options, error.message))
    return doc


def check_phases(netcalc, work, design, schema):
    """The schema asks for the phases that each kind of run has: a document of a design with
    one of them taken away, or with one that its kind of run never has, is refused."""
    validator = jsonschema.Draft7Validator(schema)
    docs = {options: run_json(netcalc, work, design, list(options), schema)
            for options in ((), ('--verify',), ('--large',), ('--precise',))}
    if any(doc is None for doc in docs.values()):
        return
    phases = lambda options: docs[options]['figures']['phase_seconds']
    cases = [((), 'refine', None), ((), 'results', None), ((), 'initial_sizing', None),
             (('--verify',), 'verify', None), (('--large',), 'calculate', None),
             ((), None, 'verify'), ((), None, 'calculate'), (('--large',), None, 'refine'),
             (('--large',), 'design_trim', None), (('--precise',), 'design_initial_flows', None),
             ((), None, 'design_enlargement')]
    for options, taken, added in cases:
        doc = json.loads(json.dumps(docs[options]))
        times = doc['figures']['phase_seconds']
        if taken is not None:
            check(taken in phases(options), '%s %s: no phase %s' % (design, options, taken))
            del times[taken]
        if added is not None:
            times[added] = 0.0
        check(not validator.is_valid(doc), '%s %s: the schema takes the phases %s' % (
            design, options, sorted(times)))


def main():
    netcalc = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    schema = json.load(open(SCHEMA, encoding='utf-8'))
    jsonschema.Draft7Validator.check_schema(schema)
    work = tempfile.mkdtemp(prefix='netcalc-results-')
    os.mkdir(os.path.join(work, 'out.dat'))
    names = []
    for path in sorted(glob.glob(os.path.join(ROOT, 'examples', '*.dat'))):
        shutil.copy(path, work)
        names.append(os.path.basename(path)[:-4])
    rng = random.Random(13)
    while len(names) < 3 + count:
        text = cross_check.data_file(rng)
        if text is None:
            continue
        name = 'random%d' % len(names)
        open(os.path.join(work, name + '.dat'), 'wb').write(text)
        names.append(name)
    checked = 0
    for name in names:
        run = subprocess.run([netcalc, '--json', '--csv=' + name, name], cwd=work,
                             capture_output=True, timeout=300)
        if run.returncode != 0:
            # A random network that netcalc refuses (a supply point among the first nodes
            # reached) has no results; the examples must all calculate.
            check(name.startswith('random'), '%s: status %d' % (name, run.returncode))
            continue
        check_network(name, work, schema)
        checked += 1
    # --verify adds the steady state of the final sizes: it must follow the schema and speak of
    # this network (its nodes and section positions), and say "meets" exactly when the true
    # lowest pressure reaches the target.
    for name in names[:3]:
        run = subprocess.run([netcalc, '-q', '--verify', '--json=%s.verify.json' % name, name],
                             cwd=work, capture_output=True, timeout=300)
        check(run.returncode == 0, '%s --verify: status %d' % (name, run.returncode))
        if run.returncode != 0:
            continue
        doc = json.load(open(os.path.join(work, name + '.verify.json'), encoding='utf-8'))
        for error in jsonschema.Draft7Validator(schema).iter_errors(doc):
            check(False, '%s --verify: %s' % (name, error.message))
        state = doc.get('steady_state')
        check(state is not None, '%s --verify: no steady_state' % name)
        if state is None:
            continue
        nodes = {n['node'] for n in doc['nodes']}
        check(state['lowest']['node'] in nodes, '%s: lowest node not in the network' % name)
        check(state['max_pressure_deviation']['node'] in nodes,
              '%s: deviation node not in the network' % name)
        positions = {s['index'] for s in doc['sections']}
        check(all(i in positions for i in state['reversed']),
              '%s: a reversed section that is not in the file' % name)
        check(state['meets_target'] == (state['lowest']['pressure'] >= state['target']),
              '%s: meets_target disagrees with the pressures' % name)
        check(abs(state['target'] - doc['lowest']['target']) <= 1e-4 * abs(state['target']),
              '%s: the steady state has another target than the calculation' % name)
    # --precise keeps the layout of the results (the same checks in a folder of its own);
    # --precise and --large name the precise solver's work in their figures.
    precise = os.path.join(work, 'precise')
    os.makedirs(os.path.join(precise, 'out.dat'))
    for name in names[:3]:
        shutil.copy(os.path.join(work, name + '.dat'), precise)
        run = subprocess.run([netcalc, '-q', '--precise', '--json', '--csv=' + name, name],
                             cwd=precise, capture_output=True, timeout=300)
        if check(run.returncode == 0, '%s --precise: status %d' % (name, run.returncode)):
            check_network(name, precise, schema)
        for options in (['--precise'], ['--large']):
            doc = run_json(netcalc, work, name, options, schema)
            if doc is not None:
                check(doc['figures']['precise_solves'] > 0, '%s %s: no precise solve' % (
                    name, options[0]))
    check_phases(netcalc, work, names[0], schema)
    for failure in failures[:40]:
        print(failure)
    print('%d networks checked, %d failures; files in %s' % (checked, len(failures), work))
    if not failures:
        shutil.rmtree(work)
    sys.exit(1 if failures or checked < 3 else 0)


if __name__ == '__main__':
    main()
