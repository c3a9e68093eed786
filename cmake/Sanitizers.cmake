if(IMGBIND_SANITIZE)
  # The module itself is loaded by an uninstrumented node, which preloads the runtime;
  # the test executables link it as usual.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
