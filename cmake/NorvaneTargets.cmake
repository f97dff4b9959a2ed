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
  add_executable(${ARG_NAME} ${ARG_SOURCES})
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
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
