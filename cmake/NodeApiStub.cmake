# A stand-in for the platform's libace_napi.z.so: one function for each name
# of the platform's Node-API list, so that a device library linked against it
# records the same DT_NEEDED entry and undefined names as one linked against
# the NDK. Under qemu the stub also lets the library load: its
# napi_module_register accepts the module and every other function reports
# napi_generic_failure.
if(TARGET vn_ace_napi_stub)
  return()
endif()
set(vn_napi_list ${PROJECT_SOURCE_DIR}/cmake/ohos-napi-functions.txt)
file(STRINGS ${vn_napi_list} vn_napi_names REGEX "^napi_")
set(vn_stub_source "/* generated from cmake/ohos-napi-functions.txt */\n")
foreach(name IN LISTS vn_napi_names)
  if(name STREQUAL "napi_module_register")
    string(APPEND vn_stub_source "void ${name}(void *module) { (void)module; }\n")
  else()
    string(APPEND vn_stub_source "int ${name}(void) { return 9; }\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/ace_napi_stub.c CONTENT "${vn_stub_source}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vn_napi_list})
add_library(vn_ace_napi_stub SHARED ${PROJECT_BINARY_DIR}/ace_napi_stub.c)
set_target_properties(vn_ace_napi_stub PROPERTIES
  OUTPUT_NAME ace_napi.z
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/napi-stub)
