# With NORVANE_SANITIZE every target is built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the tree scripts/test.sh runs each test program in whole).
if(NORVANE_SANITIZE)
  set(NORVANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
  add_compile_options(${NORVANE_SANITIZE_FLAGS})
  add_link_options(${NORVANE_SANITIZE_FLAGS})
endif()
