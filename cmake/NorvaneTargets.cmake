# norvane_glob_library(NAME <target> DIRS <dir>... [EXCLUDE <file>...] [LIBS <lib>...] [INCLUDE <dir>...])
# A static library of every .cpp below the given folders (relative to the current source folder).
# While a folder holds no source yet the target is an interface library, so dependants link already.
function(norvane_glob_library)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;EXCLUDE;LIBS;INCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${ARG_NAME} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${ARG_NAME} ${scope} ${ARG_INCLUDE})
  target_link_libraries(${ARG_NAME} ${scope} ${ARG_LIBS})
endfunction()

# norvane_test(NAME <target> LABEL <subsystem> SOURCES <file>... [LIBS <lib>...] [TIMEOUT <seconds>])
# One GoogleTest program; its cases are listed to CTest at test time and labelled by subsystem.
function(norvane_test)
  cmake_parse_arguments(ARG "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  # A test source still being written is left out locally; in CI it is an error.
  set(present)
  foreach(source IN LISTS ARG_SOURCES)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source} OR IS_ABSOLUTE ${source})
      list(APPEND present ${source})
    elseif(DEFINED ENV{CI})
      message(FATAL_ERROR "${ARG_NAME}: missing source ${source}")
    else()
      message(WARNING "${ARG_NAME}: ${source} does not exist yet")
    endif()
  endforeach()
  add_executable(${ARG_NAME} ${present})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# norvane_benchmark(NAME <target> SOURCES <file>... [LIBS <lib>...]): built, never run by CI.
function(norvane_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# norvane_fuzz_target(NAME <name> LABEL <subsystem> [SOURCES <glob>...] [LIBS <lib>...])
# The fuzz target fuzz/<name>_fuzzer.cpp over the parser's own sources (SOURCES, globs below the
# project root), linked with LIBS, as the test <name>_corpus_test, which replays the seeds/ folder
# beside the call (accept-* must be read, refuse-* refused), and with NORVANE_FUZZ as the
# libFuzzer program fuzz/<name>_fuzzer, its sources built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
function(norvane_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  file(GLOB parser_sources CONFIGURE_DEPENDS ${ARG_SOURCES})
  list(APPEND parser_sources ${PROJECT_SOURCE_DIR}/fuzz/${ARG_NAME}_fuzzer.cpp)
  set(includes ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/src)

  norvane_test(NAME ${ARG_NAME}_corpus_test LABEL ${ARG_LABEL}
    SOURCES ${PROJECT_SOURCE_DIR}/tests/support/corpus_replay_test.cpp ${parser_sources}
    LIBS ${ARG_LIBS})
  target_include_directories(${ARG_NAME}_corpus_test PRIVATE ${includes})
  target_compile_definitions(${ARG_NAME}_corpus_test PRIVATE
    NORVANE_FUZZ_CORPUS=${ARG_NAME}_corpus NORVANE_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/seeds")
  if(NOT NORVANE_FUZZ)
    return()
  endif()
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_executable(${ARG_NAME}_fuzzer ${PROJECT_SOURCE_DIR}/fuzz/fuzz_main.cpp ${parser_sources})
  target_include_directories(${ARG_NAME}_fuzzer PRIVATE ${includes})
  target_link_libraries(${ARG_NAME}_fuzzer PRIVATE ${ARG_LIBS})
  target_compile_options(${ARG_NAME}_fuzzer PRIVATE ${flags})
  target_link_options(${ARG_NAME}_fuzzer PRIVATE ${flags})
  set_target_properties(${ARG_NAME}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
