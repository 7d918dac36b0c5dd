# Warnings on our own code only (never on Qt's or gtest's headers); errors
# with MORVA_WERROR (CI turns it on).
if(MORVA_WERROR)
  set(MORVA_WERROR_FLAG -Werror)
else()
  set(MORVA_WERROR_FLAG)
endif()
add_library(morva_warnings INTERFACE)
target_compile_options(morva_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra ${MORVA_WERROR_FLAG}>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra ${MORVA_WERROR_FLAG}>)
