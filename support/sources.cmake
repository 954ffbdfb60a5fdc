set(SUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fatal_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdout_writer.cpp)
# Only the module replaces the global allocation functions; the host keeps
# its own.
set(MODULE_ONLY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/operator_new.cpp)
