#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build: first over every input that ever failed
# (tests/fuzz/regressions/), then for SECONDS each from the seeds (tests/fuzz/corpus/, and
# for the targets of the whole run with its result files also tests/fuzz/results_corpus/,
# data files followed by a side file),
# with the dictionary, keeping what they find in BUILD/fuzz-corpus/. Fails on any crash,
# leak, sanitizer report or timeout; the input that failed lands in BUILD/fuzz-findings/
# (keep it in tests/fuzz/regressions/ once it is mended).
#   tests/fuzz/run.sh [BUILD [SECONDS]]     (defaults: build-fuzz, 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
seconds=${2:-30}
options=(-timeout=20 -rss_limit_mb=2048)

# Runs the target with the arguments, its output in a log; on failure shows the log's end.
fuzz() {
  local log="$build/fuzz-findings/$1.log"
  if ! "$build/$1" "${@:2}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$1 failed; its log: $log" >&2
    exit 1
  fi
  grep -E '^(stat::|#[0-9]+.*DONE|Done|INFO: Loaded|INFO: seed corpus)' "$log" | tail -n 12 || true
}

for target in reader_fuzz large_reader_fuzz netcalc_fuzz base_file_fuzz results_fuzz \
  results_precise_fuzz results_large_fuzz; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target/"
  mkdir -p "$corpus" "$findings"
  regressions=(tests/fuzz/regressions/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: ${#regressions[@]} inputs that once failed"
    fuzz "$target" "${options[@]}" "${regressions[@]}"
  fi
  seeds=(tests/fuzz/corpus)
  case "$target" in results_*) seeds+=(tests/fuzz/results_corpus) ;; esac
  echo "== $target: ${seconds} s from the seeds"
  fuzz "$target" "${options[@]}" -max_total_time="$seconds" -dict=tests/fuzz/netcalc.dict \
    -artifact_prefix="$findings" -print_final_stats=1 "$corpus" "${seeds[@]}"
done
