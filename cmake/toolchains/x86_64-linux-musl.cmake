# SPDX-License-Identifier: ISC
# 64-bit x86 Linux with musl (Alpine and many containers), linked
# statically, run natively: Zig.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_target x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
