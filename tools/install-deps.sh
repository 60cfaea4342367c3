#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build and test tools is missing:
# cmake, make, g++, clang, GoogleTest and GoogleMock, ncurses (wide-character), Eigen (the
# precise solver), tmux and python3 (netin's terminal test) with SciPy (the precise solver's
# independent check), mandoc (the man page check), dpkg-dev (dpkg-shlibdeps: the Debian
# package's dependencies), clang's sanitizer and libFuzzer runtimes, nlohmann-json (netcalc's
# JSON results), python3-jsonschema (their schema test), Graphviz's libraries and pkg-config
# (the schematic's layout), GDAL (libgdal-dev, gdal-bin, python3-gdal: netimport and the map
# layers), chromium (the test that renders the HTML page). With --windows
# also the MinGW-w64 cross compiler and Wine (the Windows programs and their tests), with
# --bench Google Benchmark. Prints what it installs; installs nothing when all is there.
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
command -v tmux >/dev/null 2>&1 || need+=(tmux)
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v mandoc >/dev/null 2>&1 || need+=(mandoc)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/ncursesw/curses.h ] || need+=(libncurses-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/graphviz/gvc.h ] || need+=(libgraphviz-dev)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
# GDAL/OGR: netimport's layers, netcalc's map layers; ogr2ogr and the Python bindings for
# their tests
[ -f /usr/include/gdal/ogrsf_frmts.h ] || need+=(libgdal-dev)
command -v ogr2ogr >/dev/null 2>&1 || need+=(gdal-bin)
[ -d /usr/lib/python3/dist-packages/osgeo ] || need+=(python3-gdal)
command -v chromium >/dev/null 2>&1 || need+=(chromium)
# netcalc's result files: the JSON Schema check
python3 -c 'import jsonschema' >/dev/null 2>&1 || need+=(python3-jsonschema)
# the precise solver's sparse factorisation, and its independent check in Python
[ -f /usr/include/eigen3/Eigen/SparseCholesky ] || need+=(libeigen3-dev)
[ -d /usr/lib/python3/dist-packages/scipy ] || need+=(python3-scipy)
# clang's sanitizer runtime
if command -v clang++ >/dev/null 2>&1; then
  # and libFuzzer's, which the same package brings
  if ! echo 'int main(){}' | clang++ -x c++ -fsanitize=address,undefined -o /dev/null - \
      >/dev/null 2>&1 ||
    ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
    need+=(libclang-rt-dev)
  fi
fi
for option in "$@"; do
  case "$option" in
    --bench)
      [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
      ;;
    --windows)
      command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
      command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
      command -v wine >/dev/null 2>&1 || need+=(wine)
      [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)  # built for the cross build
      ;;
  esac
done

if [ ${#need[@]} -gt 0 ]; then
  echo "Installing from Debian's packages: ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
