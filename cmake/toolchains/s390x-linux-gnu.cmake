# SPDX-License-Identifier: ISC
# IBM Z, 64-bit big-endian: Debian packages g++-s390x-linux-gnu and qemu-user.
set(cross_triple s390x-linux-gnu)
set(cross_processor s390x)
set(cross_runner qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
