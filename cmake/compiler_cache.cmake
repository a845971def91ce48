# Compiles through ccache when it is installed and its cache can be written,
# so a re-build after a small change, a fresh build tree, or another clone of
# the same sources takes unchanged objects from the cache. Without ccache (or
# with -DKINETA_CCACHE=OFF) the compiler runs as usual: the cache is a speed-up,
# never a requirement.
#
# Objects are shared between clones in different folders: ccache is told the
# source root (paths below it are hashed relative to the build folder), and the
# debug information names the root as "." so the folder a clone sits in is not
# part of what is compiled.
option(KINETA_CCACHE "Compile through ccache when it is installed" ON)

function(kineta_use_compiler_cache)
  if(NOT KINETA_CCACHE OR CMAKE_CXX_COMPILER_LAUNCHER)
    return()
  endif()
  find_program(KINETA_CCACHE_PROGRAM ccache)
  find_program(KINETA_ENV_PROGRAM env)
  if(NOT KINETA_CCACHE_PROGRAM OR NOT KINETA_ENV_PROGRAM)
    return()
  endif()
  execute_process(COMMAND ${KINETA_CCACHE_PROGRAM} --get-config cache_dir
                  OUTPUT_VARIABLE cache_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR cache_dir STREQUAL "")
    message(STATUS "ccache: no cache folder; compiling without it")
    return()
  endif()
  # Commands of one execute_process run at once, as a pipe: hence two.
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${cache_dir}
                  RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E touch ${cache_dir}/.kineta-writable
                  RESULT_VARIABLE touched OUTPUT_QUIET ERROR_QUIET)
  if(NOT made EQUAL 0 OR NOT touched EQUAL 0)
    message(STATUS "ccache: ${cache_dir} cannot be written; compiling without it")
    return()
  endif()
  file(REMOVE ${cache_dir}/.kineta-writable)
  set(launcher ${KINETA_ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${KINETA_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
  message(STATUS "ccache: compiling through ${KINETA_CCACHE_PROGRAM} (cache in ${cache_dir})")
endfunction()

kineta_use_compiler_cache()
