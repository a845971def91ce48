# kineta_add_module(NAME SOURCES a.cc b.cc ...)
#
# A module is an executable of its own that kineta starts as a process: NAME
# built from SOURCES, linked with what every module needs (the framework, the
# channel ends, the shared memory library, the kernel call table and the module
# runtime that provides main), and installed into bin beside kineta, where
# `kineta run NAME` looks for it. The same function builds the tree's own
# modules and, through find_package(Kineta), modules written outside it; add
# further libraries with target_link_libraries(NAME PRIVATE ...).
include(GNUInstallDirs)

function(kineta_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES" ${ARGN})
  if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9_]*$")
    message(FATAL_ERROR "kineta_add_module: '${name}' is not a module name "
                        "(a letter, then letters, digits or '_')")
  endif()
  if(NOT M_SOURCES)
    message(FATAL_ERROR "kineta_add_module(${name}): no SOURCES given")
  endif()
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kineta_add_module(${name}): unknown arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${M_SOURCES})
  target_link_libraries(${name} PRIVATE Kineta::module)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
