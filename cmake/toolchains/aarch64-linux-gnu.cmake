# Cross build for 64-bit Arm Linux with Debian's aarch64 toolchain
# (g++-aarch64-linux-gnu) and arm64 libraries installed through multiarch
# (libzstd-dev:arm64, libcjson-dev:arm64, ...). No sysroot is needed: the
# Debian cross compiler already searches /usr/include/aarch64-linux-gnu and
# /usr/lib/aarch64-linux-gnu.
#
# Programs built here run under qemu-aarch64. The CPU model is left to qemu's
# own QEMU_CPU variable, so one build can be tested on several models:
#   QEMU_CPU=max ctest ...          (AES, SHA-2, SM3 and SM4 instructions)
#   QEMU_CPU=cortex-a53 ctest ...   (AES and SHA-2, no SM3 or SM4)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(VN_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VN_CROSS_TRIPLE}-g++)

# The target's pkg-config files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR}
  "/usr/lib/${VN_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Node-API headers are architecture-independent; the build machine's
# /usr/include/node serves the cross build as well.

# ctest, gtest_discover_tests and the install test run target programs
# through qemu, with the arm64 loader, C and C++ runtimes of multiarch
# (libc6:arm64, libstdc++6:arm64). qemu's -L /usr/aarch64-linux-gnu is not
# used on purpose: that loader would pick up the multiarch libc.so.6 through
# /etc/ld.so.cache, and the mismatched pair hangs in threaded programs.
# Another runner (a wrapper, qemu-aarch64-static) is chosen with
# -DVN_QEMU_AARCH64=<path>.
find_program(VN_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VN_QEMU_AARCH64}")
endif()
