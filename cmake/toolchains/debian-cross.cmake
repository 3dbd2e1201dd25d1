# SPDX-License-Identifier: ISC
# Shared by the toolchain files beside it. Debian's cross compilers
# (g++-TRIPLE) keep the target's libraries and headers in /usr/TRIPLE; the
# builds search only there, and run the target's programs through
# `cross_runner`, given the same root.
#
# The including file sets cross_triple, cross_processor and cross_runner.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)

set(cross_root /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH ${cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    # Given on the command line: kept, even if it cannot run.
elseif(cross_runner STREQUAL "loader")
    # The processor runs the target's code itself; only its C library is
    # elsewhere than the system's.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_root}/lib/ld-linux.so.2 --library-path ${cross_root}/lib)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_runner} -L ${cross_root})
endif()
