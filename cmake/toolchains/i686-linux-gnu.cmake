# SPDX-License-Identifier: ISC
# 32-bit x86, run natively on x86-64 through the target's own dynamic loader:
# Debian package g++-i686-linux-gnu.
set(cross_triple i686-linux-gnu)
set(cross_processor i686)
set(cross_runner loader)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
