# Debian packages with `cpack -G DEB` (or the `package` target):
#   libmorva1     the shared libraries
#   libmorva-dev  header, pkg-config files, CMake package, example sources
#   morva-tools   morva, w6feed and glintor with its desktop entry, icon and
#                 manual pages
#   python3-morva the Python package morva (with MORVA_BUILD_PYTHON)
# Dependencies on other packages come from dpkg-shlibdeps; morva-tools and
# libmorva-dev depend on the libmorva1 of the same version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "morva developers <morva-dev@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL libs dev tools)
if(TARGET morva_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The programs' own libraries are found in the build tree, not installed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/gateway ${PROJECT_BINARY_DIR}/w6 ${PROJECT_BINARY_DIR}/w6/release)

set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libmorva1)
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmorva-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libnats-dev")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME morva-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
# The demo feed needs a router to run against.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "nats-server")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-morva)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${MORVA_PYTHON_DEPENDS}")

include(CPack)
cpack_add_component(libs DISPLAY_NAME "morva library"
  DESCRIPTION "The morva gateway library and the platform library it runs on.")
cpack_add_component(dev DISPLAY_NAME "morva development files" DEPENDS libs
  DESCRIPTION "Header, pkg-config files, CMake package and example sources of the morva library.")
cpack_add_component(tools DISPLAY_NAME "morva tools" DEPENDS libs
  DESCRIPTION "morva, the command-line tool; w6feed, the demo feed; Glintor, the desktop tool.")
cpack_add_component(python DISPLAY_NAME "morva for Python" DEPENDS libs
  DESCRIPTION "The Python package morva: streams and order books into pandas DataFrames, requests to services.")
