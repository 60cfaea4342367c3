#!/usr/bin/env python3
"""Merges the JSON results of netcalc runs that each took a shard of one network's outages
(--outages=@SHARD with --json) into one ranked list.

Usage: merge_outages.py SHARD.json ... > outages.json

Every shard must be of the same network (the same "network" object, the same sections);
a section found in two shards is refused. The result holds "network", "shards" (how many),
"sections" (how many) and "outages", worst first by the rule netcalc ranks by: an outage
that did not settle first, then more nodes failing (cut off or below the target), then a
lower lowest pressure, then the lower section. Since netcalc ranks by the values as its files write them, the merged list
is the one a single run over every section would give. Exit status 1 with a message on a
shard that does not fit.
"""
import json
import sys


def rank_key(outage):
    lowest = outage['lowest']['pressure'] if outage['settled'] else 0
    failing = len(outage['cut_off']['nodes']) + outage.get('below_target', 0)
    return (outage['settled'], -failing, lowest, outage['section'])


def main(paths):
    if not paths:
        sys.stderr.write(__doc__)
        return 2
    network, sections, merged, seen = None, None, [], {}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            doc = json.load(f)
        if 'outages' not in doc:
            sys.stderr.write('%s: no outages (was netcalc run with --outages?)\n' % path)
            return 1
        if network is None:
            network, sections = doc['network'], len(doc['sections'])
        elif doc['network'] != network or len(doc['sections']) != sections:
            sys.stderr.write('%s: another network than %s\n' % (path, paths[0]))
            return 1
        for outage in doc['outages']:
            if outage['section'] in seen:
                sys.stderr.write('%s: section %d is also in %s\n' % (
                    path, outage['section'], seen[outage['section']]))
                return 1
            seen[outage['section']] = path
            merged.append(outage)
    merged.sort(key=rank_key)
    json.dump({'network': network, 'shards': len(paths), 'sections': sections,
               'outages': merged}, sys.stdout, ensure_ascii=False, indent=2)
    sys.stdout.write('\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
