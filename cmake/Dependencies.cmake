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
else()
  find_path(NODE_API_INCLUDE_DIR node_api.h
    PATHS /usr/include/node /usr/local/include/node
    REQUIRED)
endif()

function(vn_link_node_api target)
  if(VN_NAPI_OHOS)
    target_link_libraries(${target} PRIVATE ace_napi.z)
  endif()
endfunction()
