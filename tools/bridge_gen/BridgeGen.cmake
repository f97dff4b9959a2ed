# norvane_generate_bridge(MODE <app|core|roundtrip> OUT_DIR <dir> OUTPUTS <var>)
# Runs the bridge generator over the operation table at build time; <var> receives the sources.
set(NORVANE_BRIDGE_GEN ${CMAKE_CURRENT_LIST_DIR}/bridge_gen.py)
set(NORVANE_OPERATION_TABLE ${CMAKE_CURRENT_LIST_DIR}/../../app/generated_bridge/operations.table)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(norvane_generate_bridge)
  cmake_parse_arguments(ARG "" "MODE;OUT_DIR;OUTPUTS" "" ${ARGN})
  if(ARG_MODE STREQUAL "app")
    set(files kestrio_wire.gen.h kestrio_impl.gen.h kestrio_impl.gen.cpp)
  elseif(ARG_MODE STREQUAL "core")
    set(files libkestrio/operation_ids.gen.h core_operations.gen.cpp kestrio_exports.gen.cpp)
  else()
    set(files roundtrip_calls.gen.cpp)
  endif()
  list(TRANSFORM files PREPEND ${ARG_OUT_DIR}/)
  add_custom_command(
    OUTPUT ${files}
    COMMAND Python3::Interpreter ${NORVANE_BRIDGE_GEN} ${NORVANE_OPERATION_TABLE} ${ARG_MODE} ${ARG_OUT_DIR}
    DEPENDS ${NORVANE_BRIDGE_GEN} ${NORVANE_OPERATION_TABLE}
    COMMENT "Generating the ${ARG_MODE} side of the core bridge"
    VERBATIM)
  set(${ARG_OUTPUTS} ${files} PARENT_SCOPE)
endfunction()
