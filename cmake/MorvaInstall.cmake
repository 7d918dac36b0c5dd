# Install: header, libraries, pkg-config files and a relocatable CMake package
# (find_package(morva) gives morva::morva and morva::w6).
include(CMakePackageConfigHelpers)

# The libw6 without the test-control functions is the one installed.
if(TARGET w6_release)
  set(installed_w6 w6_release)
else()
  set(installed_w6 w6)
endif()
# Components: libs (the shared libraries), dev (what building against them
# needs), tools (the programs), examples (the example programs, not packaged).
install(TARGETS morva ${installed_w6} EXPORT morvaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES
  ${PROJECT_SOURCE_DIR}/gateway/platform/w6sys.h
  ${PROJECT_SOURCE_DIR}/gateway/platform/w6repl.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/w6 COMPONENT dev)

install(EXPORT morvaTargets NAMESPACE morva:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morva COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/morvaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morva)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morvaConfig.cmake ${PROJECT_BINARY_DIR}/morvaConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/morva COMPONENT dev)

configure_file(${PROJECT_SOURCE_DIR}/cmake/morva.pc.in ${PROJECT_BINARY_DIR}/morva.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/w6.pc.in ${PROJECT_BINARY_DIR}/w6.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morva.pc ${PROJECT_BINARY_DIR}/w6.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The programs' manual pages; Glintor's desktop entry and icon.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/w6feed.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
if(TARGET morva_cli)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/morva.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
if(TARGET glintor)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/glintor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/glintor.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/glintor.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT tools)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT libs)

include(cmake/MorvaPackage.cmake)
include(cmake/MorvaDocs.cmake)
