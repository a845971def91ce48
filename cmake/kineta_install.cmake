# What `cmake --install` (and `make install PREFIX=DIR`) puts in place: kineta
# and the tree's modules with the web page beside them, and the kit a module
# written outside this tree builds against: the system's libraries, their
# headers (kernel call table, framework, shared memory, channel ends, wire
# records; nothing of the host or the simulator) and the CMake package
# find_package(Kineta) reads.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Everything a module links, as one target: Kineta::module. The host's module
# runtime (main, the call table's client) comes as a library only; a module's
# source includes none of the host's headers.
add_library(kineta_module_kit INTERFACE)
target_link_libraries(kineta_module_kit INTERFACE kineta_comm kineta_shm kineta_framework
                      kineta_kernel kineta_stdio kineta_module_runtime)
target_compile_features(kineta_module_kit INTERFACE cxx_std_20)
# A sanitized build's libraries call into the sanitizers' runtime, so a module
# built against them needs the same flags; the installed package carries them.
if(KINETA_SANITIZE OR KINETA_FUZZ)
  foreach(flag -fsanitize=address$<COMMA>undefined -fno-omit-frame-pointer)
    target_compile_options(kineta_module_kit INTERFACE $<INSTALL_INTERFACE:${flag}>)
  endforeach()
  target_link_options(kineta_module_kit INTERFACE
                      $<INSTALL_INTERFACE:-fsanitize=address$<COMMA>undefined>)
  set(KINETA_KIT_SANITIZED ON)
else()
  set(KINETA_KIT_SANITIZED OFF)
endif()
set_target_properties(kineta_module_kit PROPERTIES EXPORT_NAME module)
add_library(Kineta::module ALIAS kineta_module_kit)

set(kineta_kit_libraries kineta_kernel kineta_framework kineta_shm kineta_comm kineta_stdio
    kineta_host_streams kineta_link_ring kineta_module_runtime)
foreach(library ${kineta_kit_libraries})
  string(REGEX REPLACE "^kineta_" "" exported ${library})
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${exported})
  target_include_directories(${library} INTERFACE
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kineta>)
endforeach()

install(TARGETS ${kineta_kit_libraries} kineta_module_kit EXPORT KinetaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kineta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The page, found by kineta beside itself (bin/web) or here.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/web/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kineta/web)
foreach(folder kernel framework shm comm wire)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kineta/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()

set(kineta_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kineta)
install(EXPORT KinetaTargets NAMESPACE Kineta:: DESTINATION ${kineta_package_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KinetaConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/KinetaConfig.cmake
                              INSTALL_DESTINATION ${kineta_package_dir}
                              PATH_VARS CMAKE_INSTALL_BINDIR)
# Before 1.0 a minor version may change what a module sees.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/KinetaConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/KinetaConfig.cmake
              ${CMAKE_BINARY_DIR}/package/KinetaConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/KinetaModule.cmake
        DESTINATION ${kineta_package_dir})

# The targets an install needs built: `make install` builds only these.
add_custom_target(kineta_installables)
add_dependencies(kineta_installables kineta limb_trainer kineta_web_page ${kineta_kit_libraries})
