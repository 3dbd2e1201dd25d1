# SPDX-License-Identifier: ISC
# CMake asks Apple's linker for its search paths with -Wl,-v, which Zig's
# linker for macOS refuses: CMake's check of the compiler then fails, and it
# never learns the target's pointer size. Read after CMake's rules for
# Apple's compilers, so that this one wins.
set(CMAKE_C_VERBOSE_FLAG -v)
set(CMAKE_CXX_VERBOSE_FLAG -v)
