# The plugin's sources, listed beside them so that the pass's own units
# change without touching the build of the rest of the metering.
set(METERING_PASS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/plugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metering_pass.cpp
    ${CMAKE_CURRENT_LIST_DIR}/function_plan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signature_constants.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runtime_symbols.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pending_in_registers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metering_in_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commit_points.cpp
    ${CMAKE_CURRENT_LIST_DIR}/allocator_calls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_accounting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loop_exit_metering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/offset_plan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/skip_edges.cpp
    ${CMAKE_CURRENT_LIST_DIR}/edge_blocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metering_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/option_table.cpp)
