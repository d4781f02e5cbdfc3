# Installation: the shared library, its public headers, the command-line tool
# (when it is built), a CMake package (vornaltcore::vornaltcore) and a
# pkg-config file. Both package files are relocatable, so the installed tree
# may be moved or installed with `cmake --install <build> --prefix <dir>`.
include(CMakePackageConfigHelpers)

set(VN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vornaltcore)

install(TARGETS vornaltcore EXPORT vornaltcoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# Every public header, whichever subsystems exist at install time.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vornaltcore
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/vornaltcore/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornaltcore
  COMPONENT development)

if(TARGET vornalt)
  # The tool finds the library next to it in the installed tree.
  get_target_property(vn_tool_type vornalt TYPE)
  if(vn_tool_type STREQUAL "EXECUTABLE")
    file(RELATIVE_PATH vn_bin_to_lib
      ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
      ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(vornalt PROPERTIES
      INSTALL_RPATH "$ORIGIN/${vn_bin_to_lib}")
    install(TARGETS vornalt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endif()

install(EXPORT vornaltcoreTargets
  NAMESPACE vornaltcore::
  DESTINATION ${VN_CMAKE_PACKAGE_DIR}
  COMPONENT development)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/vornaltcoreConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vornaltcoreConfig.cmake
  INSTALL_DESTINATION ${VN_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/vornaltcoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/vornaltcoreConfig.cmake
  ${PROJECT_BINARY_DIR}/vornaltcoreConfigVersion.cmake
  DESTINATION ${VN_CMAKE_PACKAGE_DIR}
  COMPONENT development)

# pkg-config: paths relative to the .pc file's own folder (${pcfiledir}),
# unless the install folders were given as absolute paths.
set(VN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH vn_pc_up /vn/${VN_PC_DIR} /vn)
  string(REGEX REPLACE "/$" "" vn_pc_up "${vn_pc_up}")
  set(VN_PC_PREFIX "\${pcfiledir}/${vn_pc_up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(VN_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(VN_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vornaltcore.pc.in
  ${PROJECT_BINARY_DIR}/vornaltcore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vornaltcore.pc
  DESTINATION ${VN_PC_DIR}
  COMPONENT development)
