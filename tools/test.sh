#!/usr/bin/env bash
# Builds everything and runs every test, twice: a g++ build with warnings as errors
# (build/), then a clang build under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/). Then runs both fuzz targets briefly (build-fuzz/, 30 s each, after
# every input that ever failed). Installs missing tools first (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== g++, warnings as errors: build/"
cmake -S . -B build -DCMAKE_CXX_COMPILER=g++ -DGASNET_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== clang, AddressSanitizer + UndefinedBehaviorSanitizer: build-sanitize/"
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DGASNET_WERROR=ON -DGASNET_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

echo "== clang, libFuzzer under both sanitizers: build-fuzz/ (30 s a target)"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DGASNET_WERROR=ON -DGASNET_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target reader_fuzz netcalc_fuzz large_reader_fuzz
tests/fuzz/run.sh build-fuzz 30
