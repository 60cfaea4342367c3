#!/usr/bin/env bash
# Every bundled example and test network that netin can show, opened and saved again with
# Enter alone (build/netin_round_trip): netcalc's report of the saved file, its console
# messages and its exit status equal those of the original, byte for byte.
# Usage: netin_round_trip_test.sh PATH_TO_NETIN_ROUND_TRIP PATH_TO_NETCALC SOURCE_DIR
set -u
round_trip=$(realpath "$1")
netcalc=$(realpath "$2")
source_dir=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/original" "$work/saved"
cp "$source_dir"/examples/*.dat "$source_dir"/tests/data/*.dat "$work/original/"

failures=0
(cd "$work/original" && "$round_trip" "$work/saved" ./*.dat) >"$work/saved.list" 2>"$work/refused" ||
  { echo "FAIL: netin_round_trip: $(cat "$work/refused")"; failures=$((failures + 1)); }
cat "$work/refused"
saved=$(wc -l <"$work/saved.list")
[ "$saved" -ge 6 ] || { echo "FAIL: only $saved networks were saved"; failures=$((failures + 1)); }

for file in "$work"/saved/*.dat; do
  name=$(basename "$file" .dat)
  for side in original saved; do
    (cd "$work/$side" && mkdir -p out.dat && "$netcalc" -q "$name.dat" >/dev/null 2>"$name.stderr"
     echo $? >"$name.status")
  done
  for kind in out stderr status; do
    # A file that netcalc refuses has no report on either side.
    [ -e "$work/original/$name.$kind" ] || [ -e "$work/saved/$name.$kind" ] || continue
    if ! cmp -s "$work/original/$name.$kind" "$work/saved/$name.$kind"; then
      echo "FAIL: $name: the $kind of the saved file differs from the original's"
      diff "$work/original/$name.$kind" "$work/saved/$name.$kind" | head -10
      failures=$((failures + 1))
    fi
  done
done
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "netin round trip: $saved networks saved again, every report the same"
