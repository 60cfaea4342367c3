#!/usr/bin/env bash
# The Windows programs: cross-builds netcalc.exe and netin.exe with MinGW-w64
# (build-windows/), checks that they need no DLL beyond Windows' own, runs the unit tests that
# need no POSIX host and the programs under Wine (headless, a Wine prefix of their own in
# build-windows/wineprefix), the programs against the Linux build (build/) with byte-for-byte
# comparisons, and makes the zip for users
# (build-windows/gasnet-1.3-windows-x86_64.zip). Installs the cross compiler and Wine first
# when they are missing (tools/install-deps.sh --windows). tools/test.sh runs this too
# whenever both are installed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --windows
jobs=$(nproc 2>/dev/null || echo 2)

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine=$(command -v "$candidate")
    break
  fi
done
[ -n "$wine" ] || { echo "Wine is not installed" >&2; exit 1; }

echo "== Linux build to compare with: build/"
cmake -S . -B build -DCMAKE_CXX_COMPILER=g++ -DGASNET_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target netcalc netin

echo "== MinGW-w64 cross build, warnings as errors: build-windows/"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DGASNET_WERROR=ON >/dev/null
cmake --build build-windows -j "$jobs"

# Statically linked: only DLLs that every Windows has.
for program in build-windows/*.exe; do
  extra=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|advapi32|shell32|user32)\.dll$' || true)
  if [ -n "$extra" ]; then
    echo "FAIL: $program needs $extra" >&2
    exit 1
  fi
done

export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wineprefix"
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
[ -f "$WINEPREFIX/system.reg" ] || echo "== a Wine prefix of its own: $WINEPREFIX"
# One Wine server for all runs, with Wine's own background services started here, their
# output going nowhere: a service started by a test's run would hold that run's output pipes
# open after it ended.
mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
DISPLAY="" "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true

echo "== the unit tests under Wine"
# The layout test needs Graphviz, which the Windows build lays out without.
(cd build-windows && "$wine" netcalc_tests.exe --gtest_brief=1 \
  --gtest_filter=-NodePositionsTest.LayoutTakesTheSectionLengthsAndKeepsGivenNodes &&
  "$wine" netin_tests.exe --gtest_brief=1)

# The benchmark networks (up to 1798 sections and 650 loops), written by the benchmarks'
# generator, built here without Google Benchmark.
networks=build-windows/bench-networks
mkdir -p "$networks"
g++ -std=c++20 -O2 -I. bench/generate_network.cc bench/network_generator.cc bench/town_network.cc \
  calc/host/dos_text.cc -o "$networks/generate_network"
for network in grid100 grid400 grid1798 tree1798; do
  for kind in design check; do
    "$networks/generate_network" "$network" "$kind" "$networks/$network-$kind.dat"
  done
done
# A town beyond the capacities, for --large.
mkdir -p "$networks/large"
for kind in design check; do
  "$networks/generate_network" town1000 "$kind" "$networks/large/town1000-$kind.dat"
done
"$networks/generate_network" town10000 check "$networks/large/town10000-check.dat"

echo "== netcalc.exe under Wine against build/netcalc"
python3 tests/windows/compare_netcalc.py build/netcalc build-windows/netcalc.exe "$wine" 60 16 \
  "$networks"

echo "== netin.exe and netcalc.exe in Wine's console"
status=0
bash tests/windows/wine_console_test.sh build-windows/netin.exe build-windows/netcalc.exe \
  "$wine" build/netcalc build/netin || status=$?
if [ "$status" = 77 ]; then
  echo "(skipped)"
elif [ "$status" != 0 ]; then
  exit "$status"
fi

echo "== the zip for users"
(cd build-windows && cpack -G ZIP >/dev/null)
python3 - build-windows/gasnet-1.3-windows-x86_64.zip <<'PYTHON'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = {'gasnet-1.3-windows-x86_64/' + n for n in
        ('netcalc.exe', 'netin.exe', 'README.md', 'docs/windows.md', 'docs/data-format.md',
         'examples/README.md', 'examples/quarter.dat', 'examples/tree.dat', 'examples/medium.dat')}
missing = want - names
if missing:
    sys.exit('FAIL: the zip lacks ' + ', '.join(sorted(missing)))
print(sys.argv[1] + ': ' + ', '.join(sorted(n.split('/', 1)[1] for n in names if not n.endswith('/'))))
PYTHON
