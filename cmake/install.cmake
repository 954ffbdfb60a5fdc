# `cmake --install`: satrun, both modules, the metering pass plugin and the
# native_sat CMake package, with which another project meters a shared
# library of its own:
#
#   find_package(native_sat CONFIG REQUIRED)
#   add_library(mine SHARED mine.cpp)
#   native_sat_meter(mine)
#
# satrun looks for its default module at ../lib/libnative_sat.so beside
# itself, so the modules go to lib/ whatever the platform's usual library
# folder.
include(CMakePackageConfigHelpers)

set(NATIVE_SAT_PACKAGE_DIR lib/cmake/native_sat)
set(NATIVE_SAT_RUNTIME_DIR share/native_sat/metering)
set(NATIVE_SAT_INCLUDE_DIR include)

install(TARGETS satrun RUNTIME DESTINATION bin)
install(TARGETS native_sat native_sat_unmetered LIBRARY DESTINATION lib)
# A cross build takes its plugin from a native build: that one is installed,
# since the plugin runs in the compiler of the machine that builds.
if(TARGET metering_pass)
  install(TARGETS metering_pass LIBRARY DESTINATION lib)
else()
  install(FILES ${METERING_PLUGIN_FILE} DESTINATION lib RENAME metering_pass.so)
endif()
install(FILES ${METERING_RUNTIME_SOURCES} ${METERING_OUTSIDE_ALLOCATIONS_SOURCE}
        DESTINATION ${NATIVE_SAT_RUNTIME_DIR})
# The allocator imports, for a metered library that allocates through the
# host: #include <native_sat/host_allocator.h>.
install(FILES ${CMAKE_SOURCE_DIR}/abi/host_allocator.h DESTINATION include/native_sat)

configure_package_config_file(
    ${CMAKE_SOURCE_DIR}/cmake/native_satConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/native_satConfig.cmake
    INSTALL_DESTINATION ${NATIVE_SAT_PACKAGE_DIR}
    PATH_VARS NATIVE_SAT_RUNTIME_DIR NATIVE_SAT_INCLUDE_DIR)
write_basic_package_version_file(
    ${CMAKE_BINARY_DIR}/package/native_satConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/package/native_satConfig.cmake
    ${CMAKE_BINARY_DIR}/package/native_satConfigVersion.cmake
    ${CMAKE_SOURCE_DIR}/cmake/metering_functions.cmake
    DESTINATION ${NATIVE_SAT_PACKAGE_DIR})
