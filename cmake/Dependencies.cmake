# Library dependencies come from the system (Debian's -dev packages, or a
# prefix given through CMAKE_PREFIX_PATH / PKG_CONFIG_PATH when cross-building),
# or, for a library that must carry them inside (the device, the OpenHarmony
# NDK), from their source trees (cmake/BundledDependencies.cmake).
if(OHOS OR VN_DEVICE_BUILD)
  set(vn_bundle_default ON)
else()
  set(vn_bundle_default OFF)
endif()
option(VORNALTCORE_BUNDLE_DEPS "Link zstd and cJSON into the library from their source trees"
  ${vn_bundle_default})
find_package(Threads REQUIRED)
if(VORNALTCORE_BUNDLE_DEPS)
  include(cmake/BundledDependencies.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  add_library(vn::zstd ALIAS PkgConfig::ZSTD)
  add_library(vn::cjson ALIAS PkgConfig::CJSON)
endif()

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
# A device build without the NDK links a stub of that library made from the
# platform's list of Node-API functions (cmake/ohos-napi-functions.txt), as
# the NDK's own is a stub of the runtime's.
function(vn_link_node_api target)
  if(VN_NAPI_OHOS)
    target_link_libraries(${target} PRIVATE
      "-Wl,--no-as-needed" ace_napi.z "-Wl,--as-needed")
  elseif(VN_DEVICE_BUILD)
    include(${PROJECT_SOURCE_DIR}/cmake/NodeApiStub.cmake)
    # By file, not by target: the stub is no part of what gets installed.
    target_link_libraries(${target} PRIVATE
      "-Wl,--no-as-needed" "$<TARGET_FILE:vn_ace_napi_stub>" "-Wl,--as-needed")
    add_dependencies(${target} vn_ace_napi_stub)
  endif()
endfunction()
