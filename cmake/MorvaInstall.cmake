# Install: header, libraries, pkg-config files and a relocatable CMake package
# (find_package(morva) gives morva::morva and morva::w6).
include(CMakePackageConfigHelpers)

install(TARGETS morva w6 EXPORT morvaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/gateway/platform/w6sys.h
  ${PROJECT_SOURCE_DIR}/gateway/platform/w6repl.h
  ${PROJECT_SOURCE_DIR}/w6/testing.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/w6)

install(EXPORT morvaTargets NAMESPACE morva:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morva)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/morvaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morva)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morvaConfig.cmake ${PROJECT_BINARY_DIR}/morvaConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morva)

configure_file(${PROJECT_SOURCE_DIR}/cmake/morva.pc.in ${PROJECT_BINARY_DIR}/morva.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/w6.pc.in ${PROJECT_BINARY_DIR}/w6.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morva.pc ${PROJECT_BINARY_DIR}/w6.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
