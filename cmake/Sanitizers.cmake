# VELQUIN_SANITIZE=address,undefined or VELQUIN_SANITIZE=thread applies the
# sanitizers to every target of the build, sibling libraries and tests alike.
if(VELQUIN_SANITIZE)
  string(REPLACE ";" "," _velquin_sanitize "${VELQUIN_SANITIZE}")
  add_compile_options(-fsanitize=${_velquin_sanitize} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_velquin_sanitize})
endif()
