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
