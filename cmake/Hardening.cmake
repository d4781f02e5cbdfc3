# Hardening for every target of every build (release, device, arm64 cross,
# and a build with the OpenHarmony NDK):
#   -fstack-protector-strong   canary in functions with arrays or address-taken locals
#   -fstack-clash-protection   large frames probed page by page
#   -mbranch-protection=standard  (arm64) return addresses signed (PAC) and
#                              indirect-branch landing pads (BTI)
#   -fcf-protection            (x86) IBT landing pads and shadow-stack marking
#   -D_FORTIFY_SOURCE=2        checked copies, where the C library has them
#                              (glibc) and the build optimises
#   -z noexecstack, -z relro, -z now  no executable stack, relocations
#                              read-only after loading
# VORNALTCORE_HARDEN=OFF builds without them (to measure what they cost).
option(VORNALTCORE_HARDEN "Build with stack protector, FORTIFY, branch protection and full RELRO" ON)

include(CheckCSourceCompiles)
include(CheckCCompilerFlag)

function(vn_add_compile_flag_if_supported flag)
  string(MAKE_C_IDENTIFIER "VN_HAS${flag}" var)
  check_c_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options(${flag})
  endif()
endfunction()

if(VORNALTCORE_HARDEN)
  add_compile_options(-fstack-protector-strong)
  vn_add_compile_flag_if_supported(-fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    add_compile_options(-mbranch-protection=standard)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()

  # FORTIFY needs the C library's checked functions (__memcpy_chk, ...):
  # glibc has them, musl does not. The sanitizers replace those functions
  # with their own, so sanitizer and fuzz builds go without.
  check_c_source_compiles("
    #include <string.h>
    #ifndef __GLIBC__
    #error not glibc
    #endif
    int main(void) { return 0; }" VN_LIBC_HAS_FORTIFY)
  if(VN_LIBC_HAS_FORTIFY AND NOT VORNALTCORE_SANITIZE AND NOT VORNALTCORE_BUILD_FUZZ)
    add_compile_options(
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  endif()

  add_link_options(-Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now)
endif()
