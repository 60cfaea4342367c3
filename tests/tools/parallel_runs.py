#!/usr/bin/env python3
"""Sixteen netcalc runs at once in one folder leave the results each would leave alone.

Eight runs calculate the same network under the same names (quarter.dat: quarter.out,
quarter.json, quarter.svg, out.dat/quarter.dat), eight calculate networks of their own
(copies of the bundled examples under other names), all with --json and --svg. Every run
must end with status 0; every result must then equal, byte for byte, the result of the same
network calculated alone in a folder of its own (the JSON without its phase times, which are
measurements); no temporary file (".NAME-PID-N.tmp") may be left in the folder or in out.dat,
and no swap folder in the temporary directory.

Usage: parallel_runs.py NETCALC
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
RUNS = 16


def networks():
    """The data file of each run: eight of the same, eight of their own."""
    own = []
    for k, example in enumerate(["tree", "quarter", "medium"] * 3):
        own.append((f"own{k}", example))
    return [("quarter", "quarter")] * 8 + own[:8]


def results(folder, stem):
    """The run's result files, the JSON without its phase times."""
    found = {}
    for name in [stem + ".out", stem + ".svg", os.path.join("out.dat", stem + ".dat")]:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                found[name] = f.read()
    with open(os.path.join(folder, stem + ".json"), encoding="utf-8") as f:
        document = json.load(f)
    document["figures"].pop("phase_seconds")
    found[stem + ".json"] = document
    return found


def prepare(folder, runs):
    os.makedirs(os.path.join(folder, "out.dat"))
    for stem, example in set(runs):
        shutil.copyfile(os.path.join(EXAMPLES, example + ".dat"), os.path.join(folder, stem + ".dat"))


def main():
    netcalc = os.path.abspath(sys.argv[1])
    runs = networks()
    failures = []
    with tempfile.TemporaryDirectory(prefix="netcalc-parallel-") as root:
        temporary = os.path.join(root, "tmp")
        os.makedirs(temporary)
        env = dict(os.environ, TMPDIR=temporary)
        # Each network alone, in a folder of its own.
        expected = {}
        for stem, _ in set(runs):
            alone = os.path.join(root, "alone-" + stem)
            prepare(alone, [(stem, dict(runs)[stem])])
            done = subprocess.run([netcalc, "-q", "--json", "--svg", stem], cwd=alone, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True)
            if done.returncode != 0:
                failures.append(f"{stem} alone: status {done.returncode}: {done.stderr!r}")
                continue
            expected[stem] = results(alone, stem)

        shared = os.path.join(root, "shared")
        prepare(shared, runs)
        children = [subprocess.Popen([netcalc, "-q", "--json", "--svg", stem], cwd=shared, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE) for stem, _ in runs]
        for (stem, _), child in zip(runs, children):
            _, error = child.communicate()
            if child.returncode != 0:
                failures.append(f"{stem}: status {child.returncode}: {error!r}")
        for stem in expected:
            got = results(shared, stem)
            for name, value in expected[stem].items():
                if got.get(name) != value:
                    failures.append(f"{name} differs from the run alone")
        for folder in [shared, os.path.join(shared, "out.dat")]:
            left = [name for name in os.listdir(folder) if name.endswith(".tmp")]
            if left:
                failures.append(f"temporary files left in {folder}: {left}")
        if os.listdir(temporary):
            failures.append(f"swap folders left: {os.listdir(temporary)}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{RUNS} parallel runs: {'ok' if not failures else str(len(failures)) + ' failures'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
