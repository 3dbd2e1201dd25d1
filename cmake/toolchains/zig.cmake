# SPDX-License-Identifier: ISC
# Shared by the toolchain files beside it: Zig's clang, with the C library
# and libc++ that Zig carries for each target, for the systems that Debian
# has no C++ cross compiler for. Zig is ZIG if set, else zig on the PATH.
#
# The including file sets zig_target, CMAKE_SYSTEM_NAME and
# CMAKE_SYSTEM_PROCESSOR, and may set zig_runner.
if(NOT ZIG)
    find_program(ZIG zig REQUIRED)
endif()
# The checks that CMake compiles read this file again, and need ZIG too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG)
set(CMAKE_C_COMPILER ${ZIG} cc)
set(CMAKE_CXX_COMPILER ${ZIG} c++)
set(CMAKE_C_COMPILER_TARGET ${zig_target})
set(CMAKE_CXX_COMPILER_TARGET ${zig_target})

# ar and ranlib are subcommands of zig too, but CMake runs each as a
# program of its own.
set(zig_tools ${CMAKE_BINARY_DIR}/zig-tools)
foreach(tool ar ranlib)
    if(NOT EXISTS ${zig_tools}/${tool})
        file(WRITE ${zig_tools}/${tool} "#!/bin/sh\nexec '${ZIG}' ${tool} \"$@\"\n")
        file(CHMOD ${zig_tools}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
set(CMAKE_AR ${zig_tools}/ar)
set(CMAKE_RANLIB ${zig_tools}/ranlib)

# Nothing built for the build machine is found: GoogleTest is compiled from
# its sources.
set(CMAKE_FIND_ROOT_PATH ${zig_tools})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(zig_runner AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${zig_runner})
endif()
