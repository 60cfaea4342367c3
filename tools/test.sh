#!/usr/bin/env bash
# Builds everything and runs every test, twice: a g++ build with warnings as errors
# (build/), then a clang build under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/). Then runs the fuzz targets briefly (build-fuzz/, 30 s each, after
# every input that ever failed); then, when MinGW-w64 and Wine are installed, the Windows
# programs under Wine against the g++ build (tools/test-windows.sh). Installs missing tools
# of both sets first (tools/install-deps.sh: the build set and the test set).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== g++, warnings as errors: build/"
cmake -S . -B build -DCMAKE_CXX_COMPILER=g++ -DGASNET_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== clang, AddressSanitizer + UndefinedBehaviorSanitizer: build-sanitize/"
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DGASNET_WERROR=ON -DGASNET_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

echo "== clang, libFuzzer under both sanitizers: build-fuzz/ (30 s a target)"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DGASNET_WERROR=ON -DGASNET_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target reader_fuzz netcalc_fuzz large_reader_fuzz \
  base_file_fuzz results_fuzz results_precise_fuzz results_large_fuzz
tests/fuzz/run.sh build-fuzz 30

# The Windows programs under Wine, when the cross compiler and Wine are installed
# (tools/install-deps.sh --windows; CI installs them).
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 &&
  { command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ] || command -v wine >/dev/null 2>&1; }; then
  tools/test-windows.sh
else
  echo "== Windows build skipped: no MinGW-w64 cross compiler or no Wine (tools/install-deps.sh --windows)"
fi
