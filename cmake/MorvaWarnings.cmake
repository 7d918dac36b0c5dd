# Warnings as errors on our own code only (never on Qt's or gtest's headers).
add_library(morva_warnings INTERFACE)
target_compile_options(morva_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Werror>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror>)
