# Installs the build into a fresh prefix and builds and runs the consumers
# against it: with the CMake package, then with pkg-config alone.
# Run by ctest through `cmake -P`; the VN_* variables come from
# tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${VN_EMULATOR}")
separate_arguments(flags UNIX_COMMAND "${VN_FLAGS}")
set(prefix ${VN_WORK_DIR}/prefix)
set(generated ${VN_WORK_DIR}/generated)

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ECHO STDOUT COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(REMOVE_RECURSE ${VN_WORK_DIR})
run(${CMAKE_COMMAND} --install ${VN_BUILD_DIR} --prefix ${prefix})

# One header that includes every installed public header, so that each of
# them is compiled as C and as C++ by a program outside the source tree.
file(GLOB headers RELATIVE ${prefix}/include ${prefix}/include/vornaltcore/*.h)
if(NOT headers)
  message(FATAL_ERROR "no public headers installed under ${prefix}/include/vornaltcore")
endif()
list(SORT headers)
set(text "/* Generated: every installed public header. */\n")
foreach(h IN LISTS headers)
  string(APPEND text "#include <${h}>\n")
endforeach()
file(WRITE ${generated}/all_headers.h "${text}")

# The umbrella header includes every other public header, except the one
# that declares the data tables with their one-letter names.
file(READ ${prefix}/include/vornaltcore/vornaltcore.h umbrella)
foreach(h IN LISTS headers)
  string(FIND "${umbrella}" "#include \"${h}\"" at)
  if(h STREQUAL "vornaltcore/data_symbols.h" OR h STREQUAL "vornaltcore/vornaltcore.h")
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the umbrella header includes ${h}")
    endif()
  elseif(at EQUAL -1)
    message(FATAL_ERROR "the umbrella header does not include ${h}")
  endif()
endforeach()

set(warnings -Wall -Wextra -Wpedantic -Werror)

# 1. CMake package: find_package(vornaltcore) -> vornaltcore::vornaltcore.
set(configure_args
  -S ${VN_CONSUMER_DIR} -B ${VN_WORK_DIR}/cmake-build -G ${VN_GENERATOR}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
  -DCMAKE_C_COMPILER=${VN_C_COMPILER}
  -DCMAKE_CXX_COMPILER=${VN_CXX_COMPILER}
  -DVN_EXPECTED_VERSION=${VN_EXPECTED_VERSION}
  -DVN_GENERATED_DIR=${generated})
if(VN_TOOLCHAIN_FILE)
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${VN_TOOLCHAIN_FILE})
endif()
string(REPLACE ";" " " warning_text "${warnings}")
list(APPEND configure_args
  "-DCMAKE_C_FLAGS=${VN_FLAGS} ${warning_text}"
  "-DCMAKE_CXX_FLAGS=${VN_FLAGS} ${warning_text}")
run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build ${VN_WORK_DIR}/cmake-build)
foreach(program consumer_c consumer_cpp consumer_names)
  run(${emulator} ${VN_WORK_DIR}/cmake-build/${program})
endforeach()

# 2. pkg-config: only the installed vornaltcore.pc is visible.
file(GLOB_RECURSE pc_files ${prefix}/*/vornaltcore.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one installed vornaltcore.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
set(ENV{PKG_CONFIG_PATH} "")
execute_process(COMMAND ${VN_PKG_CONFIG} --modversion vornaltcore
  OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT pc_version STREQUAL VN_EXPECTED_VERSION)
  message(FATAL_ERROR "pkg-config reports version '${pc_version}', expected ${VN_EXPECTED_VERSION}")
endif()
execute_process(COMMAND ${VN_PKG_CONFIG} --cflags vornaltcore
  OUTPUT_VARIABLE pc_cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${VN_PKG_CONFIG} --libs vornaltcore
  OUTPUT_VARIABLE pc_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${VN_PKG_CONFIG} --variable=libdir vornaltcore
  OUTPUT_VARIABLE pc_libdir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc_cflags UNIX_COMMAND "${pc_cflags}")
separate_arguments(pc_libs UNIX_COMMAND "${pc_libs}")
set(out ${VN_WORK_DIR}/pkg-config-build)
file(MAKE_DIRECTORY ${out})
run(${VN_C_COMPILER} -std=c11 ${warnings} ${flags} ${pc_cflags} -I${generated}
    ${VN_CONSUMER_DIR}/consumer.c -o ${out}/consumer_c ${pc_libs} -Wl,-rpath,${pc_libdir})
run(${VN_CXX_COMPILER} -std=c++17 ${warnings} ${flags} ${pc_cflags} -I${generated}
    ${VN_CONSUMER_DIR}/consumer.cpp -o ${out}/consumer_cpp ${pc_libs} -Wl,-rpath,${pc_libdir})
run(${VN_C_COMPILER} -std=c11 ${warnings} ${flags} ${pc_cflags}
    ${VN_CONSUMER_DIR}/consumer_names.c -o ${out}/consumer_names ${pc_libs} -Wl,-rpath,${pc_libdir})
foreach(program consumer_c consumer_cpp consumer_names)
  run(${emulator} ${out}/${program})
endforeach()
