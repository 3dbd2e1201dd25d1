# SPDX-License-Identifier: ISC
# 64-bit ARM, little-endian: Debian packages g++-aarch64-linux-gnu and qemu-user.
set(cross_triple aarch64-linux-gnu)
set(cross_processor aarch64)
set(cross_runner qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
