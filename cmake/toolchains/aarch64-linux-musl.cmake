# SPDX-License-Identifier: ISC
# 64-bit ARM Linux with musl, linked statically: Zig, and Debian package
# qemu-user to run it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zig_target aarch64-linux-musl)
set(zig_runner qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
