# API reference: `cmake --build <dir> --target docs` writes the Doxygen HTML
# of the public header to <dir>/docs/html.  Any Doxygen warning fails it.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/docs/Doxyfile
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/docs
    DEPENDS ${PROJECT_SOURCE_DIR}/gateway/api/morva.h ${PROJECT_BINARY_DIR}/gateway/api/morva_version.h
    COMMENT "API reference of morva.h"
    VERBATIM)
endif()
