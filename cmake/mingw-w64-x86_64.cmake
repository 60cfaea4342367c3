# Cross-building the Windows programs (64-bit) on Debian with MinGW-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# needs g++-mingw-w64-x86-64 (tools/install-deps.sh --windows installs it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GASNET_MINGW_PREFIX x86_64-w64-mingw32)
# The compilers of the POSIX thread model: their C++ library has std::mutex and
# std::thread, which GoogleTest needs (the programs themselves use no threads).
set(CMAKE_C_COMPILER ${GASNET_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GASNET_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GASNET_MINGW_PREFIX}-windres)

# Libraries and headers of the target only; programs (cmake, python) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GASNET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine.
find_program(GASNET_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GASNET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GASNET_WINE})
endif()

# The zip's programs are stripped with the target's strip.
set(CMAKE_STRIP ${GASNET_MINGW_PREFIX}-strip)
