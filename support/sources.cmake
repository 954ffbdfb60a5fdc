set(SUPPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fatal_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdout_writer.cpp)
# Only the module replaces the global allocation functions and the way a
# fatal error is raised; the host keeps its own allocator and catches the
# challenge library's fatal errors by type.
set(MODULE_ONLY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fatal_error_payload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/operator_new.cpp)
