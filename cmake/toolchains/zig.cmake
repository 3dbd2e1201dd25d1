# SPDX-License-Identifier: ISC
# Zig's clang, with the C library and libc++ that Zig carries for each
# target, for the systems that Debian has no C++ cross compiler for: the
# target in ZIG_TARGET, which the preset sets (x86_64-linux-musl,
# aarch64-macos, ...). Linux programs are linked statically.
#
# Two Zigs are pinned (.ci/zig/package.json): the release 0.11.0, and for
# the targets it cannot build (ZIG_DEV set by the preset) a development
# build of 0.14. Zig is the ZIG variable if set, else the ZIG (or ZIG_DEV)
# environment variable, else the one that `npm ci --prefix .ci/zig`
# installs (at the path packaging/release.json gives), else zig on the PATH.
if(NOT ZIG_TARGET)
    message(FATAL_ERROR "set ZIG_TARGET to the target, such as x86_64-linux-musl")
endif()
if(NOT ZIG)
    # Where npm installs them, as packaging/release.json says.
    file(READ ${CMAKE_CURRENT_LIST_DIR}/../../packaging/release.json release_description)
    if(ZIG_DEV)
        set(zig_variable ZIG_DEV)
        string(JSON pinned_zig GET "${release_description}" toolchains zig_dev)
    else()
        set(zig_variable ZIG)
        string(JSON pinned_zig GET "${release_description}" toolchains zig)
    endif()
    set(pinned_zig ${CMAKE_CURRENT_LIST_DIR}/../../${pinned_zig})
    if(DEFINED ENV{${zig_variable}} AND NOT "$ENV{${zig_variable}}" STREQUAL "")
        set(ZIG "$ENV{${zig_variable}}")
    elseif(EXISTS ${pinned_zig})
        get_filename_component(ZIG ${pinned_zig} REALPATH)
    else()
        find_program(ZIG zig REQUIRED)
    endif()
endif()
# The checks that CMake compiles read this file again, and need these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG ZIG_DEV ZIG_TARGET ZIG_CPU CMAKE_POSITION_INDEPENDENT_CODE)

string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${ZIG_TARGET}")
if(ZIG_TARGET MATCHES "-macos")
    set(CMAKE_SYSTEM_NAME Darwin)
    set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-macos-rules.cmake)
    # Zig's linker for macOS hashes the program into its LC_UUID in as many
    # pieces as it has processors to use: linked on one, the program is the
    # same whatever machine builds it. CMake's checks, which link first and
    # so compile Zig's libraries into its cache, keep every processor.
    get_property(checking GLOBAL PROPERTY IN_TRY_COMPILE)
    if(NOT checking)
        set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/on-one-processor)
        set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/on-one-processor)
    endif()
else()
    set(CMAKE_SYSTEM_NAME Linux)
endif()
set(CMAKE_C_COMPILER ${ZIG} cc)
set(CMAKE_CXX_COMPILER ${ZIG} c++)
set(CMAKE_C_COMPILER_TARGET ${ZIG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${ZIG_TARGET})
# The oldest processor the program must run on, where the preset names one
# (ZIG_CPU, in Zig's names: i686): Zig's default for a target may use
# instructions that older ones lack. Linking needs it too, since Zig
# compiles the C and C++ libraries for it then.
set(zig_compile_flags "")
if(ZIG_CPU)
    set(zig_compile_flags "-mcpu=${ZIG_CPU}")
endif()
# No debugging information in the programs: the C library's objects, which
# Zig compiles once into its cache, carry in theirs the paths of Zig and of
# the build that first compiled them (on macOS, every object's path), and
# two builds of one commit would differ.
set(zig_link_flags "-Wl,-S")
# Zig compiles its C and C++ libraries again for a program linked as
# position-independent and for one that is not. The program is (unless the
# preset says otherwise), so every program of CMake's checks is too, and
# the check whether it can be, which would link one of each, is answered:
# one set of libraries to compile on a new machine, not two.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE OR CMAKE_POSITION_INDEPENDENT_CODE)
        string(APPEND zig_compile_flags " -fPIE")
        string(APPEND zig_link_flags " -pie")
    endif()
    foreach(language C CXX)
        set(CMAKE_${language}_LINK_PIE_SUPPORTED TRUE CACHE INTERNAL "Zig links position-independent programs")
        set(CMAKE_${language}_LINK_NO_PIE_SUPPORTED TRUE CACHE INTERNAL "Zig links programs at a fixed address")
    endforeach()
endif()
string(STRIP "${zig_compile_flags}" zig_compile_flags)
set(CMAKE_C_FLAGS_INIT "${zig_compile_flags}")
set(CMAKE_CXX_FLAGS_INIT "${zig_compile_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${zig_link_flags}")
# Zig compiles its C and C++ libraries once for each set of flags that links
# with them, and CMake's checks would otherwise link with the Debug flags:
# with the build's own, one set fewer to compile on a new machine.
set(CMAKE_TRY_COMPILE_CONFIGURATION Release)

# ar and ranlib are subcommands of zig too, but CMake runs each as a
# program of its own: a script each, zig's path in single quotes (each
# quote of the path's own closed, escaped and opened again).
set(zig_tools ${CMAKE_BINARY_DIR}/zig-tools)
string(REPLACE "'" "'\\''" zig_quoted "${ZIG}")
foreach(tool ar ranlib)
    if(NOT EXISTS ${zig_tools}/${tool})
        file(WRITE ${zig_tools}/${tool} "#!/bin/sh\nexec '${zig_quoted}' ${tool} \"$@\"\n")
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
