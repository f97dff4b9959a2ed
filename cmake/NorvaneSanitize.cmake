# With NORVANE_SANITIZE every target is built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the tree scripts/test.sh runs each test program in whole).
if(NORVANE_SANITIZE)
  set(NORVANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
  # -O1 and line tables keep the tree quick to build and its reports exact to the line.
  add_compile_options(${NORVANE_SANITIZE_FLAGS} -O1 -gline-tables-only)
  add_link_options(${NORVANE_SANITIZE_FLAGS})
endif()
