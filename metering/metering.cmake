# The metering: the runtime compiled into every metered module, and the
# pass plugin that clang loads to weave fuel, signature and memory metering
# into every function of it.
set(METERING_RUNTIME_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/personality.cpp)
# Accounting wrappers of the C and C++ allocators, for libraries metered
# from outside (count_outside_allocations); the module allocates through
# its imports instead.
set(METERING_OUTSIDE_ALLOCATIONS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/outside_allocations.cpp)

# The plugin runs inside the compiler, so it is built for the build
# machine. A cross build points this at a natively built plugin.
set(METERING_PASS_PLUGIN "" CACHE FILEPATH
    "Metering pass plugin for clang-14 (default: the one this build makes)")

if(METERING_PASS_PLUGIN)
  set(METERING_PLUGIN_FILE ${METERING_PASS_PLUGIN})
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "A cross build cannot run a plugin built for the target: configure a "
                      "native build and pass its lib/metering_pass.so as -DMETERING_PASS_PLUGIN=")
else()
  find_program(METERING_LLVM_CONFIG NAMES llvm-config-14 REQUIRED)
  execute_process(COMMAND ${METERING_LLVM_CONFIG} --includedir
                  OUTPUT_VARIABLE METERING_LLVM_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  # Not linked against LLVM: the symbols come from the compiler that loads it.
  include(${CMAKE_CURRENT_LIST_DIR}/pass/sources.cmake)
  add_library(metering_pass MODULE ${METERING_PASS_SOURCES})
  target_include_directories(metering_pass SYSTEM PRIVATE ${METERING_LLVM_INCLUDE_DIR})
  target_compile_definitions(metering_pass PRIVATE
      _GNU_SOURCE __STDC_CONSTANT_MACROS __STDC_FORMAT_MACROS __STDC_LIMIT_MACROS)
  target_compile_options(metering_pass PRIVATE -fno-rtti -fno-exceptions)
  set_target_properties(metering_pass PROPERTIES
      PREFIX ""
      CXX_STANDARD 17
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  set(METERING_PLUGIN_FILE ${CMAKE_BINARY_DIR}/lib/metering_pass.so)
endif()

set(METERING_PLUGIN_TARGET "")
if(TARGET metering_pass)
  set(METERING_PLUGIN_TARGET metering_pass)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/metering_functions.cmake)
