#!/usr/bin/env bash
# Builds netcalc and netin, runs netcalc in batch mode on the bundled looped town quarter
# (examples/quarter.dat), then says where the report, the export copy and the JSON results
# and HTML page went and shows the report. Installs first what building and running need
# and is missing (tools/install-deps.sh --build: no test tool). Builds without the tests
# but with everything `cmake --install build` installs (the man pages among it).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --build
jobs=$(nproc 2>/dev/null || echo 2)

echo "== building build/netcalc and build/netin"
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$jobs"

# A working directory of its own, so that the report (quarter.out) and the export copy
# (out.dat/quarter.dat, written only when that directory exists) land beside the data file.
demo=build/demo
mkdir -p "$demo/out.dat"
cp examples/quarter.dat "$demo/"
echo "== running: (cd $demo && ../netcalc --json --html=quarter.html quarter.dat)"
status=0
(cd "$demo" && ../netcalc --json --html=quarter.html quarter.dat) || status=$?
echo
if [ "$status" -ne 0 ]; then
  echo "netcalc ended with status $status"
  exit "$status"
fi
echo "== the report is in $demo/quarter.out (DOS text, code page 866, with printer codes)"
echo "== the export copy with the chosen pipe sizes is in $demo/out.dat/quarter.dat"
echo "== the results for other programs are in $demo/quarter.json, the picture of the network"
echo "   coloured by pressure in $demo/quarter.html (open it in a browser)"
if command -v iconv >/dev/null 2>&1; then
  echo "== the report, shown in UTF-8:"
  iconv -f CP866 -t UTF-8 "$demo/quarter.out" | tr -d '\r\017\022' | sed 's/\x1b[MP]//g'
  echo
fi
echo "== netin, the entry program that writes such data files, is build/netin (run it in a terminal of 80 x 25)"
