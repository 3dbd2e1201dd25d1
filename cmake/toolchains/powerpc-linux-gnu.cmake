# SPDX-License-Identifier: ISC
# PowerPC, 32-bit big-endian: Debian packages g++-powerpc-linux-gnu and qemu-user.
set(cross_triple powerpc-linux-gnu)
set(cross_processor ppc)
set(cross_runner qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
