# zstd and cJSON compiled from their source trees into position-independent
# static archives, for a library that carries them inside (the device build,
# a build with the OpenHarmony NDK): an app can ship no other library.
# The source trees are the unpacked packages (scripts/device/fetch-sources.sh
# unpacks Debian's source packages with their patches; upstream release
# tarballs of zstd 1.5 and cJSON 1.7 serve as well), given as
#   -DVN_ZSTD_SOURCE_DIR=<zstd tree>  -DVN_CJSON_SOURCE_DIR=<cJSON tree>
# Everything in them is compiled with hidden visibility, so nothing of
# either is exported; the version script hides the rest.
set(VN_ZSTD_SOURCE_DIR "" CACHE PATH "zstd source tree (with lib/zstd.h) to link statically")
set(VN_CJSON_SOURCE_DIR "" CACHE PATH "cJSON source tree (with cJSON.c) to link statically")
if(NOT EXISTS "${VN_ZSTD_SOURCE_DIR}/lib/zstd.h")
  message(FATAL_ERROR "VN_ZSTD_SOURCE_DIR must name a zstd source tree (lib/zstd.h): "
    "'${VN_ZSTD_SOURCE_DIR}'; scripts/device/fetch-sources.sh DIR libzstd cjson fetches both")
endif()
if(NOT EXISTS "${VN_CJSON_SOURCE_DIR}/cJSON.c")
  message(FATAL_ERROR "VN_CJSON_SOURCE_DIR must name a cJSON source tree (cJSON.c): "
    "'${VN_CJSON_SOURCE_DIR}'")
endif()

# Decompression only for the library; the test programs make their
# fixtures with the compressor, which the library never links (a static
# archive gives the linker only the objects that are referenced).
file(GLOB vn_zstd_sources
  ${VN_ZSTD_SOURCE_DIR}/lib/common/*.c
  ${VN_ZSTD_SOURCE_DIR}/lib/decompress/*.c)
if(VORNALTCORE_BUILD_TESTS)
  file(GLOB vn_zstd_compress_sources ${VN_ZSTD_SOURCE_DIR}/lib/compress/*.c)
  list(APPEND vn_zstd_sources ${vn_zstd_compress_sources})
endif()
add_library(vn_zstd STATIC ${vn_zstd_sources})
target_include_directories(vn_zstd SYSTEM PUBLIC ${VN_ZSTD_SOURCE_DIR}/lib)
# No legacy formats (before v0.8), no threads, no tracing hooks (weak
# undefined symbols), no x86 assembly (it carries no CET marking); the API
# hidden like the rest of the library.
target_compile_definitions(vn_zstd
  PRIVATE ZSTD_LEGACY_SUPPORT=0 ZSTD_TRACE=0 ZSTD_DISABLE_ASM
  PUBLIC ZSTDLIB_VISIBLE= ZSTDERRORLIB_VISIBLE=)
set_target_properties(vn_zstd PROPERTIES C_VISIBILITY_PRESET hidden)

# cJSON's header is included as <cjson/cJSON.h>, as Debian installs it.
set(vn_cjson_include ${CMAKE_BINARY_DIR}/bundled/include)
configure_file(${VN_CJSON_SOURCE_DIR}/cJSON.h ${vn_cjson_include}/cjson/cJSON.h COPYONLY)
add_library(vn_cjson STATIC ${VN_CJSON_SOURCE_DIR}/cJSON.c)
target_include_directories(vn_cjson SYSTEM PUBLIC ${vn_cjson_include})
set_target_properties(vn_cjson PROPERTIES C_VISIBILITY_PRESET hidden)

foreach(dep vn_zstd vn_cjson)
  set_target_properties(${dep} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${dep} PRIVATE -w)
endforeach()
add_library(vn::zstd ALIAS vn_zstd)
add_library(vn::cjson ALIAS vn_cjson)
