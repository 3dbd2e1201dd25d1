# SPDX-License-Identifier: ISC
# Debian's cross compilers (Debian package g++-TRIPLE), for the triple in
# CROSS_TRIPLE, which the preset sets. They keep the target's libraries and
# headers in /usr/TRIPLE, and the build searches only there. The preset also
# names the emulator that runs the target's programs, if any.
if(NOT CROSS_TRIPLE)
    message(FATAL_ERROR "set CROSS_TRIPLE to the target, such as s390x-linux-gnu")
endif()
# The checks that CMake compiles read this file again, and need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLE)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${CROSS_TRIPLE}")
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
