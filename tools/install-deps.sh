#!/usr/bin/env bash
# Installs, from Debian's packages, whatever is missing of two sets:
# - the build set (--build alone): cmake, make, g++, ncurses (wide-character; netin's
#   terminal), Eigen (the precise solver), CHOLMOD with METIS and OpenBLAS (its large
#   factorisations), nlohmann-json (netcalc's JSON results), Graphviz's
#   libraries and pkg-config (the schematic's layout), GDAL (libgdal-dev: netimport and the
#   map layers): what building and running need;
# - the test set, added without --build: clang with its sanitizer and libFuzzer runtimes,
#   GoogleTest and GoogleMock, tmux and python3 (netin's terminal test) with SciPy (the
#   precise solver's independent check), mandoc (the man page check), dpkg-dev
#   (dpkg-shlibdeps: the Debian package's dependencies) and lintian (its check),
#   python3-jsonschema (the results' schema test), chromium (the test that renders the
#   HTML page), gdal-bin and python3-gdal (ogr2ogr and GDAL's bindings: the map-layer tests).
# With --windows also the MinGW-w64 cross compiler and Wine (the Windows programs and their
# tests), with --bench Google Benchmark. --list prints the packages of the chosen sets, one
# line, and installs nothing. Otherwise prints what it installs; installs nothing when all
# is there.
set -euo pipefail

build_only=false list=false windows=false bench=false
for option in "$@"; do
  case "$option" in
    --build) build_only=true ;;
    --list) list=true ;;
    --windows) windows=true ;;
    --bench) bench=true ;;
    *)
      echo "usage: $0 [--build] [--windows] [--bench] [--list]" >&2
      exit 2
      ;;
  esac
done

# Each line: a package and the test that says it is there.
build_set=(
  "cmake|command -v cmake"
  "make|command -v make"
  "g++|command -v g++"
  "pkg-config|command -v pkg-config"
  "libncurses-dev|[ -f /usr/include/ncursesw/curses.h ]"
  "libeigen3-dev|[ -f /usr/include/eigen3/Eigen/SparseCholesky ]"
  # CHOLMOD's supernodal factorisation, METIS's ordering and an optimised BLAS for it
  "libsuitesparse-dev|[ -f /usr/include/suitesparse/cholmod.h ]"
  "libmetis-dev|[ -f /usr/include/metis.h ]"
  "libopenblas-dev|[ -f /usr/include/x86_64-linux-gnu/openblas-pthread/cblas.h ] || ls /usr/lib/*/libopenblas.so >/dev/null 2>&1"
  "nlohmann-json3-dev|[ -f /usr/include/nlohmann/json.hpp ]"
  "libgraphviz-dev|[ -f /usr/include/graphviz/gvc.h ]"
  # GDAL/OGR with PROJ: netimport and netcalc's map layers
  "libgdal-dev|[ -f /usr/include/gdal/ogrsf_frmts.h ]"
)
test_set=(
  "clang|command -v clang++"
  "tmux|command -v tmux"
  "python3|command -v python3"
  "mandoc|command -v mandoc"
  "dpkg-dev|command -v dpkg-shlibdeps"
  "lintian|command -v lintian"
  "libgtest-dev|[ -f /usr/include/gtest/gtest.h ]"
  "libgmock-dev|[ -f /usr/include/gmock/gmock.h ]"
  "chromium|command -v chromium"
  "python3-jsonschema|python3 -c 'import jsonschema'"
  "python3-scipy|[ -d /usr/lib/python3/dist-packages/scipy ]"
  # ogr2ogr and GDAL's Python bindings, for the map-layer tests
  "gdal-bin|command -v ogr2ogr"
  "python3-gdal|[ -d /usr/lib/python3/dist-packages/osgeo ]"
  # clang's sanitizer runtime and libFuzzer's, which the same package brings
  "libclang-rt-dev|sanitizers_work"
)
windows_set=(
  "g++-mingw-w64-x86-64-posix|command -v x86_64-w64-mingw32-g++-posix"
  "wine64|command -v wine64 || [ -x /usr/lib/wine/wine64 ]"
  "wine|command -v wine"
  "googletest|[ -f /usr/src/googletest/CMakeLists.txt ]"  # built for the cross build
)
bench_set=("libbenchmark-dev|[ -f /usr/include/benchmark/benchmark.h ]")

# Without clang there is nothing to test yet: clang's package is installed first, and with
# it the runtimes are asked for again on the next run.
sanitizers_work() {
  command -v clang++ >/dev/null 2>&1 || return 0
  echo 'int main(){}' | clang++ -x c++ -fsanitize=address,undefined -o /dev/null - \
    >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1
}

chosen=("${build_set[@]}")
$build_only || chosen+=("${test_set[@]}")
$windows && chosen+=("${windows_set[@]}")
$bench && chosen+=("${bench_set[@]}")

if $list; then
  names=()
  for entry in "${chosen[@]}"; do names+=("${entry%%|*}"); done
  echo "${names[*]}"
  exit 0
fi

need=()
for entry in "${chosen[@]}"; do
  eval "${entry#*|}" >/dev/null 2>&1 || need+=("${entry%%|*}")
done

if [ ${#need[@]} -gt 0 ]; then
  echo "Installing from Debian's packages: ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
