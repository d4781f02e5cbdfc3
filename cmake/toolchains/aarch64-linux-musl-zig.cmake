# The device build: aarch64 with musl libc and libc++, through zig's C/C++
# driver (zig 0.11, `zig cc -target aarch64-linux-musl`), which brings musl
# and libc++ for the target and builds them on first use. The library links
# libc++ statically and musl's libc.so dynamically, as an OpenHarmony app's
# native libraries do; zstd and cJSON are compiled from their source trees
# into it (VORNALTCORE_BUNDLE_DEPS).
#
# zig is taken from -DVN_ZIG=<path> or the ZIG environment variable;
# scripts/build-device.sh installs it and passes both.
#
# Programs built here run under qemu-aarch64 with Debian's musl loader
# (musl:arm64, /lib/ld-musl-aarch64.so.1), which the executables name as
# their interpreter; QEMU_CPU chooses the CPU model.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VN_DEVICE_BUILD ON)

if(NOT VN_ZIG)
  set(VN_ZIG "$ENV{ZIG}")
endif()
if(NOT VN_ZIG)
  find_program(VN_ZIG zig)
endif()
if(NOT VN_ZIG)
  message(FATAL_ERROR "zig not found: pass -DVN_ZIG=<path to zig> or set ZIG "
    "(scripts/build-device.sh installs it)")
endif()
set(VN_ZIG "${VN_ZIG}" CACHE FILEPATH "zig 0.11 driver for the device build")
# try_compile projects read this file again; they need the same zig.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VN_ZIG)

set(CMAKE_C_COMPILER "${VN_ZIG}" cc -target aarch64-linux-musl)
set(CMAKE_CXX_COMPILER "${VN_ZIG}" c++ -target aarch64-linux-musl)
find_program(VN_AR NAMES ar REQUIRED)
find_program(VN_RANLIB NAMES ranlib REQUIRED)
set(CMAKE_AR "${VN_AR}" CACHE FILEPATH "archiver (any ELF ar)")
set(CMAKE_RANLIB "${VN_RANLIB}" CACHE FILEPATH "ranlib (any ELF ranlib)")

# zig's driver takes CPU features as -mcpu=generic+<feature>, not -march.
set(VN_ARM64_CRYPTO_FLAGS "-mcpu=generic+aes+sha2")
set(VN_ARM64_SM4_FLAGS "-mcpu=generic+v8_2a+sm4+sha3")

# Only the target's files: never the build machine's headers or libraries.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VN_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VN_QEMU_AARCH64}")
endif()
