# How the shared library is linked for the place it ships to.
#
# On the device (and with the OpenHarmony NDK) the file is what an app
# carries, so it is kept small: every function and object in its own section,
# unreferenced sections dropped, identical code folded (lld), and, for the
# device build, symbols stripped at link time.
if(VN_DEVICE_BUILD OR OHOS)
  target_compile_options(vn_objects PRIVATE -ffunction-sections -fdata-sections)
  foreach(dep vn_zstd vn_cjson)
    if(TARGET ${dep})
      target_compile_options(${dep} PRIVATE -ffunction-sections -fdata-sections)
    endif()
  endforeach()
  target_link_options(vornaltcore PRIVATE -Wl,--gc-sections)
  # zig 0.11's driver passes no --icf to its linker.
  # With the C++ runtime inside the file, its demangler is left out.
  if(VN_DEVICE_BUILD OR OHOS_STL STREQUAL "c++_static")
    target_sources(vornaltcore PRIVATE ${PROJECT_SOURCE_DIR}/common/no_demangler.cpp)
  endif()
  if(VN_DEVICE_BUILD)
    target_link_options(vornaltcore PRIVATE -s)
  else()
    target_link_options(vornaltcore PRIVATE -Wl,--icf=all)
  endif()
endif()

# On x86 glibc, Debian's crti.o and crtn.o carry no IBT/SHSTK property (and
# their _init/_fini start without ENDBR64), and the linker keeps the property
# only when every input has it. They add nothing this library needs (its
# constructors run from .init_array), so it is linked with the compiler's
# crtbeginS.o and crtendS.o alone, which are marked, and keeps the CET
# marking of its own code.
if(VORNALTCORE_HARDEN AND NOT VORNALTCORE_SANITIZE AND VN_LIBC_HAS_FORTIFY
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=crtbeginS.o
    OUTPUT_VARIABLE vn_crtbegin OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=crtendS.o
    OUTPUT_VARIABLE vn_crtend OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${vn_crtbegin}" AND IS_ABSOLUTE "${vn_crtend}")
    set(VN_LIBRARY_CET ON)
    # crtbeginS.o before the objects (link options come first), crtendS.o
    # after them.
    target_link_options(vornaltcore PRIVATE -nostartfiles "${vn_crtbegin}")
    target_link_libraries(vornaltcore PRIVATE "${vn_crtend}")
  endif()
endif()
