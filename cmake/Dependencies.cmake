# Library dependencies come from the system (Debian's -dev packages, or a
# prefix given through CMAKE_PREFIX_PATH / PKG_CONFIG_PATH when cross-building).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)

# The Node-API host: Node's headers here, the NDK's napi/native_api.h and
# libace_napi.z.so when building for OpenHarmony.
if(OHOS)
  set(VN_NAPI_OHOS ON)
  find_path(OHOS_NAPI_INCLUDE_DIR napi/native_api.h
    DOC "Node-API header of the OpenHarmony NDK (its sysroot's usr/include)")
  if(NOT OHOS_NAPI_INCLUDE_DIR)
    message(FATAL_ERROR "napi/native_api.h not found: configure with the NDK's "
      "ohos.toolchain.cmake (-DCMAKE_TOOLCHAIN_FILE=<ndk>/build/cmake/ohos.toolchain.cmake)")
  endif()
else()
  find_path(NODE_API_INCLUDE_DIR node_api.h
    PATHS /usr/include/node /usr/local/include/node
    REQUIRED)
endif()

# The library refers to the Node-API functions only weakly (so that it also
# loads without a host), and a linker running with --as-needed drops a
# library that satisfies weak references alone. On the device the runtime's
# libace_napi.z.so must stay a DT_NEEDED entry, or those references resolve
# to null and the module never registers; hence --no-as-needed around it.
function(vn_link_node_api target)
  if(VN_NAPI_OHOS)
    target_link_libraries(${target} PRIVATE
      "-Wl,--no-as-needed" ace_napi.z "-Wl,--as-needed")
  endif()
endfunction()
