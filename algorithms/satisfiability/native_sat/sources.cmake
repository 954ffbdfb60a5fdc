set(SOLVER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/solve_challenge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help.cpp)
