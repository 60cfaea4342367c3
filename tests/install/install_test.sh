#!/usr/bin/env bash
# The installation and the Debian package, from a built tree:
#   install      cmake --install into a temporary prefix; the installed netcalc calculates
#                an installed example into the bundled report, byte for byte; every
#                relative link of the installed README leads to an installed file
#   man_pages    both installed man pages pass mandoc -Tlint (or man --warnings) cleanly
#   deb_package  cpack -G DEB builds a package that lists its run-time dependencies and
#                whose unpacked netcalc runs, carries no library search path and is
#                hardened (bound at start); lintian finds no error in it
#   demo_build   the build that tools/demo.sh makes (no tests, a tree of its own here) is
#                complete for cmake --install: programs and man pages, and it runs
# Usage: install_test.sh PART BUILD_DIR SOURCE_DIR. Exit 77 (skipped) with a message when a
# tool is missing; tools/install-deps.sh installs them.
set -euo pipefail
part=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
scratch=$(mktemp -d /tmp/gasnet-install-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*" >&2; exit 77; }

# Runs the netcalc at $1 on the bundled quarter.dat in a directory of its own and compares
# the report with the one the tests keep.
run_example() {
  local netcalc=$1 work=$scratch/run-$RANDOM
  mkdir -p "$work/out.dat"
  cp "$source/examples/quarter.dat" "$work/"
  (cd "$work" && setsid -w "$netcalc" -q quarter </dev/null >/dev/null 2>"$work/stderr") ||
    fail "$netcalc ended with status $?: $(cat "$work/stderr")"
  cmp "$work/quarter.out" "$source/tests/data/examples/quarter.out" ||
    fail "the report of $netcalc differs from tests/data/examples/quarter.out"
  [ -s "$work/out.dat/quarter.dat" ] || fail "$netcalc wrote no export copy"
}

install_into() {
  cmake --install "$build" --prefix "$1" >/dev/null || fail "cmake --install failed"
}

case $part in
  install)
    prefix=$scratch/prefix
    install_into "$prefix"
    for file in bin/netcalc bin/netin bin/netimport share/man/man1/netcalc.1.gz \
        share/man/man1/netin.1.gz share/man/man1/netimport.1.gz \
        share/doc/gasnet/README.md share/doc/gasnet/LICENSE share/doc/gasnet/copyright \
        share/doc/gasnet/data-format.md share/doc/gasnet/report.md \
        share/doc/gasnet/examples/quarter.dat share/doc/gasnet/examples/README.md; do
      [ -e "$prefix/$file" ] || fail "$file is not installed"
    done
    [ "$("$prefix/bin/netcalc" --version)" = "netcalc 1.3" ] || fail "netcalc --version"
    # The README's relative links (not its anchors) as it is installed.
    docs=$prefix/share/doc/gasnet
    links=$(grep -o '](\([^)#:]*\)' "$docs/README.md" | sed 's/^](//' | sort -u)
    [ -n "$links" ] || fail "the installed README has no relative links"
    for link in $links; do
      [ -e "$docs/$link" ] || fail "the installed README links to $link, which is not installed"
    done
    run_example "$prefix/bin/netcalc"
    ;;
  demo_build)
    tree=$scratch/build
    cmake -S "$source" -B "$tree" -DBUILD_TESTING=OFF >"$scratch/configure.log" 2>&1 ||
      fail "configure without tests: $(tail -20 "$scratch/configure.log")"
    cmake --build "$tree" -j 4 >"$scratch/build.log" 2>&1 ||
      fail "build without tests: $(tail -20 "$scratch/build.log")"
    build=$tree
    prefix=$scratch/prefix
    install_into "$prefix"
    for file in bin/netcalc bin/netin share/man/man1/netcalc.1.gz share/man/man1/netin.1.gz \
        share/doc/gasnet/changelog.gz; do
      [ -e "$prefix/$file" ] || fail "$file is not installed after the build without tests"
    done
    run_example "$prefix/bin/netcalc"
    ;;
  man_pages)
    prefix=$scratch/prefix
    install_into "$prefix"
    for page in netcalc netin netimport; do
      file=$prefix/share/man/man1/$page.1.gz
      if command -v mandoc >/dev/null 2>&1; then
        out=$(mandoc -Tlint -W warning "$file" 2>&1) || fail "mandoc -Tlint $page.1: $out"
        [ -z "$out" ] || fail "mandoc -Tlint $page.1: $out"
      elif command -v man >/dev/null 2>&1; then
        out=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1"
        [ -z "$out" ] || fail "man --warnings -l $page.1: $out"
      else
        skip "neither mandoc nor man is installed (tools/install-deps.sh installs mandoc)"
      fi
      # The page names its program and every option it has.
      text=$(zcat "$file")
      grep -q "^\.TH ${page^^} 1" <<<"$text" || fail "$page.1 has no title line"
    done
    for option in '\\-\\-printer' '\\-\\-utf8' '\\-\\-quiet' '\\-\\-help' '\\-\\-version'; do
      zcat "$prefix/share/man/man1/netcalc.1.gz" | grep -q -- "$option" ||
        fail "netcalc.1 does not describe $option"
    done
    ;;
  deb_package)
    for tool in cpack dpkg-deb dpkg-shlibdeps; do
      command -v "$tool" >/dev/null 2>&1 ||
        skip "$tool is missing (tools/install-deps.sh installs dpkg-dev)"
    done
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
      >"$scratch/cpack.log" 2>&1) || fail "cpack -G DEB failed: $(tail -20 "$scratch/cpack.log")"
    deb=$(ls "$scratch"/package/*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || fail "cpack made no .deb"
    info=$(dpkg-deb -I "$deb")
    depends=$(grep '^ Depends:' <<<"$info") || fail "the package lists no dependencies: $info"
    for library in libc6 libstdc++6; do
      grep -q "$library" <<<"$depends" || fail "the dependencies lack $library: $depends"
    done
    grep -q '^ Package: gasnet' <<<"$info" || fail "the package is not called gasnet"
    dpkg-deb -x "$deb" "$scratch/root"
    [ -e "$scratch/root/usr/share/doc/gasnet/copyright" ] || fail "no copyright in the package"
    [ -e "$scratch/root/usr/share/man/man1/netcalc.1.gz" ] || fail "no man page in the package"
    run_example "$scratch/root/usr/bin/netcalc"
    for program in netcalc netin; do
      dynamic=$(readelf -d "$scratch/root/usr/bin/$program") || fail "readelf $program"
      ! grep -q 'R\(UN\)\?PATH' <<<"$dynamic" || fail "$program carries a library search path"
      grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || fail "$program is not bound at start"
    done
    if command -v lintian >/dev/null 2>&1; then
      report=$(lintian "$deb" 2>&1 | grep -v 'root privileges' || true)
      ! grep -q '^E: ' <<<"$report" || fail "lintian: $report"
    else
      skip "lintian is missing (tools/install-deps.sh installs it)"
    fi
    ;;
  *)
    fail "unknown part $part"
    ;;
esac
echo "$part: passed"
