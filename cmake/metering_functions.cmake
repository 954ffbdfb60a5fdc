# apply_metering(target [pass options...]) weaves fuel, signature and memory
# metering into every function of `target`, which must also compile the
# metering runtime (METERING_RUNTIME_SOURCES). Used by this build and, once
# installed, by the native_sat CMake package. Needs METERING_PLUGIN_FILE;
# METERING_PLUGIN_TARGET names the target that builds the plugin, when this
# build makes it.
#
# Objects must be rebuilt when the plugin changes. The dependency lives on
# the metered target alone, through a stamp header that every metered object
# includes and that is touched each time the plugin is (re)built: a
# dependency set on the source files instead would reach every other target
# compiling the same files (the unmetered module, the in-process library),
# and under Makefiles those have no rule for the plugin file.
include_guard(GLOBAL)

function(metering_plugin_stamp)
  if(TARGET metering_plugin_stamp)
    return()
  endif()
  set(stamp ${CMAKE_BINARY_DIR}/metering_plugin_stamp/plugin_stamp.h)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/metering_plugin_stamp)
  set(depends ${METERING_PLUGIN_FILE})
  if(METERING_PLUGIN_TARGET)
    list(APPEND depends ${METERING_PLUGIN_TARGET})
  endif()
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     DEPENDS ${depends}
                     COMMENT "Metering objects follow ${METERING_PLUGIN_FILE}")
  add_custom_target(metering_plugin_stamp DEPENDS ${stamp})
  set_property(GLOBAL PROPERTY METERING_PLUGIN_STAMP ${stamp})
endfunction()

# Extra arguments are options of the pass (for instance
# -metering-accumulate-in-registers=false); the plugin is then also loaded
# early so that clang knows them.
function(apply_metering target)
  if(NOT METERING_PLUGIN_FILE)
    message(FATAL_ERROR "apply_metering(${target}): METERING_PLUGIN_FILE is not set")
  endif()
  metering_plugin_stamp()
  get_property(stamp GLOBAL PROPERTY METERING_PLUGIN_STAMP)
  target_compile_options(${target} PRIVATE "-fpass-plugin=${METERING_PLUGIN_FILE}" "SHELL:-include ${stamp}")
  if(ARGN)
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -load -Xclang ${METERING_PLUGIN_FILE}")
    foreach(option IN LISTS ARGN)
      target_compile_options(${target} PRIVATE "SHELL:-mllvm ${option}")
    endforeach()
  endif()
  add_dependencies(${target} metering_plugin_stamp)
endfunction()

# The allocation functions whose calls count_outside_allocations() sends to
# the accounting wrappers of METERING_OUTSIDE_ALLOCATIONS_SOURCE
# (metering/outside_allocations.cpp defines __wrap_NAME for each): the C
# allocator's, and operator new and delete in every form, by mangled name.
set(METERING_WRAPPED_ALLOCATORS
    malloc calloc realloc free aligned_alloc posix_memalign
    _Znwm _Znam _ZnwmRKSt9nothrow_t _ZnamRKSt9nothrow_t
    _ZnwmSt11align_val_t _ZnamSt11align_val_t
    _ZnwmSt11align_val_tRKSt9nothrow_t _ZnamSt11align_val_tRKSt9nothrow_t
    _ZdlPv _ZdaPv _ZdlPvm _ZdaPvm _ZdlPvRKSt9nothrow_t _ZdaPvRKSt9nothrow_t
    _ZdlPvSt11align_val_t _ZdaPvSt11align_val_t _ZdlPvmSt11align_val_t _ZdaPvmSt11align_val_t
    _ZdlPvSt11align_val_tRKSt9nothrow_t _ZdaPvSt11align_val_tRKSt9nothrow_t)

# count_outside_allocations(target): the calls that `target`'s own objects
# make of the C and C++ allocators update the three memory counters, through
# wrappers compiled into it unmetered and the linker's --wrap. Needs
# METERING_OUTSIDE_ALLOCATIONS_SOURCE; `target` must be metered (the
# counters live in the metering runtime).
function(count_outside_allocations target)
  if(NOT METERING_OUTSIDE_ALLOCATIONS_SOURCE)
    message(FATAL_ERROR "count_outside_allocations(${target}): "
                        "METERING_OUTSIDE_ALLOCATIONS_SOURCE is not set")
  endif()
  set(wrappers ${target}_outside_allocations)
  add_library(${wrappers} OBJECT ${METERING_OUTSIDE_ALLOCATIONS_SOURCE})
  set_target_properties(${wrappers} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_STANDARD 20)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${wrappers}>)
  foreach(name IN LISTS METERING_WRAPPED_ALLOCATORS)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${name}")
  endforeach()
endfunction()
