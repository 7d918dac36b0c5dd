# MORVA_SANITIZE=address,undefined builds everything with those sanitizers.
if(MORVA_SANITIZE)
  add_compile_options(-fsanitize=${MORVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${MORVA_SANITIZE})
endif()
