# SPDX-License-Identifier: ISC
# 32-bit ARM with hardware floating point, little-endian: Debian packages
# g++-arm-linux-gnueabihf and qemu-user.
set(cross_triple arm-linux-gnueabihf)
set(cross_processor arm)
set(cross_runner qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
